/*
 * Opens files by paths that are plain byte strings here, handed on without any conversion.
 */
#include "platform/storage/file_open.h"

namespace plat {

const char* const kPathSeparators = "/";

std::FILE* OpenFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

std::filesystem::path FilePath(const std::string& path) { return std::filesystem::path(path); }

}  // namespace plat
