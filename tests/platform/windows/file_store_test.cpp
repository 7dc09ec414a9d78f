// The score file on a Windows file system: what a save leaves behind, after a
// failure at every point, in a folder named in Japanese with a space; the
// lock copies of the game take turns by; which paths count as absolute.
#include <windows.h>

#include <gtest/gtest.h>

#include <io.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "runtime/exception.h"
#include "platform/storage/file_lock.h"
#include "platform/storage/file_store.h"
#include "platform/storage/save_location.h"
#include "platform/windows/win32_strings.h"
#include "tests/support/store_helpers.h"

namespace {

namespace fs = std::filesystem;
using plat::FileStore;

using store_test::ErrorOf;
using store_test::Get;
using store_test::Names;
using store_test::Put;
using store_test::ReadAll;

// A writer that lets `room` bytes through, then fails like a full disk.
struct CutAfter {
    static inline long room = 0;
    static long Write(int fd, const void* data, unsigned long size) {
        if (room <= 0) {
            errno = ENOSPC;
            return -1;
        }
        const int n = ::_write(fd, data, unsigned(std::min(size, static_cast<unsigned long>(room))));
        if (n > 0) room -= n;
        return n;
    }
};

int FailingSync(int) {
    errno = EIO;
    return -1;
}

class FileStoreWin32Test : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("pikotama-store-" + std::to_string(::GetCurrentProcessId()));
        dir = root / plat::Widen("ゲーム フォルダ");
        fs::remove_all(root);
        fs::create_directories(dir);
        path = dir / "sav.dat";
        name = plat::Narrow(path.wstring());
    }
    void TearDown() override {
        ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove_all(root);
    }

    fs::path root, dir, path;
    std::string name;  // the file's UTF-8 name, as the game holds it
};

TEST_F(FileStoreWin32Test, ReplacesTheWholeFileAndLeavesNothingBeside) {
    FileStore store(name);
    EXPECT_EQ(ReadAll(store), "(nothing stored)");
    store.Write("57\r\n");
    EXPECT_EQ(ReadAll(store), "57\r\n");
    Put(path, "123456789\r\n");
    store.Write("8\r\n");
    EXPECT_EQ(Get(path), "8\r\n");
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"sav.dat", "sav.dat.lock"})) << "the lock file stays";
}

TEST_F(FileStoreWin32Test, AWriteCutAnywhereOrNotFlushedLeavesTheOldFile) {
    for (long room = 0; room < 4; ++room) {
        SCOPED_TRACE(room);
        Put(path, "7\r\n");
        CutAfter::room = room;
        FileStore store(name, CutAfter::Write);
        EXPECT_EQ(ErrorOf([&] { store.Write("1234\r\n"); }), "ストリームへの書き込みエラー");
        EXPECT_EQ(Get(path), "7\r\n");
        EXPECT_EQ(Names(dir), (std::vector<std::string>{"sav.dat", "sav.dat.lock"}));
    }
    FileStore unflushed(name, nullptr, FailingSync);
    EXPECT_EQ(ErrorOf([&] { unflushed.Write("1234\r\n"); }), "ストリームへの書き込みエラー");
    EXPECT_EQ(Get(path), "7\r\n");
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"sav.dat", "sav.dat.lock"}));
}

TEST_F(FileStoreWin32Test, AReadOnlyFileIsNotReplacedAndHiddenStaysHidden) {
    Put(path, "7\r\n");
    ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    FileStore store(name);
    EXPECT_EQ(ErrorOf([&] { store.Write("9\r\n"); }), "ファイル " + name + " を作成できません");
    EXPECT_EQ(Get(path), "7\r\n");

    ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN));
    store.Write("9\r\n");
    EXPECT_EQ(Get(path), "9\r\n");
    EXPECT_TRUE(::GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_HIDDEN);
}

// A reader that holds the file open without sharing its deletion stops the
// move; the file may still be written, so the score goes in place.
TEST_F(FileStoreWin32Test, AFileHeldOpenByAReaderIsWrittenInPlace) {
    Put(path, "123\r\n");
    FileStore store(name);
    {
        std::ifstream reader(path, std::ios::binary);
        ASSERT_TRUE(reader.is_open());
        store.Write("9\r\n");
    }
    EXPECT_EQ(Get(path), "9\r\n");
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"sav.dat", "sav.dat.lock"}));
}

TEST_F(FileStoreWin32Test, AFolderInItsPlaceIsTheReadError) {
    fs::create_directory(path);
    FileStore store(name);
    EXPECT_EQ(ErrorOf([&] { ReadAll(store); }), "ファイル " + name + " は開けません");
    EXPECT_EQ(ErrorOf([&] { store.Write("9\r\n"); }), "ファイル " + name + " を作成できません");
}

TEST_F(FileStoreWin32Test, RemovesStaleTemporariesOfEndedProcessesAndNothingElse) {
    // Process ids are multiples of 4 far below this one.
    const std::string gone = "4294967292", alive = std::to_string(::GetCurrentProcessId());
    const std::vector<std::string> kept = {"sav.dat.tmp-" + alive + "-abc123", "sav.dat.tmp-" + gone + "-abc12",
                                           "sav.dat.tmp-" + gone + "-abc12!", "sav.dat.tmp-0" + gone + "-abc123",
                                           "other.tmp-" + gone + "-abc123"};
    for (const auto& n : kept) Put(dir / n, "x");
    Put(dir / ("sav.dat.tmp-" + gone + "-abc123"), "x");
    Put(dir / ("SAV.DAT.tmp-" + gone + "-XYZ789"), "x");
    fs::create_directory(dir / ("sav.dat.tmp-" + gone + "-dir000"));

    FileStore store(name);
    ReadAll(store);  // the first read sweeps
    std::vector<std::string> want = kept;
    want.push_back("sav.dat.tmp-" + gone + "-dir000");
    want.push_back("sav.dat.lock");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(Names(dir), want);
}

TEST(SaveLocationWin32Test, BesideTheExecutableWhereItFitsElseInTheRoamingFolder) {
    const auto beside = plat::LocateGameWin32("C:\\Games\\ピコタマ", "C:\\Users\\a\\AppData\\Roaming", true);
    EXPECT_EQ(beside.gameDir, "C:\\Games\\ピコタマ");
    EXPECT_EQ(beside.savePath, "C:\\Games\\ピコタマ\\sav.dat");
    const auto installed =
        plat::LocateGameWin32("C:\\Program Files\\pikotama", "C:\\Users\\a\\AppData\\Roaming", false);
    EXPECT_EQ(installed.gameDir, "C:\\Program Files\\pikotama");
    EXPECT_EQ(installed.savePath, "C:\\Users\\a\\AppData\\Roaming\\pikotama\\sav.dat");
    // No roaming folder to be had: beside the executable, where the failed save says why.
    EXPECT_EQ(plat::LocateGameWin32("C:\\pf", "", false).savePath, "C:\\pf\\sav.dat");
}

TEST_F(FileStoreWin32Test, AWritableFolderKeepsTheScoreBesideTheExecutable) {
    const std::string folder = plat::Narrow(dir.wstring());
    EXPECT_EQ(plat::LocateGame(folder).savePath, folder + "\\sav.dat");
    // The trial leaves nothing behind.
    EXPECT_TRUE(Names(dir).empty());
}

TEST_F(FileStoreWin32Test, ThePlayersFolderIsMadeOnTheFirstSaveOnly) {
    const fs::path sav = dir / "AppData" / plat::Widen("ピコタマ") / "sav.dat";
    plat::FileStoreInNewFolder store(plat::Narrow(sav.wstring()));
    std::string all;
    EXPECT_FALSE(store.Read([&](std::string_view b) { return all.append(b), true; }));
    EXPECT_FALSE(fs::exists(dir / "AppData"));
    store.Write("12\r\n");
    EXPECT_EQ(Get(sav), "12\r\n");
}

bool Free(const std::string& file) { return plat::FileLock(file, plat::FileLock::Wait::No).Held(); }

TEST_F(FileStoreWin32Test, OneLockHolderAtATimeInOneProcess) {
    {
        const plat::FileLock first(name);
        EXPECT_TRUE(first.Held());
        EXPECT_FALSE(Free(name));
        EXPECT_FALSE(fs::exists(path)) << "the locked file is not made";
    }
    EXPECT_TRUE(Free(name));
    // A store's step holds it, and a write inside the step takes it again
    // without waiting for itself.
    FileStore store(name);
    store.Exclusive([&] {
        EXPECT_FALSE(Free(name));
        store.Write("5\r\n");
    });
    EXPECT_TRUE(Free(name));
    EXPECT_EQ(Get(path), "5\r\n");
}

// Where no lock file can be made (a folder in its place), the file itself is
// locked.
TEST_F(FileStoreWin32Test, WithoutALockFileTheFileItselfIsLocked) {
    Put(path, "7\r\n");
    fs::create_directory(dir / "sav.dat.lock");
    {
        const plat::FileLock held(name);
        EXPECT_TRUE(held.Held());
        EXPECT_FALSE(Free(name));
    }
}

// Run as a child by OneLockHolderAtATimeBetweenProcesses: takes the lock,
// says so on the handle it was given, and holds it until its input ends.
TEST(LockHolder, HoldsTheLockUntilItsInputEnds) {
    // The environment's wide form: the narrow one is in the ANSI code page.
    const wchar_t* file = ::_wgetenv(L"PIKOTAMA_HOLD_LOCK");
    const wchar_t* said = ::_wgetenv(L"PIKOTAMA_HOLD_SAID");
    if (!file || !said) GTEST_SKIP() << "only as a child";
    const plat::FileLock lock(plat::Narrow(file));
    const char c = lock.Held() ? 'y' : 'n';
    DWORD n = 0;
    ::WriteFile(HANDLE(std::uintptr_t(std::wcstoull(said, nullptr, 10))), &c, 1, &n, nullptr);
    char buf = 0;
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &buf, 1, &n, nullptr) && n > 0) {}
}

// A child process holds the lock; it ends when its input closes, or is
// killed. The order is decided by the pipes, never by time.
TEST_F(FileStoreWin32Test, OneLockHolderAtATimeBetweenProcesses) {
    wchar_t exe[MAX_PATH];
    ASSERT_GT(::GetModuleFileNameW(nullptr, exe, MAX_PATH), 0u);
    for (bool killed : {false, true}) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE saidRead, saidWrite, inRead, inWrite;
        ASSERT_TRUE(::CreatePipe(&saidRead, &saidWrite, &inherit, 0));
        ASSERT_TRUE(::CreatePipe(&inRead, &inWrite, &inherit, 0));
        ::SetHandleInformation(saidRead, HANDLE_FLAG_INHERIT, 0);
        ::SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
        ::SetEnvironmentVariableW(L"PIKOTAMA_HOLD_LOCK", plat::Widen(name).c_str());
        ::SetEnvironmentVariableW(L"PIKOTAMA_HOLD_SAID", std::to_wstring(std::uintptr_t(saidWrite)).c_str());
        std::wstring command = L"\"" + std::wstring(exe) + L"\" --gtest_filter=LockHolder.*";
        STARTUPINFOW start{};
        start.cb = sizeof start;
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = inRead;
        const HANDLE nul =
            ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
        start.hStdOutput = start.hStdError = nul;  // gtest's own report
        PROCESS_INFORMATION child{};
        const BOOL started =
            ::CreateProcessW(exe, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &child);
        ::SetEnvironmentVariableW(L"PIKOTAMA_HOLD_LOCK", nullptr);
        ::SetEnvironmentVariableW(L"PIKOTAMA_HOLD_SAID", nullptr);
        ::CloseHandle(nul);
        ::CloseHandle(saidWrite);
        ::CloseHandle(inRead);
        ASSERT_TRUE(started);
        char c = 0;
        DWORD n = 0;
        EXPECT_TRUE(::ReadFile(saidRead, &c, 1, &n, nullptr) && n == 1 && c == 'y') << "the child holds the lock";
        EXPECT_FALSE(Free(name)) << "while the child holds it";
        if (killed) ::TerminateProcess(child.hProcess, 9);
        ::CloseHandle(inWrite);
        ::WaitForSingleObject(child.hProcess, INFINITE);
        ::CloseHandle(child.hProcess);
        ::CloseHandle(child.hThread);
        ::CloseHandle(saidRead);
        EXPECT_TRUE(Free(name)) << (killed ? "after the child was killed" : "after the child ended");
    }
}

TEST(SaveLocationWin32Test, AbsolutePathsAreTheSystemsOwn) {
    const struct {
        const char* path;
        bool absolute;
    } cases[] = {
        {"C:\\Users\\a\\sav.dat", true},
        {"c:/games/sav.dat", true},
        {"\\\\server\\share\\sav.dat", true},
        {"\\\\?\\C:\\g\\sav.dat", true},
        {"C:sav.dat", false},
        {"\\sav.dat", false},
        {"sav.dat", false},
        {"pikotama\\sav.dat", false},
        {"$HOME/.local/share", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(plat::IsAbsolutePath(c.path), c.absolute) << c.path;
}

TEST_F(FileStoreWin32Test, ARelativePathHoldsNoScoreAndADevicePathDoes) {
    plat::FileStoreInNewFolder relative("pikotama\\sav.dat");
    EXPECT_EQ(ReadAll(relative), "(nothing stored)");
    EXPECT_EQ(ErrorOf([&] { relative.Write("1\r\n"); }), "ファイル pikotama\\sav.dat を作成できません");
    plat::FileStoreInNewFolder device("\\\\?\\" + plat::Narrow((dir / "new" / "sav.dat").wstring()));
    device.Write("3\r\n");
    EXPECT_EQ(Get(dir / "new" / "sav.dat"), "3\r\n");
}

}  // namespace
