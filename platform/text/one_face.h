// Where no font configuration exists to ask (the browser, Windows), the game
// carries one proportional Japanese Gothic and every name and every character
// gets that face; characters it lacks draw as its missing-glyph box, as they
// do on a desktop without a covering font. one_face.cpp is the matcher; each
// backend says where the face is.
#pragma once
#include <optional>

#include "platform/text/font_match.h"

namespace plat::text {

// The one face, looked up once when the matcher is made; nothing when it is
// missing.
std::optional<FaceFile> FindTheFace();

}  // namespace plat::text
