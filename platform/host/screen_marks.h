// What a desktop window writes over the picture it shows, never into the
// game's frames (as the pause's picture, pause.h): a mark in the top right
// corner while a replay plays (two arrow heads while it is fast-forwarded)
// or while today's game is played (its day), and a brief notice low in the
// picture that stands a few seconds. All are pale capitals, digits and
// hyphens of a small built-in pixel font on a darkened box, so they need no
// font file and read at any scale the window draws them.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/image/bitmap.h"

namespace plat {

enum class ReplayMark : std::uint8_t { None, Playing, FastForward };

class ScreenMarks {
public:
    // How long a notice stands.
    static constexpr std::int32_t kNoticeMs = 2500;

    // Shows `text` (capitals, digits, hyphens and spaces) from `now` on, in
    // place of any notice before it.
    void Notice(std::string text, std::uint32_t now);
    const std::string& NoticeText() const { return notice_; }

    // The picture as the window shows it at `now`: `picture` itself when
    // nothing is marked, else a copy with the marks (kept until the next
    // call; it allocates only when the picture's size changes). `today`, the
    // day of today's game being played ("2027-01-04"), is marked in the
    // corner "TODAY 2027-01-04" when no replay is.
    const TBitmap& Over(const TBitmap& picture, ReplayMark replay, std::uint32_t now, std::string_view today = {});

private:
    std::string notice_;
    std::uint32_t noticeAt_ = 0;
    TBitmap marked_;
};

}  // namespace plat
