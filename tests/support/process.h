// What tests ask of the system they run on: a scratch folder of their own,
// how many files the process holds open, which file a name leads to
// (process_linux.cpp, process_win32.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace test_support {

// A new empty folder under the temporary folder, named after `prefix`, this
// process and a counter; the caller removes it.
std::filesystem::path ScratchFolder(const std::string& prefix);

// Files (on Windows, handles of any kind) the process holds open: a leak
// shows as a count that grows.
std::size_t OpenFileCount();

// Which file `path` names now (its inode, on Windows its file index): a file
// replaced by a rename shows as a new one; 0 when there is none. A freed
// number may come back, so compare one look with the next.
std::uint64_t FileId(const std::filesystem::path& path);

}  // namespace test_support
