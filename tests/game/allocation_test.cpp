// Frames allocate nothing: every pool is a fixed ring, text and glyphs are
// cached, and the picture is composed in buffers made at start-up.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "gfx/text_aa.h"
#include "tests/support/game_fixture.h"

namespace {
std::atomic<long> allocations{0};
}

// Counting replacements of the global allocation functions (malloc-backed).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace gametest;

TEST_F(GameTest, FramesAllocateNothingOnceRunning) {
    Start();
    // Warm up: the first frames of each kind may fill glyph caches.
    Frame();
    StartGame();
    for (int i = 0; i < 50; ++i) Frame(plat::HeadlessHost::kKeyRight);
    // Each glyph is rasterised once, when it is first drawn: draw every digit.
    gfx::TABitmap scratch;
    scratch.SetSize(300, 40);
    gfx::DrawTextAA(scratch, 0, 0, form->Back().Canvas().Font, "HP:-0123456789 SCORE:");

    // A full load: live objects of every kind, stars, sparks and the barrier.
    for (int i = 0; i < 300; ++i) S().Objs[std::size_t(i)] = {(i * 7) % 280, 100 + i, 18, 1, i % 3};
    for (int i = 0; i < 500; ++i) S().Stars[std::size_t(i)] = {(i * 3) % 299, 50 + i % 350, 1 + i % 2, 2, i % 2};
    for (int i = 0; i < 31; ++i) S().Sparks[std::size_t(i)] = {i * 9, 300, 2 + i % 10, 1, -1, i};
    S().Blocks.fill(1);
    S().HP = 1000;

    for (int i = 0; i < 20; ++i) {
        const long before = allocations.load();
        Frame(plat::HeadlessHost::kKeyDown);
        EXPECT_EQ(allocations.load() - before, 0) << "play frame " << i;
    }

    S().HP = 0;
    Frame();
    const long atGameOver = allocations.load();
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(allocations.load() - atGameOver, 0) << "game-over frames whose score is already saved";
}

}  // namespace
