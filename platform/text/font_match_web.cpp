// Font lookup in the browser: there are no installed fonts to ask about, only
// the proportional Japanese Gothic served with the page, cut down to the
// characters the game draws (or, for the replay driver under node, the whole
// file where the system keeps it). Every name and every character gets that
// face; characters it lacks draw as its missing-glyph box, as they do on a
// desktop without a covering font.
#include <sys/stat.h>

#include <array>

#include "platform/text/font_match.h"

namespace plat::text {

namespace {

constexpr std::array<const char*, 3> kFontFiles = {
    "/font/pikotama-gothic.ttf",                          // packaged with the page
    "/font/ipagp.ttf",                                    // the same, whole (PIKOTAMA_WEB_FULL_FONT)
    "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf"  // the real file system under node
};

}  // namespace

struct FontMatcher::Config {
    std::optional<FaceFile> face;
};

std::span<const char* const> SubstituteFamilies(std::string_view) { return {}; }

FontMatcher::FontMatcher() : config_(std::make_unique<Config>()) {
    for (const char* path : kFontFiles) {
        struct stat st {};
        if (::stat(path, &st) == 0 && S_ISREG(st.st_mode)) {
            config_->face = FaceFile{path};
            return;
        }
    }
}

FontMatcher::~FontMatcher() = default;

std::optional<FaceFile> FontMatcher::Find(std::string_view, bool bold, bool italic) const {
    if (!config_->face) return std::nullopt;
    FaceFile face = *config_->face;
    // The one face is regular and upright: other styles are synthesised.
    face.synthBold = bold;
    face.synthItalic = italic;
    return face;
}

std::optional<FaceFile> FontMatcher::FindCovering(char32_t, bool, bool) const {
    // Nothing but the primary face exists to fall back to.
    return std::nullopt;
}

}  // namespace plat::text
