/*
 * Times a HUD score line drawn whole with DrawTextAA, then measured and rendered straight on a
 * canvas at nearly twice the font height, 29 against 15, so that each step can be set against the
 * full call.
 */
#include <benchmark/benchmark.h>

#include "gfx/text_aa.h"

namespace {

plat::TFont FormFont() {
    plat::TFont font;
    font.Name = "ＭＳ Ｐゴシック";
    font.Height = -15;
    font.Color = plat::clLime;
    return font;
}

// One HUD line onto the back buffer, fonts and glyphs already cached.
void BM_DrawTextAA_Score(benchmark::State& state) {
    plat::TBitmap target;
    target.SetSize(300, 403);
    const plat::TFont font = FormFont();
    // Without this first call, the opening iteration would also pay for filling the caches.
    gfx::DrawTextAA(target, 10, 20, font, "SCORE:123456");
    for (auto _ : state) {
        gfx::DrawTextAA(target, 10, 20, font, "SCORE:123456");
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawTextAA_Score);

// The parts of that call: measuring and rendering the doubled text.
void BM_TextExtent_Work(benchmark::State& state) {
    plat::TBitmap work;
    work.Canvas().Font.Name = "ＭＳ Ｐゴシック";
    work.Canvas().Font.Height = -29;
    for (auto _ : state) benchmark::DoNotOptimize(work.Canvas().TextExtent("SCORE:123456"));
}
BENCHMARK(BM_TextExtent_Work);

void BM_TextOut_Work(benchmark::State& state) {
    plat::TBitmap work;
    work.Canvas().Font.Name = "ＭＳ Ｐゴシック";
    work.Canvas().Font.Height = -29;
    const plat::TSize extent = work.Canvas().TextExtent("SCORE:123456");
    // Setting the lowest bit makes both sides odd and at least 1: 174 becomes 175, and 175 stays.
    // The extent must be measured first, as it decides the bitmap's size.
    work.SetSize(extent.cx | 1, extent.cy | 1);
    work.Canvas().Brush.Style = plat::TBrushStyle::bsClear;
    for (auto _ : state) {
        work.Canvas().TextOut(0, 0, "SCORE:123456");
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TextOut_Work);

}  // namespace
