// The lock copies of the game take turns by: one holder at a time, between
// processes and within one, let go however its holder ends.
#include "platform/storage/file_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "tests/support/child_process.h"
#include "tests/support/ordinary_user.h"

namespace {

namespace fs = std::filesystem;
using plat::FileLock;

class FileLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("pikotama-lock-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = (dir / "sav.dat").string();
    }
    void TearDown() override {
        fs::permissions(dir, fs::perms::owner_all);
        fs::remove_all(dir);
    }
    bool Free() { return FileLock(path, FileLock::Wait::No).Held(); }

    fs::path dir;
    std::string path;
};

// A child takes the lock and says so through a pipe; it ends when told to,
// or is killed. The order is decided by the pipes, never by time.
TEST_F(FileLockTest, OneHolderAtATimeBetweenProcesses) {
    for (bool killed : {false, true}) {
        int held[2], release[2];
        ASSERT_EQ(::pipe(held), 0);
        ASSERT_EQ(::pipe(release), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(held[0]);
            ::close(release[1]);
            const FileLock lock(path);
            char c = lock.Held() ? 'y' : 'n';
            if (::write(held[1], &c, 1) != 1 || ::read(release[0], &c, 1) < 0) ::_exit(2);
            ::_exit(0);
        }
        ::close(held[1]);
        ::close(release[0]);
        char c = 0;
        ASSERT_EQ(::read(held[0], &c, 1), 1);
        EXPECT_EQ(c, 'y');
        EXPECT_FALSE(Free()) << "while the child holds it";
        if (killed) ::kill(child, SIGKILL);
        ::close(release[1]);
        ::waitpid(child, nullptr, 0);
        ::close(held[0]);
        EXPECT_TRUE(Free()) << (killed ? "after the child was killed" : "after the child ended");
    }
    EXPECT_TRUE(fs::is_regular_file(path + ".lock"));
    EXPECT_FALSE(fs::exists(path)) << "the locked file is not made";
}

// A holder that keeps the lock past the wait is waited for no longer; one
// that lets it go during the wait is followed at once.
TEST_F(FileLockTest, TheWaitIsBounded) {
    testsupport::LockHeldElsewhere other(path);
    ASSERT_TRUE(other.Held());
    for (auto patience : {std::chrono::milliseconds(0), std::chrono::milliseconds(10)}) {
        const FileLock lock(path, patience);
        EXPECT_FALSE(lock.Held()) << patience.count();
        EXPECT_TRUE(lock.Busy()) << patience.count();
    }
    auto waiting = std::async(std::launch::async, [&] {
        const FileLock lock(path, std::chrono::minutes(1));
        return lock.Held() && !lock.Busy();
    });
    other.Release();
    EXPECT_TRUE(waiting.get());
    const FileLock free(path, std::chrono::milliseconds(0));
    EXPECT_TRUE(free.Held());
    EXPECT_FALSE(free.Busy());
}

TEST_F(FileLockTest, TwoLocksInOneProcessExcludeEachOther) {
    {
        const FileLock first(path);
        EXPECT_TRUE(first.Held());
        EXPECT_FALSE(Free());
    }
    EXPECT_TRUE(Free());
}

// A folder that takes no new file: the file itself is locked (it is only
// written in place there); with no file either, nothing is held.
TEST_F(FileLockTest, WhereNoLockFileCanBeMadeTheFileItselfIsLocked) {
    testsupport::AsOrdinaryUser(
        [&]() -> std::string {
            fs::permissions(dir, fs::perms(0555));
            if (FileLock(path).Held()) return "held a lock on nothing";
            fs::permissions(dir, fs::perms(0755));
            std::ofstream(path) << "12\r\n";
            fs::permissions(path, fs::perms(0200));  // not even readable
            fs::permissions(dir, fs::perms(0555));
            const FileLock lock(path);
            if (!lock.Held()) return "the file was not locked";
            if (fs::exists(path + ".lock")) return "a lock file was made";
            if (Free()) return "a second lock was held too";
            return "";
        },
        dir);
}

// A lock file that is a link, or no regular file, is neither followed nor
// opened: the file itself is locked instead.
TEST_F(FileLockTest, ALockFileThatIsNoFileIsNotUsed) {
    std::ofstream(path) << "12\r\n";
    fs::create_symlink(dir / "elsewhere", path + ".lock");
    const FileLock lock(path);
    EXPECT_TRUE(lock.Held());
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
    EXPECT_FALSE(Free());
}

}  // namespace
