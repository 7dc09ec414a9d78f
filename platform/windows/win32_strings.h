// Text across the Win32 API: the game's strings are UTF-8, the system's wide
// strings UTF-16. Used by the Windows backends only.
#pragma once
#include <string>
#include <string_view>

namespace plat {

// UTF-8 to UTF-16; an invalid sequence becomes U+FFFD.
std::wstring Widen(std::string_view utf8);
// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view utf16);

// A path for the file calls, in UTF-16. One too long for the classic limit
// (kLongPathFrom and beyond: CreateDirectoryW's limit, below MAX_PATH) is
// given as a device path (\\?\C:\... or \\?\UNC\server\share\...), which the
// system takes at any length; such a path is passed on as it is written, so
// its "/" become "\\". Relative paths, and paths with "." or ".." in them,
// are left to the system.
std::wstring SystemPath(std::string_view utf8);
constexpr std::size_t kLongPathFrom = 248;

// A UTF-16 copy of a UTF-8 name for the calls that take it (as SystemPath):
// in place when it fits below the classic limit, so that reading a file on
// every frame allocates nothing; longer names go to the heap.
class WideName {
public:
    explicit WideName(std::string_view utf8);
    WideName(const WideName&) = delete;
    WideName& operator=(const WideName&) = delete;
    const wchar_t* c_str() const { return large_.empty() ? small_ : large_.c_str(); }

private:
    wchar_t small_[kLongPathFrom];
    std::wstring large_;
};

// The folder of the running executable, without a trailing separator.
std::string ExecutableFolder();

}  // namespace plat
