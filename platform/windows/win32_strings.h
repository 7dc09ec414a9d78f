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

// A UTF-16 copy of a UTF-8 name for the calls that take it: in place when it
// fits a classic path length, so that reading a file on every frame
// allocates nothing; longer names go to the heap.
class WideName {
public:
    explicit WideName(std::string_view utf8);
    WideName(const WideName&) = delete;
    WideName& operator=(const WideName&) = delete;
    const wchar_t* c_str() const { return large_.empty() ? small_ : large_.c_str(); }

private:
    wchar_t small_[260];
    std::wstring large_;
};

// The folder of the running executable, without a trailing separator.
std::string ExecutableFolder();

}  // namespace plat
