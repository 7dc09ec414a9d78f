#include "platform/host/pause.h"

#include <algorithm>

namespace plat {

void PausedPicture(const TBitmap& frame, TBitmap& out) {
    const int w = frame.Width();
    const int h = frame.Height();
    if (out.Width() != w || out.Height() != h) out.SetSize(w, h);
    for (int y = 0; y < h; ++y) {
        const std::uint32_t* src = frame.ScanLine(y);
        std::uint32_t* dst = out.ScanLine(y);
        for (int x = 0; x < w; ++x) dst[x] = (src[x] >> 1) & 0x7F7F7Fu;
    }
    // Two bars, each a tenth of the smaller side high and a third of that
    // wide, a bar's width apart.
    const int barHeight = std::max(4, std::min(w, h) / 10);
    const int barWidth = std::max(1, barHeight / 3);
    const int top = (h - barHeight) / 2;
    const int left = (w - 3 * barWidth) / 2;
    constexpr std::uint32_t kBar = 0xE0E0E0u;
    for (int y = std::max(0, top); y < std::min(h, top + barHeight); ++y) {
        std::uint32_t* row = out.ScanLine(y);
        for (int x : {left, left + 2 * barWidth})
            std::fill(row + std::clamp(x, 0, w), row + std::clamp(x + barWidth, 0, w), kBar);
    }
}

}  // namespace plat
