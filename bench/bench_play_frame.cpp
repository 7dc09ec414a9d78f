// One play frame at full load (300 live objects, 500 stars, 31 visible
// sparks, the whole barrier), beside the fade that starts every frame.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "game/form.h"
#include "platform/host/headless_host.h"

namespace {

namespace fs = std::filesystem;

struct Game {
    Game() {
        dir = fs::temp_directory_path() / ("pikotama-bench-" + std::to_string(::getpid()));
        fs::create_directories(dir / "dat");
        for (const auto& f : fs::directory_iterator(fs::path(PIKOTAMA_SOURCE_DIR) / "dat"))
            if (f.is_regular_file())
                fs::copy_file(f.path(), dir / "dat" / f.path().filename(), fs::copy_options::overwrite_existing);
        std::ofstream(dir / "sav.dat", std::ios::binary) << "0\r\n";
        host.SetExeDir(dir.string());
        host.SetQuiet(true);
        host.SetClockSeed(12345);
        form = std::make_unique<game::TForm1>(host);
        Frame(plat::HeadlessHost::kKeySpace);
        for (int i = 0; i < 10; ++i) Frame(0);
    }
    ~Game() {
        form.reset();
        fs::remove_all(dir);
    }
    void Frame(std::uint8_t keys) {
        host.SetKeys(keys);
        now += game::kFrameInterval;
        host.SetTime(now);
        form->AEIdle();
    }
    // Every pool live and nothing ever dying: objects far below the player,
    // sparks of radius 11 that only shrink on frames the benchmark avoids.
    void FullLoad(game::GameState& s) {
        for (int i = 0; i < 300; ++i) s.Objs[std::size_t(i)] = {(i * 7) % 280, 300 + i % 100, 18, 0, i % 3};
        for (int i = 0; i < 500; ++i) s.Stars[std::size_t(i)] = {(i * 3) % 299, 30 + i % 370, 1 + i % 2, 0, i % 2};
        for (int i = 0; i < 31; ++i) s.Sparks[std::size_t(i)] = {(i * 9) % 280, 250, 11, 0, 1, i};
        s.Blocks.fill(1);
        s.HP = 1;
        s.PlayerX = 10;
        s.PlayerY = 100;
        s.FrameCount = 1;
    }
    fs::path dir;
    plat::HeadlessHost host;
    std::unique_ptr<game::TForm1> form;
    std::uint32_t now = 0;
};

void BM_PlayFrameFullLoad(benchmark::State& state) {
    Game g;
    game::GameState& s = g.form->State();
    g.FullLoad(s);
    const game::GameState loaded = s;
    for (auto _ : state) {
        s = loaded;  // ~20 KB copy keeps the load identical every frame
        g.form->PlayFrame();
    }
}
BENCHMARK(BM_PlayFrameFullLoad)->Unit(benchmark::kMicrosecond);

void BM_FadeOnly(benchmark::State& state) {
    gfx::TABitmap back;
    back.SetSize(300, 403);
    for (auto _ : state) {
        back.BlendFill(0, 0, back.Width(), back.Height(), plat::clBlack, 150);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FadeOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
