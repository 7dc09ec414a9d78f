// The two blends the game runs every frame, each beside a memcpy of the same
// bytes, and each kernel set on its own. Compare ratios within one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "gfx/abitmap.h"
#include "gfx/blend_kernels.h"

namespace {

// Every back-buffer benchmark here works on 300 by 403 pixels, 120,900 of them or 483,600 bytes,
// so their throughput figures share one base.
constexpr int kBackW = 300, kBackH = 403;
constexpr int kSprite = 50;

// Starts from the same seed at each call, so runs are repeatable and vectors of equal length get
// equal contents.
void Randomize(std::vector<std::uint32_t>& px) {
    std::uint32_t seed = 0x12345678;
    // The unsigned arithmetic wraps modulo 2^32 by definition; each result is both the pixel and
    // the input of the next step.
    for (auto& p : px) p = seed = seed * 1664525u + 1013904223u;
}

// A disc of colour on black, like a painted spark: about a fifth of the
// pixels are the key.
void PaintSpark(gfx::TABitmap& sprite) {
    sprite.SetSize(kSprite, kSprite);
    sprite.Fill(0, 0, 0);
    for (int y = 0; y < kSprite; ++y)
        for (int x = 0; x < kSprite; ++x) {
            const int dx = x - 25, dy = y - 25;
            // The strict test leaves the rim black: in row 25, x = 0 gives 625 and stays the key,
            // while x = 1 gives 576 and is painted. Adding x, 49 at most, takes the low byte from
            // 0x40 to 0x71 without a carry, so no painted pixel equals the key.
            if (dx * dx + dy * dy < 25 * 25) sprite.ScanLine(y)[x] = 0x00FF8040u + std::uint32_t(x);
        }
}

void RandomBackBuffer(gfx::TABitmap& back) {
    back.SetSize(kBackW, kBackH);
    std::vector<std::uint32_t> px(kBackW);
    for (int y = 0; y < kBackH; ++y) {
        // Randomize reseeds itself, so every row receives the same 300 values.
        Randomize(px);
        std::memcpy(back.ScanLine(y), px.data(), px.size() * 4);
    }
}

void BM_BlendFillBackBuffer(benchmark::State& state) {
    gfx::TABitmap back;
    RandomBackBuffer(back);
    for (auto _ : state) {
        // Nothing restores the buffer between iterations: the noise feeds the first blend, and
        // each later one starts from what the last one left.
        back.BlendFill(0, 0, kBackW, kBackH, plat::clBlack, 150);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBackW * kBackH * 4);
}
BENCHMARK(BM_BlendFillBackBuffer);

void BM_MemcpyBackBuffer(benchmark::State& state) {
    std::vector<std::uint32_t> a(kBackW * kBackH), b(kBackW * kBackH);
    Randomize(a);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), b.size() * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBackW * kBackH * 4);
}
BENCHMARK(BM_MemcpyBackBuffer);

void BM_BlendDrawSpark(benchmark::State& state) {
    gfx::TABitmap back, sprite;
    RandomBackBuffer(back);
    PaintSpark(sprite);
    for (auto _ : state) {
        // The sprite spans (120, 200) to (170, 250), inside the buffer, so no part is cut off. Its
        // key pixels still count in the bytes processed.
        sprite.BlendDraw(120, 200, kSprite, kSprite, 0, 0, back, plat::clBlack, 100);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kSprite * kSprite * 4);
}
BENCHMARK(BM_BlendDrawSpark);

void BM_MemcpySpark(benchmark::State& state) {
    std::vector<std::uint32_t> a(kSprite * kSprite), b(kSprite * kSprite);
    Randomize(a);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), b.size() * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kSprite * kSprite * 4);
}
BENCHMARK(BM_MemcpySpark);

bool Runnable(benchmark::State& state, const gfx::blend::Kernels* k) {
    // SkipWithError marks the run but does not leave the function, so callers must return on false
    // before they call a kernel whose instructions the CPU lacks.
    if (!gfx::blend::Runs(*k)) {
        state.SkipWithError("this CPU does not run this set");
        return false;
    }
    return true;
}

// The row loops alone, over the back buffer's rows held contiguously.
void BM_FillKernel(benchmark::State& state, const gfx::blend::Kernels* k) {
    if (!Runnable(state, k)) return;
    std::vector<std::uint32_t> px(kBackW * kBackH);
    Randomize(px);
    for (auto _ : state) {
        // One call a row, 403 an iteration, with the same black and 150 that
        // BM_BlendFillBackBuffer passes, so the two can be set side by side.
        for (int y = 0; y < kBackH; ++y) k->fill(px.data() + y * kBackW, kBackW, 0, 150);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kBackW * kBackH * 4);
}
BENCHMARK_CAPTURE(BM_FillKernel, scalar, &gfx::blend::kScalar);
BENCHMARK_CAPTURE(BM_FillKernel, sse2, &gfx::blend::kSse2);
BENCHMARK_CAPTURE(BM_FillKernel, avx2, &gfx::blend::kAvx2);
BENCHMARK_CAPTURE(BM_FillKernel, avx512bw, &gfx::blend::kAvx512);

void BM_DrawKernel(benchmark::State& state, const gfx::blend::Kernels* k) {
    if (!Runnable(state, k)) return;
    gfx::TABitmap sprite;
    PaintSpark(sprite);
    std::vector<std::uint32_t> dst(kSprite * kSprite);
    Randomize(dst);
    for (auto _ : state) {
        for (int y = 0; y < kSprite; ++y) k->draw(dst.data() + y * kSprite, sprite.ScanLine(y), kSprite, 0, 100);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kSprite * kSprite * 4);
}
BENCHMARK_CAPTURE(BM_DrawKernel, scalar, &gfx::blend::kScalar);
BENCHMARK_CAPTURE(BM_DrawKernel, sse2, &gfx::blend::kSse2);
BENCHMARK_CAPTURE(BM_DrawKernel, avx2, &gfx::blend::kAvx2);
BENCHMARK_CAPTURE(BM_DrawKernel, avx512bw, &gfx::blend::kAvx512);

}  // namespace
