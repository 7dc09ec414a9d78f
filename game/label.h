#pragma once
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace game {

// "text" followed by a number in decimal, built without touching the heap so
// that drawing a frame allocates nothing.
class Label {
public:
    Label(std::string_view text, std::int32_t value) {
        const int n = std::snprintf(buf_, sizeof buf_, "%.*s%d", int(text.size()), text.data(), int(value));
        len_ = n < 0 ? 0 : (std::size_t(n) < sizeof buf_ ? std::size_t(n) : sizeof buf_ - 1);
    }
    operator std::string_view() const { return {buf_, len_}; }

private:
    char buf_[64];
    std::size_t len_;
};

}  // namespace game
