// The bitmap decoder on any bytes: a file loads or fails with the one
// invalid-bitmap error. What loads is drawn, keyed and plain, and blended onto
// a small bitmap at the places where clipping decides what is touched.
#include <climits>
#include <string_view>
#include <utility>

#include "fuzz/fuzz_target.h"
#include "gfx/abitmap.h"
#include "runtime/exception.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    gfx::TABitmap sprite;
    try {
        sprite.LoadFromMemory({data, size});
    } catch (const plat::Exception& e) {
        fuzz::Require(std::string_view(e.what()) == "ビットマップイメージが不正です");
        return 0;
    }
    const int w = sprite.Width(), h = sprite.Height();
    fuzz::Require(w > 0 && h > 0);

    gfx::TABitmap dest;
    dest.SetSize(40, 30);
    const std::pair<int, int> corners[] = {{0, 0},   {7, 3},           {1 - w, 1 - h},
                                           {39, 29}, {40 - w, 30 - h}, {INT_MIN, INT_MAX}};
    for (const bool keyed : {false, true}) {
        sprite.Transparent = keyed;
        for (const auto& [x, y] : corners) {
            dest.Canvas().Draw(x, y, sprite);
            sprite.BlendDraw(x, y, w, h, 0, 0, dest, plat::clBlack, 100);
        }
    }
    fuzz::Require(dest.Width() == 40 && dest.Height() == 30);
    return 0;
}
