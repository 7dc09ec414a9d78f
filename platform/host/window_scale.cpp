#include "platform/host/window_scale.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

namespace plat {

int StartScale(int usableHeight, int clientHeight) {
    if (clientHeight <= 0) return 1;
    // floor(0.85 * H / clientHeight) in integers, so 0.85 * H is never rounded up.
    const long long scale = 85LL * std::max(usableHeight, 0) / (100LL * clientHeight);
    return int(std::clamp(scale, 1LL, 1LL << 16));
}

int LargestScale(int usableWidth, int usableHeight, int clientWidth, int clientHeight) {
    if (clientWidth <= 0 || clientHeight <= 0) return 1;
    return std::max(1, std::min(usableWidth / clientWidth, usableHeight / clientHeight));
}

std::vector<WindowStep> WindowSteps(int usableWidth, int usableHeight, int clientWidth, int clientHeight) {
    std::vector<WindowStep> steps;
    if (clientWidth <= 0 || clientHeight <= 0) return steps;
    const int largest = LargestScale(usableWidth, usableHeight, clientWidth, clientHeight);
    for (int scale = 1; scale <= largest; ++scale) steps.push_back({clientWidth * scale, clientHeight * scale});
    if (StartScale(usableHeight, clientHeight) == 1) {
        // 85 % of the usable height, as StartScale measures it, or the width;
        // then the picture PlacePicture draws there, so that a window of
        // that size is filled to the pixel. Only where it is drawn sharp: a
        // size whose whole scale would fill it is no step of its own.
        const int height = int(85LL * std::max(usableHeight, 0) / 100);
        const int width = int((2LL * height * clientWidth + clientHeight) / (2LL * clientHeight));
        const Placement fit = PlacePicture(std::min(width, usableWidth), height, clientWidth, clientHeight);
        const Placement sharp = PlacePicture(fit.width, fit.height, clientWidth, clientHeight);
        if (fit.scale == 0 && sharp.scale == 0) {
            const WindowStep step{sharp.width, sharp.height};
            const auto at = std::find_if(steps.begin(), steps.end(),
                                         [&](const WindowStep& s) { return s.height > step.height; });
            steps.insert(at, step);
        }
    }
    return steps;
}

WindowStep OpeningStep(int usableWidth, int usableHeight, int clientWidth, int clientHeight) {
    const int start = StartScale(usableHeight, clientHeight);
    const int scale = std::min(start, LargestScale(usableWidth, usableHeight, clientWidth, clientHeight));
    WindowStep step{clientWidth * scale, clientHeight * scale};
    if (start > 1) return step;
    const long long allowed = 85LL * std::max(usableHeight, 0) / 100;
    for (const WindowStep& s : WindowSteps(usableWidth, usableHeight, clientWidth, clientHeight))
        if (s.height <= allowed && s.height > step.height) step = s;
    return step;
}

WindowStep NextStep(const std::vector<WindowStep>& steps, const WindowStep& current, int direction) {
    WindowStep next = current;
    if (direction > 0) {
        for (auto it = steps.begin(); it != steps.end(); ++it)
            if (it->height > current.height) return *it;
    } else {
        for (auto it = steps.rbegin(); it != steps.rend(); ++it)
            if (it->height < current.height) return *it;
    }
    return next;
}

Placement PlacePicture(int surfaceWidth, int surfaceHeight, int clientWidth, int clientHeight) {
    Placement p;
    p.scale = LargestScale(surfaceWidth, surfaceHeight, clientWidth, clientHeight);
    p.width = clientWidth * p.scale;
    p.height = clientHeight * p.scale;
    // Whole scales wherever they fill 70 % of the height (or the client does
    // not even fit: then its top-left part, unscaled). A phone on its side
    // (2x fills 69 % of 1170) and a window sized between two scales get the
    // sharp size; 1080p keeps 2x (75 %).
    const bool fits =
        clientWidth > 0 && clientHeight > 0 && clientWidth <= surfaceWidth && clientHeight <= surfaceHeight;
    if (fits && 10LL * p.height < 7LL * surfaceHeight) {
        // Square pixels: the side that limits sets the scale, the other is rounded.
        if (std::int64_t(surfaceHeight) * clientWidth <= std::int64_t(surfaceWidth) * clientHeight) {
            p.height = surfaceHeight;
            p.width = int((2LL * surfaceHeight * clientWidth + clientHeight) / (2LL * clientHeight));
        } else {
            p.width = surfaceWidth;
            p.height = int((2LL * surfaceWidth * clientHeight + clientWidth) / (2LL * clientWidth));
        }
        p.scale = 0;
    }
    p.x = std::max(0, (surfaceWidth - p.width) / 2);
    p.y = std::max(0, (surfaceHeight - p.height) / 2);
    return p;
}

namespace {

// Each pixel written `Scale` times; a constant count lets the compiler unroll
// the stores.
template <int Scale>
void ExpandFixed(const std::uint32_t* row, int n, std::uint32_t* out) {
    for (int x = 0; x < n; ++x)
        for (int k = 0; k < Scale; ++k) *out++ = row[x];
}

// Two and four are the common desktop scales: whole 16-byte stores.
void ExpandBy2(const std::uint32_t* row, int n, std::uint32_t* out) {
    int x = 0;
    for (; x + 4 <= n; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x), _mm_unpacklo_epi32(v, v));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x + 4), _mm_unpackhi_epi32(v, v));
    }
    ExpandFixed<2>(row + x, n - x, out + 2 * x);
}

void ExpandBy4(const std::uint32_t* row, int n, std::uint32_t* out) {
    int x = 0;
    for (; x + 4 <= n; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        auto* o = reinterpret_cast<__m128i*>(out + 4 * x);
        _mm_storeu_si128(o + 0, _mm_shuffle_epi32(v, 0x00));
        _mm_storeu_si128(o + 1, _mm_shuffle_epi32(v, 0x55));
        _mm_storeu_si128(o + 2, _mm_shuffle_epi32(v, 0xAA));
        _mm_storeu_si128(o + 3, _mm_shuffle_epi32(v, 0xFF));
    }
    ExpandFixed<4>(row + x, n - x, out + 4 * x);
}

}  // namespace

void ExpandRow(const std::uint32_t* row, int n, int scale, std::uint32_t* out) {
    switch (scale) {
        case 1: std::memcpy(out, row, std::size_t(std::max(n, 0)) * 4); return;
        case 2: ExpandBy2(row, n, out); return;
        case 3: ExpandFixed<3>(row, n, out); return;
        case 4: ExpandBy4(row, n, out); return;
        case 5: ExpandFixed<5>(row, n, out); return;
        case 6: ExpandFixed<6>(row, n, out); return;
        default:
            for (int x = 0; x < n; ++x) out = std::fill_n(out, scale, row[x]);
    }
}

void ScaleCopy(const TBitmap& src, int w, int h, int scale, const PixelTarget& dst, int x0, int y0) {
    w = std::min(w, src.Width());
    h = std::min(h, src.Height());
    if (w <= 0 || h <= 0 || scale < 1 || x0 < 0 || y0 < 0 || x0 >= dst.width || y0 >= dst.height) return;
    // Whole blocks that fit across, then the part of the next one that shows.
    const int fullColumns = std::min(w, (dst.width - x0) / scale);
    const int partWidth = fullColumns < w ? std::min(scale, dst.width - x0 - fullColumns * scale) : 0;
    const std::size_t rowBytes = std::size_t(fullColumns * scale + partWidth) * 4;
    for (int y = 0; y < h; ++y) {
        const int top = y0 + y * scale;
        if (top >= dst.height) break;
        auto* first = reinterpret_cast<std::uint32_t*>(dst.pixels + std::ptrdiff_t(top) * dst.pitch) + x0;
        const std::uint32_t* row = src.ScanLine(y);
        ExpandRow(row, fullColumns, scale, first);
        std::fill_n(first + fullColumns * scale, partWidth, partWidth ? row[fullColumns] : 0);
        const int bottom = std::min(top + scale, dst.height);
        for (int r = top + 1; r < bottom; ++r)
            std::memcpy(dst.pixels + std::ptrdiff_t(r) * dst.pitch + std::ptrdiff_t(x0) * 4, first, rowBytes);
    }
}

}  // namespace plat

namespace plat {

std::vector<SharpScaler::Tap> SharpScaler::Taps(int srcSize, int dstSize) {
    std::vector<Tap> taps(std::size_t(std::max(dstSize, 0)));
    if (srcSize <= 0 || dstSize <= 0) return taps;
    // The next whole scale at or above the size: every pixel a k-block first.
    const std::int64_t k = (std::int64_t(dstSize) + srcSize - 1) / srcSize;
    const std::int64_t big = k * srcSize;
    for (int i = 0; i < dstSize; ++i) {
        // The centre of output pixel i in the enlarged picture, in 1/256ths
        // of its pixels, less half a pixel: (i + 0.5) * big / dstSize - 0.5.
        const std::int64_t u = std::max<std::int64_t>(0, ((2 * i + 1) * big * 256 / dstSize - 256) / 2);
        const std::int64_t left = std::min(u >> 8, big - 1);
        const std::int64_t right = std::min(left + 1, big - 1);
        Tap& t = taps[std::size_t(i)];
        t.a = int(left / k);
        t.b = int(right / k);
        t.weight = t.a == t.b ? 0 : int(u & 255);
    }
    return taps;
}

void SharpScaler::Prepare(int srcWidth, int srcHeight, int dstWidth, int dstHeight) {
    if (srcWidth == srcWidth_ && srcHeight == srcHeight_ && dstWidth == dstWidth_ && dstHeight == dstHeight_)
        return;
    srcWidth_ = srcWidth;
    srcHeight_ = srcHeight;
    dstWidth_ = dstWidth;
    dstHeight_ = dstHeight;
    across_ = Taps(srcWidth, dstWidth);
    down_ = Taps(srcHeight, dstHeight);
    rowA_.assign(std::size_t(std::max(dstWidth, 0)), 0);
    rowB_.assign(std::size_t(std::max(dstWidth, 0)), 0);
}

namespace {

// p * (256 - w) + q * w, per channel, rounded; the fourth byte is dropped.
inline std::uint32_t Mix(std::uint32_t p, std::uint32_t q, int w) {
    const std::uint32_t iw = 256u - std::uint32_t(w);
    const std::uint32_t rb = ((p & 0xFF00FFu) * iw + (q & 0xFF00FFu) * std::uint32_t(w) + 0x800080u) >> 8;
    const std::uint32_t g = ((p & 0x00FF00u) * iw + (q & 0x00FF00u) * std::uint32_t(w) + 0x008000u) >> 8;
    return (rb & 0xFF00FFu) | (g & 0x00FF00u);
}

}  // namespace

void SharpScaler::ScaleRow(const TBitmap& src, int y, std::uint32_t* out) const {
    const std::uint32_t* row = src.ScanLine(y);
    for (std::size_t x = 0; x < across_.size(); ++x) {
        const Tap& t = across_[x];
        out[x] = t.weight ? Mix(row[t.a], row[t.b], t.weight) : row[t.a] & 0xFFFFFFu;
    }
}

void SharpScaler::Draw(const TBitmap& src, const PixelTarget& dst, int x0, int y0) {
    if (src.Width() < srcWidth_ || src.Height() < srcHeight_ || srcWidth_ <= 0 || srcHeight_ <= 0) return;
    if (x0 < 0 || y0 < 0 || x0 >= dst.width || y0 >= dst.height) return;
    const int w = std::min(dstWidth_, dst.width - x0);
    const int h = std::min(dstHeight_, dst.height - y0);
    int inA = -1, inB = -1;  // the source rows rowA_ and rowB_ hold
    for (int y = 0; y < h; ++y) {
        const Tap& t = down_[std::size_t(y)];
        if (inA != t.a) {
            if (inB == t.a) {
                std::swap(rowA_, rowB_);
                std::swap(inA, inB);
            } else {
                ScaleRow(src, t.a, rowA_.data());
                inA = t.a;
            }
        }
        auto* out = reinterpret_cast<std::uint32_t*>(dst.pixels + std::ptrdiff_t(y0 + y) * dst.pitch) + x0;
        if (t.weight == 0) {
            std::memcpy(out, rowA_.data(), std::size_t(w) * 4);
            continue;
        }
        if (inB != t.b) {
            ScaleRow(src, t.b, rowB_.data());
            inB = t.b;
        }
        for (int x = 0; x < w; ++x) out[x] = Mix(rowA_[std::size_t(x)], rowB_[std::size_t(x)], t.weight);
    }
}

}  // namespace plat
