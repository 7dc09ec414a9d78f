// The score file on a Windows file system: what a save leaves behind, after a
// failure at every point, in a folder named in Japanese with a space; the
// lock copies of the game take turns by; which paths count as absolute.
#include <windows.h>

#include <gtest/gtest.h>

#include <io.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/storage/file_lock.h"
#include "platform/storage/file_store.h"
#include "platform/storage/save_location.h"
#include "platform/windows/win32_strings.h"
#include "runtime/exception.h"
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

// Removes a tree whatever the length of its paths (std::filesystem stops at
// the classic limit).
void RemoveTree(const std::wstring& path) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring child = path + L"\\" + name;
            ::SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(child);
            else
                ::DeleteFileW(child.c_str());
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    ::RemoveDirectoryW(path.c_str());
}

class FileStoreWin32Test : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("pikotama-store-" + std::to_string(::GetCurrentProcessId()));
        dir = root / plat::Widen("ゲーム フォルダ");
        RemoveTree(DevicePath(root));
        fs::create_directories(dir);
        path = dir / "sav.dat";
        name = plat::Narrow(path.wstring());
    }
    void TearDown() override { RemoveTree(DevicePath(root)); }
    static std::wstring DevicePath(const fs::path& p) { return L"\\\\?\\" + p.wstring(); }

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

// Windows refuses a read or write through any other handle on a range
// another handle has locked; Wine does not. This writer does as Windows
// would: where the bytes it is given lie in a locked range, it fails.
long RefusedWhereLocked(int fd, const void* data, unsigned long size) {
    const HANDLE h = HANDLE(::_get_osfhandle(fd));
    const std::int64_t at = ::_lseeki64(fd, 0, SEEK_CUR);
    OVERLAPPED range{};
    range.Offset = DWORD(at);
    range.OffsetHigh = DWORD(std::uint64_t(at) >> 32);
    if (!::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, DWORD(size), 0, &range)) {
        errno = EACCES;
        return -1;
    }
    ::UnlockFileEx(h, 0, DWORD(size), 0, &range);
    return ::_write(fd, data, unsigned(size));
}

// Where the file itself is locked, the store still reads and rewrites it
// through handles of its own while the lock is held: the lock covers none of
// its bytes. In place (a reader holds it open), inside a step, and alone.
TEST_F(FileStoreWin32Test, TheLockOnTheFileItselfLeavesItsBytesFree) {
    Put(path, "123456\r\n");
    fs::create_directory(dir / "sav.dat.lock");
    FileStore store(name, RefusedWhereLocked);
    std::ifstream reader(path, std::ios::binary);
    ASSERT_TRUE(reader.is_open());
    store.Exclusive([&] {
        EXPECT_EQ(ReadAll(store), "123456\r\n");
        store.Write("9\r\n");
    });
    EXPECT_EQ(Get(path), "9\r\n");
    store.Write("77\r\n");
    EXPECT_EQ(Get(path), "77\r\n");
}

// A start-up reads its files and makes none (no lock file), so one that then
// fails leaves the folder as it was.
TEST_F(FileStoreWin32Test, ReadingMakesNoFile) {
    FileStore none(name);
    EXPECT_EQ(ReadAll(none), "(nothing stored)");
    EXPECT_TRUE(Names(dir).empty());
    Put(path, "5\r\n");
    Put(dir / "settings.txt", "muted=1\n");
    FileStore score(name);
    plat::FileStoreInNewFolder settings(plat::Narrow((dir / "settings.txt").wstring()));
    EXPECT_EQ(ReadAll(score), "5\r\n");
    EXPECT_EQ(ReadAll(settings), "muted=1\n");
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"sav.dat", "settings.txt"}));
}

// A player's read-only sav.dat beside the game is their score: shown, and a
// save says it cannot write it; it is not left for an empty roaming one.
TEST_F(FileStoreWin32Test, AReadOnlyScoreBesideTheExecutableIsTheScore) {
    Put(path, "500\r\n");
    ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
    const std::string folder = plat::Narrow(dir.wstring());
    const std::string sav = plat::LocateGame(folder).savePath;
    EXPECT_EQ(sav, folder + "\\sav.dat");
    plat::FileStoreInNewFolder store(sav);
    EXPECT_EQ(ReadAll(store), "500\r\n");
    EXPECT_EQ(ErrorOf([&] { store.Write("9\r\n"); }), "ファイル " + name + " を作成できません");
}

// A game in a folder whose path is past the classic limit saves and reads
// like any other; and where the temporary's longer name is more than the
// system takes (here a name of 250 characters), the file is written in place.
TEST_F(FileStoreWin32Test, LongPathsAndNamesSave) {
    // The test's own calls take the device path: std::filesystem does not.
    const std::wstring top = DevicePath(dir / std::wstring(130, L'a'));
    const std::wstring deep = top + L"\\" + std::wstring(120, L'b') + L"\u30d4";
    ASSERT_GT(deep.size(), 250u + 4);
    ASSERT_TRUE(::CreateDirectoryW(top.c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryW(deep.c_str(), nullptr));
    plat::FileStoreInNewFolder store(plat::Narrow(deep.substr(4) + L"\\sav.dat"));  // as the game names it
    store.Write("31\r\n");
    store.Write("32\r\n");
    EXPECT_EQ(ReadAll(store), "32\r\n");
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW((deep + L"\\*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    do
        if (found.cFileName[0] != L'.') names.push_back(plat::Narrow(found.cFileName));
    while (::FindNextFileW(search, &found));
    ::FindClose(search);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"sav.dat", "sav.dat.lock"}));

    const fs::path wide = dir / std::string(250, 'c');
    Put(wide, "1\r\n");
    FileStore named(plat::Narrow(wide.wstring()));
    named.Write("2\r\n");
    EXPECT_EQ(Get(wide), "2\r\n");
}

TEST(SystemPathTest, LongAbsolutePathsBecomeDevicePaths) {
    const std::string tail = "\\" + std::string(250, 'x');
    const struct {
        std::string path;
        std::wstring want;
    } cases[] = {
        {"C:\\g\\sav.dat", L"C:\\g\\sav.dat"},  // short: as it is
        {"C:\\g" + tail, L"\\\\?\\C:\\g" + plat::Widen(tail)},
        {"c:/g/h" + tail, L"\\\\?\\c:\\g\\h" + plat::Widen(tail)},
        {"\\\\server\\share" + tail, L"\\\\?\\UNC\\server\\share" + plat::Widen(tail)},
        {"\\\\?\\C:\\g" + tail, plat::Widen("\\\\?\\C:\\g" + tail)},  // a device path already
        {"C:\\g\\..\\h" + tail, plat::Widen("C:\\g\\..\\h" + tail)},  // left to the system
        {"C:\\g\\.\\h" + tail, plat::Widen("C:\\g\\.\\h" + tail)},
        {"C:\\g\\..h" + tail, L"\\\\?\\C:\\g\\..h" + plat::Widen(tail)},
        {"relative" + tail, plat::Widen("relative" + tail)},
    };
    for (const auto& c : cases) EXPECT_EQ(plat::SystemPath(c.path), c.want) << c.path;
}

// A child process (lock_holder/lock_holder.cpp, built beside this test)
// holds the lock; it ends when its input closes, or is killed. The order is
// decided by the pipes, never by time.
TEST_F(FileStoreWin32Test, OneLockHolderAtATimeBetweenProcesses) {
    wchar_t self[MAX_PATH];
    ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    const std::wstring exe = (fs::path(self).parent_path() / L"pikotama-lock-holder.exe").wstring();
    ASSERT_TRUE(fs::exists(exe)) << plat::Narrow(exe);
    for (bool killed : {false, true}) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE saidRead, saidWrite, inRead, inWrite;
        ASSERT_TRUE(::CreatePipe(&saidRead, &saidWrite, &inherit, 0));
        ASSERT_TRUE(::CreatePipe(&inRead, &inWrite, &inherit, 0));
        ::SetHandleInformation(saidRead, HANDLE_FLAG_INHERIT, 0);
        ::SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
        ::SetEnvironmentVariableW(L"PIKOTAMA_HOLD_LOCK", plat::Widen(name).c_str());
        ::SetEnvironmentVariableW(L"PIKOTAMA_HOLD_SAID", std::to_wstring(std::uintptr_t(saidWrite)).c_str());
        std::wstring command = L"\"" + exe + L"\"";
        STARTUPINFOW start{};
        start.cb = sizeof start;
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = inRead;
        const HANDLE nul =
            ::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
        start.hStdOutput = start.hStdError = nul;
        PROCESS_INFORMATION child{};
        const BOOL started = ::CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                              nullptr, &start, &child);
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
