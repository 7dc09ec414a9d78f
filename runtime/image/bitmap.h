// A 32-bit bitmap the game owns pixel by pixel, and the canvas that draws on it.
// Pixels are little-endian words: blue bits 0-7, green 8-15, red 16-23, and a
// fourth byte nothing reads. Row 0 is the top row.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "runtime/image/colors.h"
#include "runtime/text/font.h"

namespace plat {

struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;  // half-open: Right and Bottom excluded
};
struct TSize {
    int cx = 0, cy = 0;
};

// Non-empty intersection of two half-open rectangles, as the collision rules
// need it; an empty one leaves `out` all zero.
inline bool IntersectRect(TRect& out, const TRect& a, const TRect& b) {
    out.Left = a.Left > b.Left ? a.Left : b.Left;
    out.Top = a.Top > b.Top ? a.Top : b.Top;
    out.Right = a.Right < b.Right ? a.Right : b.Right;
    out.Bottom = a.Bottom < b.Bottom ? a.Bottom : b.Bottom;
    if (out.Left >= out.Right || out.Top >= out.Bottom) {
        out = TRect{};
        return false;
    }
    return true;
}

enum class TBrushStyle { bsSolid, bsClear };
enum class TPenStyle { psSolid, psClear };

struct TBrush {
    TColor Color = clWhite;
    TBrushStyle Style = TBrushStyle::bsSolid;
};
struct TPen {
    TColor Color = clBlack;
    TPenStyle Style = TPenStyle::psSolid;
};

class TBitmap;

class TCanvas {
public:
    explicit TCanvas(TBitmap& owner) : owner_(owner) {}
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TBrush Brush;
    TPen Pen;
    TFont Font;

    // Fills the rectangle (clipped to the bitmap) with the brush colour.
    void FillRect(const TRect& r);
    // A filled ellipse inside the bounding rectangle; outlined unless the pen is clear.
    void Ellipse(int left, int top, int right, int bottom);
    // Copies `src` with its top-left at (x, y). When src is Transparent, pixels
    // whose colour equals its TransparentColor (fourth byte ignored) are left out.
    void Draw(int x, int y, const TBitmap& src);
    // Text is UTF-8. Extent: cx = sum of advances (kerned), cy = line height.
    TSize TextExtent(std::string_view text) const;
    // Glyphs at (x, y), the top-left of the line box, in Font.Color; the
    // background is filled with the brush unless the brush is clear.
    void TextOut(int x, int y, std::string_view text);

private:
    TBitmap& owner_;
};

class TBitmap {
public:
    TBitmap();
    virtual ~TBitmap();
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Resizing fills the whole bitmap with the canvas brush colour (white for a
    // new bitmap), fourth byte 0.
    void SetWidth(int w) { SetSize(w, height_); }
    void SetHeight(int h) { SetSize(width_, h); }
    void SetSize(int w, int h);

    // Row y as Width() pixels. Throws Exception("Scan line index out of range")
    // for a row outside the bitmap.
    std::uint32_t* ScanLine(int y) {
        if (y < 0 || y >= height_) [[unlikely]]
            ScanLineOutOfRange();
        return pixels_.data() + std::size_t(y) * std::size_t(width_);
    }
    const std::uint32_t* ScanLine(int y) const { return const_cast<TBitmap*>(this)->ScanLine(y); }

    TColor TransparentColor = clBlack;
    bool Transparent = false;

    // Loads a Windows bitmap file, converting any depth to 32 bits per pixel.
    // Errors: "ファイル %s は開けません" (cannot open), "ビットマップイメージが不正です"
    // (not a valid bitmap). On error the bitmap keeps its previous contents.
    void LoadFromFile(const std::string& path);
    void LoadFromMemory(std::span<const std::uint8_t> bytes);

    TCanvas& Canvas() { return canvas_; }
    const TCanvas& Canvas() const { return canvas_; }

private:
    [[noreturn]] static void ScanLineOutOfRange();

    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint32_t> pixels_;
    TCanvas canvas_;
};

}  // namespace plat
