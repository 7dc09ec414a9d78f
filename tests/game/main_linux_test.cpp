// The executable itself, started in a game folder of its own with SDL's
// headless video driver: no error box can appear, so stderr is all a player
// without a display would see. A start-up failure and the sound component's
// halt each say what went wrong and end the program with exit code 1.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "tests/support/game_fixture.h"

extern char** environ;

namespace {

using namespace gametest;

// The game copied into `folder`, run there to its end: the exit code, and
// what it wrote to stderr.
int RunGameIn(const fs::path& folder, std::string& err) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    const fs::path exe = folder / "pikotama";
    fs::copy_file(PIKOTAMA_GAME_EXE, exe, fs::copy_options::overwrite_existing);
    const fs::path errFile = folder / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    err = ReadBytes(errFile);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The error box keeps the reader's message; stderr names the file it is about.
TEST(GameExecutable, ACorruptScoreFileIsNamedOnStderr) {
    GameFolder folder;
    const fs::path sav = folder.path() / "sav.dat";
    WriteBytes(sav, "lots\r\n");
    std::string err;
    EXPECT_EQ(RunGameIn(folder.path(), err), 1);
    EXPECT_EQ(err, "ぴこたま: " + sav.string() + ": 'lots' is not a valid integer value.\n");
    EXPECT_EQ(ReadBytes(sav), "lots\r\n");
}

TEST(GameExecutable, AMissingWaveIsToldBeforeTheGameEnds) {
    GameFolder folder;
    const fs::path wave = folder.path() / "dat/tdam.wav";
    fs::remove(wave);
    std::string err;
    EXPECT_EQ(RunGameIn(folder.path(), err), 1);
    EXPECT_EQ(err,
              "ぴこたま: " + wave.string() +
                  "が、見つかりません\nsetWaveData サウンドバッファの複製に失敗しました(Error Code(80070057))\n");
}

}  // namespace
