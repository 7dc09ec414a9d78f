// Finding font files by family name, and by character. Internal to the text
// library. platform/linux/font_match_fontconfig.cpp asks fontconfig for the
// installed fonts; platform/web/font_match_web.cpp knows the one font served
// with the page; platform/windows/font_match_win32.cpp finds the face shipped
// beside the executable.
#pragma once
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace plat::text {

struct FaceFile {
    std::string path;
    int index = 0;             // face (and named instance) inside the file
    bool synthBold = false;    // bold was asked for and the face has none
    bool synthItalic = false;  // italic was asked for and the face is upright
};

// Installed families to try, in order, for a font name that no Linux system
// carries (the Japanese system fonts the game names). Empty for other names.
std::span<const char* const> SubstituteFamilies(std::string_view name);

class FontMatcher {
public:
    // Loads the font configuration; if there is none, every lookup finds nothing.
    FontMatcher();
    ~FontMatcher();
    FontMatcher(const FontMatcher&) = delete;
    FontMatcher& operator=(const FontMatcher&) = delete;

    // The face for a font name: the first installed substitute that covers
    // Japanese when the name has substitutes, else the family itself, else
    // whatever fontconfig ranks best for the name. Nothing only when no font
    // is installed at all.
    std::optional<FaceFile> Find(std::string_view name, bool bold, bool italic) const;
    // A face that has a glyph for `ch`, or nothing.
    std::optional<FaceFile> FindCovering(char32_t ch, bool bold, bool italic) const;

private:
    struct Config;  // what the backend keeps
    std::unique_ptr<Config> config_;
};

}  // namespace plat::text
