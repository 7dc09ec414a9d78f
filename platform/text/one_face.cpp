#include "platform/text/one_face.h"

namespace plat::text {

struct FontMatcher::Config {
    std::optional<FaceFile> face;
};

std::span<const char* const> SubstituteFamilies(std::string_view) { return {}; }

FontMatcher::FontMatcher() : config_(std::make_unique<Config>()) { config_->face = FindTheFace(); }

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
