// The one face in the browser (one_face.h): the proportional Japanese Gothic
// served with the page, cut down to the characters the game draws (or, for
// the replay driver under node, the whole file where the system keeps it).
#include <sys/stat.h>

#include <array>

#include "platform/text/one_face.h"

namespace plat::text {

namespace {

constexpr std::array<const char*, 3> kFontFiles = {
    "/font/pikotama-gothic.ttf",                          // packaged with the page
    "/font/ipagp.ttf",                                    // the same, whole (PIKOTAMA_WEB_FULL_FONT)
    "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf"  // the real file system under node
};

}  // namespace

std::optional<FaceFile> FindTheFace() {
    for (const char* path : kFontFiles) {
        struct stat st {};
        if (::stat(path, &st) == 0 && S_ISREG(st.st_mode)) return FaceFile{path};
    }
    return std::nullopt;
}

}  // namespace plat::text
