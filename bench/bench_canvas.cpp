// The canvas operations a play frame runs many times: sprites, stars, spark balls.
#include <benchmark/benchmark.h>

#include "runtime/image/bitmap.h"

namespace {

// A sprite with a black (transparent) border and a coloured middle.
void MakeSprite(plat::TBitmap& sprite, int size) {
    sprite.SetSize(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // The border is three pixels wide on each side, so size 16 leaves a 10 by 10 middle,
            // 100 of 256 pixels, and size 50 leaves 44 by 44.
            const bool border = x < 3 || y < 3 || x >= size - 3 || y >= size - 3;
            sprite.ScanLine(y)[x] = border ? 0 : std::uint32_t(0x102030 + x * 7 + y);
        }
    sprite.TransparentColor = plat::clBlack;
    sprite.Transparent = true;
}

void BM_DrawKeyedSprite(benchmark::State& state) {
    plat::TBitmap back, sprite;
    back.SetSize(300, 403);
    MakeSprite(sprite, int(state.range(0)));
    int x = 0;
    for (auto _ : state) {
        back.Canvas().Draw(x, 150, sprite);
        // Steps through 40 positions, 0 to 273. The 16 and 24 pixel sprites always fit in the 300
        // columns; the 50 pixel one reaches past the right edge from x = 252 on.
        x = (x + 7) % 280;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}
BENCHMARK(BM_DrawKeyedSprite)->Arg(16)->Arg(24)->Arg(50);

void BM_DrawOpaqueSprite(benchmark::State& state) {
    plat::TBitmap back, sprite;
    back.SetSize(300, 403);
    MakeSprite(sprite, 24);
    // The same sprite as the keyed case of size 24, but with its black border copied too, so the
    // difference between them is the price of the key.
    sprite.Transparent = false;
    for (auto _ : state) {
        back.Canvas().Draw(100, 150, sprite);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawOpaqueSprite);

void BM_FillRectStar(benchmark::State& state) {
    plat::TBitmap back;
    back.SetSize(300, 403);
    back.Canvas().Brush.Color = plat::clWhite;
    int x = 0;
    for (auto _ : state) {
        back.Canvas().FillRect({x, 200, x + 2, 202});
        // The largest x is 297, so the two-pixel star stays inside the buffer.
        x = (x + 3) % 300;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FillRectStar);

void BM_EllipseSpark(benchmark::State& state) {
    plat::TBitmap spark;
    spark.SetSize(50, 50);
    // Without an outline, the brush's fill is all that is timed.
    spark.Canvas().Pen.Style = plat::TPenStyle::psClear;
    spark.Canvas().Brush.Color = plat::RGB(0, 120, 255);
    const int r = int(state.range(0));
    for (auto _ : state) {
        spark.Canvas().Ellipse(0, 0, 2 * r, 2 * r);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EllipseSpark)->Arg(2)->Arg(11);

}  // namespace
