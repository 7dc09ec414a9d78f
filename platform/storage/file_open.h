// Files named in UTF-8 on every system. The C library's narrow names are
// UTF-8 bytes on Linux but ANSI code page text on Windows, where a game
// folder named in Japanese would not open; there the names go to the system
// as UTF-16 (file_open_win32.cpp).
#pragma once
#include <cstdio>
#include <filesystem>
#include <string>

namespace plat {

// fopen(path, mode) for a UTF-8 path; null with errno set on failure.
std::FILE* OpenFile(const std::string& path, const char* mode);

// What ends a folder's name in a path: "/", on Windows also "\\" (where a
// backslash is no part of a name).
extern const char* const kPathSeparators;

// The path for std::filesystem and the file streams.
std::filesystem::path FilePath(const std::string& path);

}  // namespace plat
