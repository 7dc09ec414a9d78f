// Presenting a frame at each window scale: the enlarged row copy alone (into
// memory, beside a memcpy of the same output bytes), and the whole present
// through SDL's window surface. The latter runs on SDL's offscreen driver
// unless SDL_VIDEODRIVER says otherwise; under Xvfb (SDL_VIDEODRIVER=x11
// DISPLAY=:N) it includes the X server's share.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/host/window_scale.h"
#include "platform/linux/sdl_view.h"

namespace {

constexpr int kW = 300, kH = 403;

void Fill(plat::TBitmap& frame) {
    frame.SetSize(kW, kH);
    std::uint32_t seed = 0x12345678;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) frame.ScanLine(y)[x] = seed = seed * 1664525u + 1013904223u;
}

void BM_ScaleCopy(benchmark::State& state) {
    const int scale = int(state.range(0));
    plat::TBitmap frame;
    Fill(frame);
    std::vector<std::uint32_t> out(std::size_t(kW * scale) * std::size_t(kH * scale));
    const plat::PixelTarget target{reinterpret_cast<std::uint8_t*>(out.data()), kW * scale * 4, kW * scale,
                                   kH * scale};
    for (auto _ : state) {
        plat::ScaleCopy(frame, kW, kH, scale, target, 0, 0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(out.size()) * 4);
}
BENCHMARK(BM_ScaleCopy)->DenseRange(1, 5);

void BM_MemcpyScaledSize(benchmark::State& state) {
    const int scale = int(state.range(0));
    std::vector<std::uint32_t> a(std::size_t(kW * scale) * std::size_t(kH * scale), 7), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), b.size() * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(b.size()) * 4);
}
BENCHMARK(BM_MemcpyScaledSize)->DenseRange(1, 5);

void BM_PresentThroughWindowSurface(benchmark::State& state) {
    const int scale = int(state.range(0));
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, kW * scale, kH * scale, SDL_WINDOW_SHOWN);
    if (!window) {
        state.SkipWithError(SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return;
    }
    plat::SdlView view;
    view.Attach(window, kW, kH, scale);
    plat::TBitmap frame;
    Fill(frame);
    view.Present(frame);  // the first one also clears the surface
    for (auto _ : state) view.Present(frame);
    state.SetLabel(SDL_GetCurrentVideoDriver());
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(BM_PresentThroughWindowSurface)->DenseRange(1, 4)->Unit(benchmark::kMicrosecond);

}  // namespace
