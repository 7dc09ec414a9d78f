// The score file on disk: what a save leaves behind in every setup a player's
// folder may have, and after a failure at every point.
#include "platform/storage/file_store.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include "platform/storage/file_lock.h"
#include "runtime/exception.h"
#include "tests/support/child_process.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/store_helpers.h"

namespace {

namespace fs = std::filesystem;
using plat::FileStore;

using store_test::ErrorOf;
using store_test::Get;
using store_test::Names;
using store_test::Put;
using store_test::ReadAll;

mode_t ModeOf(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

// The pid of a process that has just ended.
pid_t DeadPid() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// A writer that lets `room` bytes through, then fails like a full disk.
template <int Tag>
struct CutAfter {
    static inline long room = 0;
    static long Write(int fd, const void* data, unsigned long size) {
        if (room <= 0) {
            errno = ENOSPC;
            return -1;
        }
        const long n = ::write(fd, data, std::min<unsigned long>(size, static_cast<unsigned long>(room)));
        if (n > 0) room -= n;
        return n;
    }
};

class FileStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("pikotama-store-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = dir / "sav.dat";
    }
    void TearDown() override {
        fs::permissions(dir, fs::perms::owner_all);
        fs::remove_all(dir);
    }

    // The scenario runs as an ordinary user, who owns the folder.
    void AsOrdinaryUser(const std::function<std::string()>& scenario) {
        testsupport::AsOrdinaryUser(scenario, dir);
    }

    fs::path dir;
    fs::path path;
};

TEST_F(FileStoreTest, ReadsInChunksUntilTheSinkHasEnough) {
    FileStore store(path.string());
    EXPECT_EQ(ReadAll(store), "(nothing stored)");
    Put(path, std::string(10000, 'a'));
    EXPECT_EQ(ReadAll(store), std::string(10000, 'a'));
    int calls = 0;
    EXPECT_TRUE(store.Read([&](std::string_view) { return ++calls, false; }));
    EXPECT_EQ(calls, 1);
}

// A pipe in the file's place blocked the open for ever; a folder or a device
// is no score file either. Each is refused with the read error at once.
TEST_F(FileStoreTest, RefusesWhatIsNoRegularFileWithoutBlocking) {
    const std::string readError = "ファイル " + path.string() + " は開けません";
    const std::function<void()> makers[] = {
        [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); },
        [&] { fs::create_directory(path); },
        [&] { fs::create_symlink("/dev/zero", path); },
    };
    for (const auto& make : makers) {
        fs::remove_all(path);
        make();
        FileStore store(path.string());
        auto read = std::async(std::launch::async, [&] { return ErrorOf([&] { ReadAll(store); }); });
        if (read.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
            ADD_FAILURE() << "the read blocks on " << path;
            ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK));  // lets a blocked open go on
        }
        EXPECT_EQ(read.get(), readError);
    }
}

// Opening a device may act on it (a serial port raises its control lines):
// a link leading to something that is no regular file is refused on sight,
// by reading, writing and locking alike, without being opened. A FIFO stands
// in for the device, as inotify reports every open of it.
TEST_F(FileStoreTest, ALinkToADeviceIsRefusedWithoutOpeningIt) {
    const auto device = dir / "ttyS0";
    ASSERT_EQ(::mkfifo(device.c_str(), 0666), 0);
    fs::create_symlink(device, path);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, device.c_str(), IN_OPEN), 0);
    FileStore store(path.string());
    EXPECT_EQ(ErrorOf([&] { ReadAll(store); }), "ファイル " + path.string() + " は開けません");
    EXPECT_EQ(ErrorOf([&] { store.Exclusive([&] { store.Write("57\r\n"); }); }),
              "ファイル " + path.string() + " を作成できません");
    char buf[4096];
    EXPECT_EQ(::read(watch, buf, sizeof buf), -1) << "the device was opened";
    ::close(watch);
}

TEST_F(FileStoreTest, ReplacesTheWholeFileAndLeavesNothingBeside) {
    Put(path, "12\r\nold second line\r\n");
    FileStore(path.string()).Write("57\r\n");
    EXPECT_EQ(Get(path), "57\r\n");
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"sav.dat", "sav.dat.lock"}));
}

// Cut after every byte, a save leaves the old file byte for byte and no
// temporary behind.
TEST_F(FileStoreTest, AWriteCutAnywhereLeavesTheOldFile) {
    const std::string next = "123456\r\n";
    for (long room = 0; room < long(next.size()); ++room) {
        Put(path, "12\r\n");
        CutAfter<0>::room = room;
        EXPECT_EQ(ErrorOf([&] { FileStore(path.string(), &CutAfter<0>::Write).Write(next); }),
                  "ストリームへの書き込みエラー")
            << room;
        EXPECT_EQ(Get(path), "12\r\n") << room;
        EXPECT_EQ(Names(dir), (std::vector<std::string>{"sav.dat", "sav.dat.lock"})) << room;
    }
}

// A file-size limit (ulimit -f) cut the write with SIGXFSZ, which ends a
// process by default: a limit is a failed write like a full disk, reported
// on every try, with the old file kept and no temporary left.
TEST_F(FileStoreTest, AFileSizeLimitIsAFailedWriteNotTheEnd) {
    Put(path, "12\r\n");
    EXPECT_EQ(testsupport::InAChild([&]() -> std::string {
                  const rlimit limit{4, 4};
                  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return "no limit";
                  FileStore store(path.string());
                  for (int frame = 0; frame < 3; ++frame) {
                      const std::string error = ErrorOf([&] { store.Write("123456\r\n"); });
                      if (error != "ストリームへの書き込みエラー") return "reported " + error;
                  }
                  if (Get(path) != "12\r\n") return "left " + Get(path);
                  if (Names(dir) != std::vector<std::string>{"sav.dat", "sav.dat.lock"}) return "left a temporary";
                  store.Write("57\r\n");  // within the limit
                  return Get(path) == "57\r\n" ? "" : "a save within the limit failed";
              }),
              "");
}

TEST_F(FileStoreTest, AFolderThatCannotBeWrittenIsReported) {
    const auto missing = dir / "gone" / "sav.dat";
    EXPECT_EQ(ErrorOf([&] { FileStore(missing.string()).Write("57\r\n"); }),
              "ファイル " + missing.string() + " を作成できません");
}

// The rename is only on disk once the folder is: a folder that fails to
// flush means the score may be lost, and is reported like a failed write.
TEST_F(FileStoreTest, AFolderThatFailsToFlushIsAFailedWrite) {
    const auto failOnFolders = +[](int fd) {
        struct stat st {};
        ::fstat(fd, &st);
        if (S_ISDIR(st.st_mode)) return errno = EIO, -1;
        return ::fsync(fd);
    };
    Put(path, "12\r\n");
    EXPECT_EQ(ErrorOf([&] { FileStore(path.string(), nullptr, failOnFolders).Write("57\r\n"); }),
              "ストリームへの書き込みエラー");
}

// The link stays a link; the file it leads to gets the bytes, through chains
// of relative and absolute links, and a link to a file not there yet creates it.
TEST_F(FileStoreTest, WritesThroughSymbolicLinks) {
    fs::create_directory(dir / "real");
    struct Case {
        const char* name;
        std::function<fs::path()> link;  // makes the links, returns the final file
    } cases[] = {
        {"relative",
         [&] {
             fs::create_symlink("real/score", path);
             return dir / "real/score";
         }},
        {"absolute",
         [&] {
             fs::create_symlink(dir / "real/score", path);
             return dir / "real/score";
         }},
        {"chain",
         [&] {
             fs::create_symlink("real/hop", path);
             fs::create_symlink("score", dir / "real/hop");
             return dir / "real/score";
         }},
    };
    for (const auto& c : cases) {
        for (bool existing : {true, false}) {
            fs::remove_all(dir / "real");
            fs::create_directory(dir / "real");
            fs::remove(path);
            const fs::path file = c.link();
            if (existing) Put(file, "12\r\n");
            FileStore(path.string()).Write("57\r\n");
            EXPECT_TRUE(fs::is_symlink(path)) << c.name;
            EXPECT_EQ(Get(file), "57\r\n") << c.name;
            EXPECT_EQ(Get(path), "57\r\n") << c.name;
        }
    }
    fs::remove(path);
    fs::create_symlink("sav.dat", path);  // a loop
    EXPECT_EQ(ErrorOf([&] { FileStore(path.string()).Write("57\r\n"); }),
              "ファイル " + path.string() + " を作成できません");
}

TEST_F(FileStoreTest, KeepsPermissionBitsAndGivesANewFileTheUmasksShare) {
    for (mode_t mode : {0600, 0640, 0664, 0660, 0604}) {
        Put(path, "12\r\n");
        fs::permissions(path, fs::perms(mode));
        FileStore(path.string()).Write("57\r\n");
        EXPECT_EQ(ModeOf(path), mode) << std::oct << mode;
    }
    for (mode_t mask : {022, 077, 002}) {
        fs::remove(path);
        const mode_t before = ::umask(mask);
        FileStore(path.string()).Write("57\r\n");
        ::umask(before);
        EXPECT_EQ(ModeOf(path), 0666 & ~mask) << std::oct << mask;
    }
}

// A file its owner made read-only is not replaced behind the owner's back,
// whoever runs the game.
TEST_F(FileStoreTest, AFileReadOnlyForItsOwnerIsNotReplaced) {
    for (mode_t mode : {0444, 0400, 0466}) {
        Put(path, "12\r\n");
        fs::permissions(path, fs::perms(mode));
        EXPECT_EQ(ErrorOf([&] { FileStore(path.string()).Write("57\r\n"); }),
                  "ファイル " + path.string() + " を作成できません");
        EXPECT_EQ(Get(path), "12\r\n");
        EXPECT_EQ(ModeOf(path), mode);
    }
}

TEST_F(FileStoreTest, KeepsTheOwnerWhereTheSystemAllows) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    Put(path, "12\r\n");
    ASSERT_EQ(::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    FileStore(path.string()).Write("57\r\n");
    struct stat st {};
    ::stat(path.c_str(), &st);
    EXPECT_EQ(st.st_uid, nobody->pw_uid);
    EXPECT_EQ(st.st_gid, nobody->pw_gid);
}

// A crash between creating the temporary and the rename leaves it behind: the
// next start-up (the first read) or save removes it, unless a writer still
// holds its lock. Its pid tells nothing: a writer in another pid namespace
// (a container, a shared home) has a pid this process cannot see, and a pid
// seen running may be anyone's. Files that are not such temporaries stay.
TEST_F(FileStoreTest, RemovesItsOwnStaleTemporariesAndNothingElse) {
    const std::string dead = std::to_string(DeadPid()), alive = std::to_string(::getpid());
    const std::vector<std::string> stale = {"sav.dat.tmp-" + dead + "-a1B2c3", "sav.dat.tmp-" + dead + "-ZZZZZZ",
                                            "sav.dat.tmp-" + alive + "-a1B2c3"};
    const std::string writing = "sav.dat.tmp-" + dead + "-wR1t3s";  // its writer holds its lock
    std::vector<std::string> kept = {
        writing,
        "sav.dat.tmp-" + dead + "-a1B2c",  // not quite the name
        "sav.dat.tmp-" + dead + "-a1B2c3x",
        "sav.dat.tmp-" + dead + "-a1B.c3",
        "sav.dat.tmp--a1B2c3",
        "sav.dat.tmp-0" + dead + "-a1B2c3",
        "sav.dat.XXXXXX",
        "other.tmp-" + dead + "-a1B2c3",  // another file's
        "notes.txt",
        "sav.dat.lock",
    };
    for (bool firstRead : {true, false}) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        Put(path, "12\r\n");
        for (const auto& name : stale) Put(dir / name, "1");
        for (const auto& name : kept) Put(dir / name, "1");
        fs::create_directory(dir / ("sav.dat.tmp-" + dead + "-folder"));
        const int writer = ::open((dir / writing).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(writer, LOCK_EX), 0);
        FileStore store(path.string());
        if (firstRead)
            ReadAll(store);
        else
            store.Write("57\r\n");
        ::close(writer);
        auto expected = kept;
        expected.push_back("sav.dat");
        expected.push_back("sav.dat.tmp-" + dead + "-folder");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Names(dir), expected) << (firstRead ? "start-up" : "save");
    }
}

// A link whose target is a folder ("dir/") or a device names no file: the
// names beside it are nobody's temporaries, and no lock file goes there.
TEST_F(FileStoreTest, ALinkToAFolderSweepsAndLocksNothingInIt) {
    const std::string dead = std::to_string(DeadPid());
    fs::create_directory(dir / "other");
    const std::vector<std::string> theirs = {".tmp-" + dead + "-a1B2c3", "x.tmp-" + dead + "-a1B2c3", "notes.txt"};
    for (const auto& name : theirs) Put(dir / "other" / name, "1");
    for (const char* target : {"other/", "other/.", "missing/"}) {
        fs::remove(path);
        fs::create_symlink(target, path);
        FileStore store(path.string());
        ErrorOf([&] { ReadAll(store); });
        EXPECT_EQ(ErrorOf([&] { store.Write("57\r\n"); }), "ファイル " + path.string() + " を作成できません")
            << target;
        auto expected = theirs;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Names(dir / "other"), expected) << target;
        EXPECT_FALSE(fs::exists(dir / "missing")) << target;
    }
}

// Every write holds the lock from before it looks at the file until the
// file is replaced; so does an Exclusive step, for all it reads and writes.
TEST_F(FileStoreTest, WritesAndExclusiveStepsHoldTheLock) {
    static std::string lockedPath;
    static int probes;
    lockedPath = path.string();
    probes = 0;
    const auto probe = +[](int fd, const void* data, unsigned long size) {
        probes += plat::FileLock(lockedPath, plat::FileLock::Wait::No).Held() ? 100 : 1;
        return long(::write(fd, data, size));
    };
    Put(path, "12\r\n");
    FileStore(path.string(), probe).Write("57\r\n");
    EXPECT_EQ(probes, 1) << "the lock was free during the write";

    FileStore store(path.string(), probe);
    store.Exclusive([&] {
        EXPECT_FALSE(plat::FileLock(lockedPath, plat::FileLock::Wait::No).Held());
        EXPECT_EQ(ReadAll(store), "57\r\n");
        store.Write("79\r\n");  // within the step: no second lock, no wait
    });
    EXPECT_EQ(probes, 2);
    EXPECT_EQ(Get(path), "79\r\n");
    EXPECT_TRUE(plat::FileLock(lockedPath, plat::FileLock::Wait::No).Held()) << "let go after the step";
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"sav.dat", "sav.dat.lock"}));
}

// A lock kept elsewhere (another user's program, a copy stopped in a
// debugger) held start-up and saves for as long as it was kept. The wait now
// ends: the step runs without the lock, said once; later steps only try it,
// and wait again once they have had it.
TEST_F(FileStoreTest, ALockHeldElsewhereDelaysOnlySoLong) {
    Put(path, "12\r\n");
    const std::string lockFile = path.string() + ".lock";
    testsupport::LockHeldElsewhere other(path.string());
    ASSERT_TRUE(other.Held());
    FileStore store(path.string());
    store.SetLockPatience(std::chrono::milliseconds(10));
    auto steps = std::async(std::launch::async, [&] {
        std::vector<std::string> said;
        ReadAll(store);  // start-up: sweeps under the lock
        said.push_back(store.TakeWarning());
        store.Exclusive([&] {
            if (ReadAll(store) == "12\r\n") store.Write("57\r\n");
        });
        said.push_back(store.TakeWarning());
        store.Write("79\r\n");
        said.push_back(store.TakeWarning());
        return said;
    });
    if (steps.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
        ADD_FAILURE() << "the steps wait for the lock";
        other.Release();
    }
    EXPECT_EQ(steps.get(),
              (std::vector<std::string>{
                  "The lock file " + lockFile + " is held by another program: going on without it", "", ""}));
    EXPECT_EQ(Get(path), "79\r\n");
    other.Release();
    // Once let go, the lock is taken again.
    static std::string lockedPath;
    lockedPath = path.string();
    static bool heldDuringWrite;
    heldDuringWrite = false;
    const auto probe = +[](int fd, const void* data, unsigned long size) {
        heldDuringWrite = !plat::FileLock(lockedPath, plat::FileLock::Wait::No).Held();
        return long(::write(fd, data, size));
    };
    FileStore(path.string(), probe).Write("80\r\n");
    EXPECT_TRUE(heldDuringWrite);
}

// Anyone who can open the lock file can lock it, and so hold up every copy:
// it gets the score file's permission bits, never write for others, and
// one an older version made too open is closed to what the score allows.
TEST_F(FileStoreTest, TheLockFileIsNoMoreOpenThanTheScore) {
    const auto lockFile = fs::path(path.string() + ".lock");
    for (mode_t mode : {0600, 0640, 0644, 0660, 0664, 0666, 0400}) {
        for (bool older : {false, true}) {
            fs::remove(lockFile);
            Put(path, "12\r\n");
            fs::permissions(path, fs::perms(mode));
            if (older) {
                Put(lockFile, "");
                fs::permissions(lockFile, fs::perms(0666));
            }
            FileStore store(path.string());
            ReadAll(store);
            EXPECT_EQ(ModeOf(lockFile), mode & 0664) << std::oct << mode << (older ? " older" : "");
        }
    }
    fs::remove(lockFile);
    fs::remove(path);
    const mode_t before = ::umask(0);
    FileStore(path.string()).Write("57\r\n");
    ::umask(before);
    EXPECT_EQ(ModeOf(lockFile), 0664u) << "before the score exists";
}

TEST_F(FileStoreTest, LeavesAnotherUsersTemporaries) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
    const pid_t gone = DeadPid();
    const auto theirs = dir / ("sav.dat.tmp-" + std::to_string(gone) + "-a1B2c3");
    Put(theirs, "1");
    ASSERT_EQ(::chown(theirs.c_str(), ::getpwnam("nobody")->pw_uid, 0), 0);
    FileStore(path.string()).Write("57\r\n");
    EXPECT_TRUE(fs::exists(theirs));
}

// The folder takes no new file but the file may be written: the save goes
// into the file itself, keeping its inode, owner and mode.
TEST_F(FileStoreTest, AReadOnlyFolderWithAWritableFileIsWrittenInPlace) {
    AsOrdinaryUser([&]() -> std::string {
        for (const std::string old : {"12\r\n", "12\r\nold second line\r\n", "12", "0099999\r\n"}) {
            fs::permissions(dir, fs::perms(0755));
            Put(path, old);
            fs::permissions(path, fs::perms(0620));
            fs::permissions(dir, fs::perms(0555));
            struct stat before {
            }, after{};
            ::stat(path.c_str(), &before);
            FileStore(path.string()).Write("100000\r\n");
            ::stat(path.c_str(), &after);
            if (Get(path) != "100000\r\n") return "wrote " + Get(path) + " over " + old;
            if (before.st_ino != after.st_ino || ModeOf(path) != 0620) return "the file was replaced";
        }
        return "";
    });
}

// In a sticky folder (like /tmp) only a file's owner may replace it; another
// user's file that anyone may write is written in place instead.
TEST_F(FileStoreTest, AnotherUsersWritableFileInAStickyFolderIsWrittenInPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
    const auto sticky = dir / "shared";
    fs::create_directory(sticky);
    fs::permissions(sticky, fs::perms(01777));
    const auto file = sticky / "sav.dat";
    Put(file, "12\r\n");
    fs::permissions(file, fs::perms(0666));  // root's, writable by all
    testsupport::AsOrdinaryUser([&]() -> std::string {
        for (const char* score : {"57\r\n", "100000\r\n"}) {
            std::string error = ErrorOf([&] { FileStore(file.string()).Write(score); });
            if (error != "(no error)") return error;
            if (Get(file) != score) return "holds " + Get(file);
        }
        return "";
    });
    struct stat st {};
    ::stat(file.c_str(), &st);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(Names(sticky), (std::vector<std::string>{"sav.dat", "sav.dat.lock"}));
}

// The folder's flush is what makes the rename last; a folder this user may
// write but not read cannot be opened to flush, and says so.
TEST_F(FileStoreTest, AFolderThatCannotBeOpenedToFlushIsAFailedWrite) {
    AsOrdinaryUser([&]() -> std::string {
        Put(path, "12\r\n");
        fs::permissions(dir, fs::perms(0300));
        const std::string error = ErrorOf([&] { FileStore(path.string()).Write("57\r\n"); });
        fs::permissions(dir, fs::perms(0700));
        if (error != "ストリームへの書き込みエラー") return "reported " + error;
        return "";
    });
}

// In place, a write cut after any byte puts the old bytes back. The zeros the
// reservation may add after them end the text, so the file still reads as the
// old score.
TEST_F(FileStoreTest, AnInPlaceWriteCutAnywhereLeavesTheOldContent) {
    AsOrdinaryUser([&]() -> std::string {
        const std::string next = "100000\r\n";
        for (const std::string old : {"99\r\n", "99", "12\r\nold second line\r\n"}) {
            for (long room = 0; room < long(next.size()); ++room) {
                fs::permissions(dir, fs::perms(0755));
                Put(path, old);
                fs::permissions(dir, fs::perms(0555));
                CutAfter<1>::room = room;
                const std::string error =
                    ErrorOf([&] { FileStore(path.string(), &CutAfter<1>::Write).Write(next); });
                if (error != "ストリームへの書き込みエラー") return "no write error: " + error;
                std::string now = Get(path);
                now = now.substr(0, now.find('\0'));
                if (now != old) return "cut after " + std::to_string(room) + " left " + now;
            }
        }
        return "";
    });
}

}  // namespace
