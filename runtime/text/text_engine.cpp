/*
 * Turns a font and a UTF-8 string into placed glyph images, using FreeType. For each line the font
 * resolves to a strike (a face at one size), then each character is decoded, given a strike and
 * glyph index, rendered or fetched from the cache, and passed to the sink while the pen advances.
 * Faces and strikes refer to each other by index into vectors that only grow, so an index stays
 * good where a reference may not. Failed lookups are remembered as well as successful ones. The
 * state belongs to one engine per thread.
 */
#include "runtime/text/text_engine.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_SIZES_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/text/font_match.h"

namespace plat::text {

namespace {

struct LibraryDeleter {
    void operator()(FT_Library lib) const { FT_Done_FreeType(lib); }
};
struct FaceDeleter {
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};
using FacePtr = std::unique_ptr<FT_FaceRec_, FaceDeleter>;

// Pixel height used when a font asks for none (Height 0).
constexpr int kDefaultEm = 16;
// Rendered glyphs kept before the cache starts over; far more than the
// game's texts use, small enough that odd input cannot grow it without end.
constexpr std::size_t kMaxCachedGlyphs = 4096;

// FreeType's 26.6 fixed point to whole pixels, halves upward: 96 (1.5 pixels) gives 2, -96 gives
// -1.
int RoundPixels(FT_Pos v) { return int((v + 32) >> 6); }

struct OpenFace {
    std::string path;
    int index = 0;
    FacePtr face;
};

// A face at one requested height with one synthesis, on its own FT_Size so
// that switching between sizes costs nothing.
struct Strike {
    // Index into faces_. The height keeps TFont's convention: negative for the em, positive for
    // the cell, 0 for the default.
    int face = 0;
    int height = 0;
    bool bold = false;
    bool italic = false;
    FT_Size size = nullptr;  // owned by the face
    int ascent = 0;
    int descent = 0;
};

// Remembers the answer for one requested font; strike is -1 when no face could be had, so the
// search is not repeated.
struct ResolvedFont {
    std::string name;
    int style = 0;
    int height = 0;
    int strike = -1;
};

class Engine {
public:
    Engine() {
        FT_Library lib = nullptr;
        // If FreeType fails to start, library_ stays empty, every font resolves to -1 and lines
        // get the guessed box.
        if (FT_Init_FreeType(&lib) == 0) library_.reset(lib);
    }

    // Without a sink the glyphs are still rendered, because their advances come from the cached
    // images.
    LineBox LayOut(const TFont& font, std::string_view text, GlyphSink* sink) {
        const int primary = Resolve(font);
        const bool bold = font.Style & fsBold, italic = font.Style & fsItalic;
        if (primary < 0) return GuessedBox(font.Height);
        LineBox box{0, strikes_[primary].ascent, strikes_[primary].descent};

        // Wide enough that no length of text can overflow it; the width is clamped.
        long long pen = 0;
        // No strike has index -1, so the first glyph is never kerned.
        int prevStrike = -1;
        FT_UInt prevIndex = 0;
        for (std::size_t pos = 0; pos < text.size();) {
            const char32_t ch = NextCodePoint(text, pos);
            auto [strike, index] = GlyphFor(primary, ch, bold, italic);
            // Taken only after GlyphFor, which may append to strikes_ and move its elements;
            // Render appends none.
            const Strike& s = strikes_[strike];
            FT_Face face = faces_[s.face].face.get();
            // Glyph indices mean something only within their own face, so a pair that spans two
            // strikes gets no kerning.
            if (strike == prevStrike && FT_HAS_KERNING(face)) {
                FT_Vector delta{};
                // Kerning is scaled by the face's active size, which may have been left on another
                // strike of the same face.
                FT_Activate_Size(s.size);
                if (FT_Get_Kerning(face, prevIndex, index, FT_KERNING_DEFAULT, &delta) == 0)
                    pen += RoundPixels(delta.x);
            }
            // The reference lasts until a later Render empties the cache, so a sink that keeps the
            // image past Put must copy it.
            const GlyphImage& glyph = Render(strike, index);
            // Fallback glyphs also sit on the primary strike's baseline, whatever their own
            // ascent.
            if (sink) sink->Put(int(std::clamp<long long>(pen, INT_MIN, INT_MAX)), box.ascent, glyph);
            pen += glyph.advance;
            prevStrike = strike;
            prevIndex = index;
        }
        box.width = int(std::clamp<long long>(pen, 0, INT_MAX));
        return box;
    }

private:
    // Without a face the line still gets about the height a face would give,
    // so that what is laid out around it keeps its place.
    static LineBox GuessedBox(int height) {
        // A positive height covers ascent and descent together: 20 gives em 16 and descent 4,
        // which add up to 20 again. Height -11 gives 11 and 2.
        const long long asked = height < 0 ? -(long long)height : height > 0 ? height * 4LL / 5 : kDefaultEm;
        const int em = int(std::min<long long>(asked, INT_MAX / 2));
        return LineBox{0, em, em / 4};
    }

    int Resolve(const TFont& font) {
        // Underline and strikeout do not affect which face is used, so fonts differing only in
        // those share an entry.
        const int style = font.Style & (fsBold | fsItalic);
        for (const ResolvedFont& r : fonts_)
            if (r.height == font.Height && r.style == style && r.name == font.Name) return r.strike;

        int strike = -1;
        if (library_) {
            if (auto file = matcher_.Find(font.Name, style & fsBold, style & fsItalic)) {
                const int face = OpenFaceFile(*file);
                if (face >= 0) strike = StrikeFor(face, font.Height, file->synthBold, file->synthItalic);
            }
        }
        fonts_.push_back(ResolvedFont{font.Name, style, font.Height, strike});
        return strike;
    }

    // The strike and glyph index that draw `ch`: the primary face when it has
    // the character, else a face that has it, else the primary's missing-glyph box.
    std::pair<int, FT_UInt> GlyphFor(int primary, char32_t ch, bool bold, bool italic) {
        // Copied: opening a fallback face below may grow strikes_.
        const int height = strikes_[primary].height;
        FT_Face face = faces_[strikes_[primary].face].face.get();
        // Index 0 is FreeType's missing-glyph box, so a nonzero index means the face has the
        // character.
        if (FT_UInt index = FT_Get_Char_Index(face, ch)) return {primary, index};

        const std::uint64_t key = (std::uint64_t(primary) << 32) | ch;
        auto found = fallbacks_.find(key);
        // A character that no face covers is stored as -1, which spares a new search each time it
        // appears.
        if (found == fallbacks_.end()) {
            if (fallbacks_.size() >= kMaxCachedGlyphs) fallbacks_.clear();
            int strike = -1;
            if (auto file = matcher_.FindCovering(ch, bold, italic)) {
                const int f = OpenFaceFile(*file);
                if (f >= 0) strike = StrikeFor(f, height, file->synthBold, file->synthItalic);
            }
            found = fallbacks_.emplace(key, strike).first;
        }
        if (found->second >= 0) {
            FT_Face other = faces_[strikes_[found->second].face].face.get();
            // Only the strike is cached, so the index is looked up again; if the face turns out to
            // lack the character, the primary's box is drawn.
            if (FT_UInt index = FT_Get_Char_Index(other, ch)) return {found->second, index};
        }
        return {primary, 0};
    }

    // Returns the index of the opened face, or -1. A file that fails to open keeps an entry with a
    // null face, so it is not tried again.
    int OpenFaceFile(const FaceFile& file) {
        for (std::size_t i = 0; i < faces_.size(); ++i)
            if (faces_[i].index == file.index && faces_[i].path == file.path) return faces_[i].face ? int(i) : -1;
        FT_Face face = nullptr;
        if (FT_New_Face(library_.get(), file.path.c_str(), file.index, &face) != 0) face = nullptr;
        faces_.push_back(OpenFace{file.path, file.index, FacePtr(face)});
        return face ? int(faces_.size() - 1) : -1;
    }

    // Finds or creates the strike for this face, height and synthesis, or returns -1 if the face
    // cannot be set to that size.
    int StrikeFor(int face, int height, bool bold, bool italic) {
        for (std::size_t i = 0; i < strikes_.size(); ++i) {
            const Strike& s = strikes_[i];
            if (s.face == face && s.height == height && s.bold == bold && s.italic == italic) return int(i);
        }
        FT_Face f = faces_[face].face.get();
        FT_Size size = nullptr;
        if (FT_New_Size(f, &size) != 0) return -1;
        // The size requests below act on the face's active size; without this they would resize
        // another strike.
        FT_Activate_Size(size);
        FT_Error error;
        if (height > 0) {
            // A positive height is the cell (ascent + descent), not the em.
            FT_Size_RequestRec request{};
            request.type = FT_SIZE_REQUEST_TYPE_CELL;
            // Requests are in 26.6 units: a cell of 20 pixels is 1280.
            request.height = FT_Long(height) * 64;
            error = FT_Request_Size(f, &request);
        } else {
            error = FT_Set_Pixel_Sizes(f, 0, height < 0 ? FT_UInt(-(long long)height) : kDefaultEm);
        }
        if (error) {
            // No strike will refer to this size, so it is released now instead of staying with the
            // face until that closes.
            FT_Done_Size(size);
            return -1;
        }
        // FreeType's descender is negative below the baseline; negated, -192 becomes a descent of
        // 3 pixels.
        Strike s{face,
                 height,
                 bold,
                 italic,
                 size,
                 RoundPixels(size->metrics.ascender),
                 RoundPixels(-size->metrics.descender)};
        strikes_.push_back(s);
        return int(strikes_.size() - 1);
    }

    // Returns the cached image, rendering it on first use. A glyph that cannot be loaded stays
    // cached as an empty image with advance 0.
    const GlyphImage& Render(int strike, FT_UInt index) {
        const std::uint64_t key = (std::uint64_t(strike) << 32) | index;
        if (auto found = glyphs_.find(key); found != glyphs_.end()) return found->second;
        // Emptied before the new entry is made, so the reference taken next stays valid; later
        // insertions do not move map elements.
        if (glyphs_.size() >= kMaxCachedGlyphs) glyphs_.clear();
        GlyphImage& glyph = glyphs_[key];

        const Strike& s = strikes_[strike];
        FT_Face face = faces_[s.face].face.get();
        FT_Activate_Size(s.size);
        // Outlines are preferred; the second attempt admits embedded bitmaps for faces that have
        // no outline.
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0 &&
            FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0)
            return glyph;
        FT_GlyphSlot slot = face->glyph;
        // Synthesis comes before the advance is read, since emboldening can widen it, and before
        // rendering, since slanting works on the outline.
        if (s.bold) FT_GlyphSlot_Embolden(slot);
        if (s.italic) FT_GlyphSlot_Oblique(slot);
        // Set before rendering, so a glyph whose rendering fails still moves the pen.
        glyph.advance = RoundPixels(slot->advance.x);
        if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
            return glyph;
        CopyCoverage(slot, glyph);
        return glyph;
    }

    // Copies the slot's bitmap into the image as tightly packed rows of 0 to 255, since the slot
    // is overwritten by the face's next load.
    void CopyCoverage(FT_GlyphSlot slot, GlyphImage& glyph) {
        FT_Bitmap gray;
        // An initialised empty bitmap can be passed to FT_Bitmap_Done even when no conversion took
        // place.
        FT_Bitmap_Init(&gray);
        const FT_Bitmap* src = &slot->bitmap;
        int levels = 256;
        if (src->pixel_mode != FT_PIXEL_MODE_GRAY) {
            // Embedded bitmaps of other depths: one byte per pixel, then scaled.
            if (FT_Bitmap_Convert(library_.get(), src, &gray, 1) != 0) {
                FT_Bitmap_Done(library_.get(), &gray);
                return;
            }
            src = &gray;
        }
        // One-bit bitmaps convert to values 0 and 1 with two levels, and 1 * 255 / 1 = 255. With
        // four levels, 2 becomes 2 * 255 / 3 = 170.
        if (src->pixel_mode == FT_PIXEL_MODE_GRAY && src->num_grays > 1) levels = src->num_grays;
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        glyph.width = int(src->width);
        glyph.rows = int(src->rows);
        glyph.coverage.assign(std::size_t(glyph.width) * std::size_t(glyph.rows), 0);
        const int abspitch = src->pitch < 0 ? -src->pitch : src->pitch;
        for (int y = 0; y < glyph.rows; ++y) {
            // A negative pitch stores the rows bottom-up.
            const unsigned char* row =
                src->buffer + std::ptrdiff_t(src->pitch < 0 ? glyph.rows - 1 - y : y) * abspitch;
            std::uint8_t* out = glyph.coverage.data() + std::size_t(y) * std::size_t(glyph.width);
            if (levels == 256) {
                std::memcpy(out, row, std::size_t(glyph.width));
            } else {
                for (int x = 0; x < glyph.width; ++x)
                    out[x] = std::uint8_t(std::min(int(row[x]), levels - 1) * 255 / (levels - 1));
            }
        }
        FT_Bitmap_Done(library_.get(), &gray);
    }

    // Declared first so that it is released last, after the faces.
    std::unique_ptr<FT_LibraryRec_, LibraryDeleter> library_;
    FontMatcher matcher_;
    // Growing the vector moves the owning pointers but not the FreeType faces, so an FT_Face in
    // use stays valid.
    std::vector<OpenFace> faces_;
    std::vector<Strike> strikes_;
    std::vector<ResolvedFont> fonts_;
    // Keyed by primary strike in the high 32 bits and character in the low; glyphs_ likewise by
    // strike and glyph index.
    std::unordered_map<std::uint64_t, int> fallbacks_;
    std::unordered_map<std::uint64_t, GlyphImage> glyphs_;
};

Engine& TheEngine() {
    // Built on a thread's first use and destroyed when that thread ends, so no locking is needed.
    thread_local Engine engine;
    return engine;
}

}  // namespace

// Needs pos < text.size(), and always moves pos forward by at least one, which is what ends the
// caller's loop.
char32_t NextCodePoint(std::string_view text, std::size_t& pos) {
    constexpr char32_t kReplacement = 0xFFFD;
    const unsigned char lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t length;
    // The smallest value that needs this many bytes; anything lower is an overlong form.
    char32_t ch, least;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, ch = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, ch = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, ch = lead & 0x07, least = 0x10000;
    } else {
        ++pos;
        return kReplacement;
    }
    if (text.size() - pos < length) {
        ++pos;
        return kReplacement;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) {
            // Only the lead byte is consumed, so a good character after a broken one survives: C3
            // 41 reads as U+FFFD, then A.
            ++pos;
            return kReplacement;
        }
        // Each continuation byte adds six bits: E3 81 82 goes 3, 193, 12354, which is U+3042.
        ch = (ch << 6) | (next & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below 0x80), surrogates and values past the end
    // of Unicode.
    if (ch < least || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) {
        ++pos;
        return kReplacement;
    }
    pos += length;
    return ch;
}

LineBox LayOutLine(const TFont& font, std::string_view utf8, GlyphSink* sink) {
    return TheEngine().LayOut(font, utf8, sink);
}

}  // namespace plat::text
