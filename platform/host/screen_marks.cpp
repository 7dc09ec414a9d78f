#include "platform/host/screen_marks.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace plat {
namespace {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
// Capitals A to Z, a row a byte, the leftmost pixel bit 4.
constexpr std::uint8_t kCapitals[26][kGlyphHeight] = {
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E},
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}, {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C},
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}, {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10},
    {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}, {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},
    {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}, {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C},
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}, {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F},
    {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}, {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11},
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10},
    {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}, {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11},
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}, {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04},
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}, {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11},
    {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F},
};
// Digits 0 to 9, and the hyphen of a day's name.
constexpr std::uint8_t kDigits[10][kGlyphHeight] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
};
constexpr std::uint8_t kHyphen[kGlyphHeight] = {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00};
// An arrow head pointing right, as wide as half the glyph height.
constexpr std::uint8_t kArrow[kGlyphHeight] = {0x08, 0x0C, 0x0E, 0x0F, 0x0E, 0x0C, 0x08};
constexpr int kArrowWidth = 4;

// The pause sign's pale, on a box at a quarter of the picture's brightness:
// readable over any frame, and the game still seen through it.
constexpr std::uint32_t kInk = 0xE0E0E0u;

class Painter {
public:
    Painter(TBitmap& b, int scale) : b_(b), scale_(scale) {}

    static int TextWidth(std::string_view text, int scale) {
        return text.empty() ? 0 : int(text.size()) * (kGlyphWidth + 1) * scale - scale;
    }

    void DarkenBox(int left, int top, int width, int height) {
        for (int y = std::max(0, top); y < std::min(b_.Height(), top + height); ++y) {
            std::uint32_t* row = b_.ScanLine(y);
            for (int x = std::max(0, left); x < std::min(b_.Width(), left + width); ++x)
                row[x] = (row[x] >> 2) & 0x3F3F3Fu;
        }
    }

    // One glyph's rows, `width` pixels of them, from (left, top); returns
    // where the next one starts.
    int Glyph(const std::uint8_t (&rows)[kGlyphHeight], int width, int left, int top) {
        for (int gy = 0; gy < kGlyphHeight; ++gy)
            for (int gx = 0; gx < width; ++gx)
                if (rows[gy] >> (width - 1 - gx) & 1) Dot(left + gx * scale_, top + gy * scale_);
        return left + (width + 1) * scale_;
    }

    int Text(std::string_view text, int left, int top) {
        for (const char c : text) {
            if (c >= 'A' && c <= 'Z')
                left = Glyph(kCapitals[c - 'A'], kGlyphWidth, left, top);
            else if (c >= '0' && c <= '9')
                left = Glyph(kDigits[c - '0'], kGlyphWidth, left, top);
            else if (c == '-')
                left = Glyph(kHyphen, kGlyphWidth, left, top);
            else
                left += (kGlyphWidth + 1) * scale_;  // a space, or what the font has not
        }
        return left;
    }

private:
    void Dot(int left, int top) {
        for (int y = std::max(0, top); y < std::min(b_.Height(), top + scale_); ++y) {
            std::uint32_t* row = b_.ScanLine(y);
            std::fill(row + std::clamp(left, 0, b_.Width()), row + std::clamp(left + scale_, 0, b_.Width()), kInk);
        }
    }

    TBitmap& b_;
    int scale_;
};

// The font's pixel grows with the picture: one pixel on the game's 300-wide
// client, the box padded by two.
int MarkScale(const TBitmap& b) { return std::max(1, std::min(b.Width(), b.Height()) / 300); }

void DrawReplayMark(TBitmap& b, ReplayMark mark) {
    constexpr std::string_view kWord = "REPLAY";
    const int s = MarkScale(b);
    const int pad = 2 * s;
    const int arrows = mark == ReplayMark::FastForward ? 2 : 1;
    const int icon = arrows * (kArrowWidth + 1) * s - s;
    const int width = pad + icon + 3 * s + Painter::TextWidth(kWord, s) + pad;
    const int height = pad + kGlyphHeight * s + pad;
    const int left = b.Width() - 4 * s - width;
    const int top = 4 * s;
    Painter p(b, s);
    p.DarkenBox(left, top, width, height);
    int x = left + pad;
    for (int i = 0; i < arrows; ++i) x = p.Glyph(kArrow, kArrowWidth, x, top + pad);
    p.Text(kWord, x + 2 * s, top + pad);
}

// Where the replay's mark stands, in the same box: the word and the day.
void DrawTodayMark(TBitmap& b, std::string_view day) {
    constexpr std::string_view kWord = "TODAY";
    const int s = MarkScale(b);
    const int pad = 2 * s;
    const int width = pad + Painter::TextWidth(kWord, s) + 3 * s + Painter::TextWidth(day, s) + pad;
    const int height = pad + kGlyphHeight * s + pad;
    const int left = b.Width() - 4 * s - width;
    const int top = 4 * s;
    Painter p(b, s);
    p.DarkenBox(left, top, width, height);
    p.Text(day, p.Text(kWord, left + pad, top + pad) + 2 * s, top + pad);
}

void DrawNotice(TBitmap& b, std::string_view text) {
    // Twice the mark's size where the line fits, centred three quarters
    // down: below the title screen's lines and pictures.
    int s = 2 * MarkScale(b);
    if (Painter::TextWidth(text, s) + 8 * s > b.Width()) s = std::max(1, s / 2);
    const int pad = 2 * s;
    const int width = pad + Painter::TextWidth(text, s) + pad;
    const int height = pad + kGlyphHeight * s + pad;
    const int left = (b.Width() - width) / 2;
    const int top = b.Height() * 3 / 4 - height / 2;
    Painter p(b, s);
    p.DarkenBox(left, top, width, height);
    p.Text(text, left + pad, top + pad);
}

}  // namespace

void ScreenMarks::Notice(std::string text, std::uint32_t now) {
    notice_ = std::move(text);
    noticeAt_ = now;
}

const TBitmap& ScreenMarks::Over(const TBitmap& picture, ReplayMark replay, std::uint32_t now,
                                 std::string_view today) {
    if (!notice_.empty() && std::int32_t(now - noticeAt_) >= kNoticeMs) notice_.clear();
    if (replay == ReplayMark::None && today.empty() && notice_.empty()) return picture;
    const int w = picture.Width();
    const int h = picture.Height();
    if (marked_.Width() != w || marked_.Height() != h) marked_.SetSize(w, h);
    for (int y = 0; y < h; ++y)
        std::memcpy(marked_.ScanLine(y), picture.ScanLine(y), std::size_t(w) * sizeof(std::uint32_t));
    if (replay != ReplayMark::None)
        DrawReplayMark(marked_, replay);
    else if (!today.empty())
        DrawTodayMark(marked_, today);
    if (!notice_.empty()) DrawNotice(marked_, notice_);
    return marked_;
}

}  // namespace plat
