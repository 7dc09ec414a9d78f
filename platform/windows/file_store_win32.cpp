// The save store on a Windows file system (file_store.h), by the Windows
// calls for each guarantee: the bytes go to a temporary beside the file,
// flushed (_commit, which is FlushFileBuffers), then moved over it with
// MoveFileExW and MOVEFILE_WRITE_THROUGH, which returns only once the rename
// itself is on disk. A file marked read-only, or that this process may not
// open for writing, is not replaced; its hidden and system marks carry over
// to the new file. Where the folder refuses new files but the file itself may
// be written, it is overwritten in place by the same steps as on Linux.
// Copies of the game take turns by FileLock (LockFileEx on "<file>.lock"):
// every write, and every Exclusive step, holds it. A temporary is removed by
// a later sweep, under that lock, only when the process its name gives has
// ended and nobody holds it open. Reading makes nothing: the lock file is
// made by the first save, or by a start-up that finds a temporary to sweep.
//
// Every name crosses the API in UTF-16, as a device path where it is long
// (SystemPath). Descriptors are the C library's, so
// the write and sync seams keep their meaning: _write's and _commit's.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/storage/file_store.h"
#include "platform/storage/file_store_parts.h"
#include "platform/windows/win32_strings.h"
#include "runtime/exception.h"

namespace plat {

namespace {

long CrtWrite(int fd, const void* data, unsigned long size) { return long(::_write(fd, data, unsigned(size))); }
int CrtSync(int fd) { return ::_commit(fd); }

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::_close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool Close() { return ::_close(std::exchange(fd_, -1)) == 0; }

private:
    int fd_;
};

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

std::string BaseOf(const std::string& path) { return path.substr(path.find_last_of("\\/") + 1); }

// Windows compares names without case.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ::_strnicmp(a.data(), b.data(), a.size()) == 0;
}

// A path that names a file: one that is no folder, or nothing yet. Only
// beside such a name are lock files made and temporaries looked for.
bool NamesAFile(const std::string& target) {
    const std::string base = BaseOf(target);
    if (base.empty() || base == "." || base == "..") return false;
    const DWORD attributes = ::GetFileAttributesW(WideName(target).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND;
}

bool ProcessRuns(DWORD pid) {
    const HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    // Not there at all, or there and not ours to ask about: only the first is gone.
    if (!process) return ::GetLastError() != ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    const bool runs = !::GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
    ::CloseHandle(process);
    return runs;
}

// Starts a search for what may be temporaries beside `target`.
HANDLE FindTemporaries(const std::string& target, WIN32_FIND_DATAW& found) {
    return ::FindFirstFileW(
        SystemPath(FolderOf(target) + "\\" + BaseOf(target) + store::kTemporaryInfix + "*").c_str(), &found);
}

bool AnyTemporaries(const std::string& target) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindTemporaries(target, found);
    if (search == INVALID_HANDLE_VALUE) return false;
    ::FindClose(search);
    return true;
}

// Creates "<target>.tmp-<pid>-XXXXXX"; `name` receives its path. Returns -1
// with errno set.
int CreateTemporary(const std::string& target, std::string& name) {
    const std::string stem = target + store::kTemporaryInfix + std::to_string(::GetCurrentProcessId()) + "-";
    LARGE_INTEGER now{};
    ::QueryPerformanceCounter(&now);
    std::uint64_t x = std::uint64_t(now.QuadPart) ^ std::uint64_t(::GetTickCount64()) << 30;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = store::NextTemporaryName(stem, x);
        const int fd = ::_wopen(SystemPath(name).c_str(),
                                _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Whether this process may open the file for writing (its rights, a lock,
// a sharing mode): the counterpart of access(W_OK).
bool MayWrite(const std::wstring& path) {
    const HANDLE h =
        ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(h);
    return true;
}

using store::CreateError;
using store::WriteAll;
using store::WriteError;

}  // namespace

FileStore::FileStore(std::string path, WriteFn write, SyncFn sync)
    : path_(std::move(path)), write_(write ? write : CrtWrite), sync_(sync ? sync : CrtSync) {}

bool FileStore::Read(const std::function<bool(std::string_view)>& sink) {
    if (!swept_) {
        swept_ = true;
        if (NamesAFile(path_) && AnyTemporaries(path_)) Exclusive([&] { Sweep(path_); });
    }
    const auto cannotOpen = [&] { return store::ReadError(path_); };
    const WideName wide(path_);  // game-over frames read it each time: no allocation
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
        throw cannotOpen();
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) throw cannotOpen();
    const Fd file(::_wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT));
    if (file.get() < 0 && errno == ENOENT) return false;
    // Only a file on a disk: a device name in its place could block.
    if (file.get() < 0 || ::GetFileType(HANDLE(::_get_osfhandle(file.get()))) != FILE_TYPE_DISK)
        throw cannotOpen();
    char buf[4096];
    for (;;) {
        const int n = ::_read(file.get(), buf, sizeof buf);
        if (n < 0) throw cannotOpen();
        if (n == 0 || !sink(std::string_view(buf, std::size_t(n)))) return true;
    }
}

std::string FileStore::LockTarget() const { return NamesAFile(path_) ? path_ : std::string(); }

void FileStore::WriteLocked(std::string_view bytes) {
    const std::string& target = path_;
    Sweep(target);
    const std::wstring wide = SystemPath(target);

    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!exists && ::GetLastError() != ERROR_FILE_NOT_FOUND) throw CreateError(path_);
    if (exists && ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) || !MayWrite(wide)))
        throw CreateError(path_);

    std::string temp;
    Fd fd(CreateTemporary(target, temp));
    if (fd.get() < 0) {
        // EACCES: the folder takes no new file; ENOENT: the temporary's
        // longer name is more than the system takes.
        if (exists && (errno == EACCES || errno == ENOENT)) return WriteInPlace(target, bytes);
        throw CreateError(path_);
    }
    const std::wstring wideTemp = SystemPath(temp);
    std::size_t done = 0;
    // The data must be on disk before the move makes it the file.
    bool ok = WriteAll(write_, fd.get(), bytes, done) && sync_(fd.get()) == 0;
    ok = fd.Close() && ok;
    if (!ok) {
        ::DeleteFileW(wideTemp.c_str());
        throw WriteError();
    }
    if (exists)
        ::SetFileAttributesW(wideTemp.c_str(), attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    if (!::MoveFileExW(wideTemp.c_str(), wide.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = ::GetLastError();
        ::DeleteFileW(wideTemp.c_str());
        // Another program holding the file open without sharing its deletion
        // (a reader, a virus scanner) stops the move, not a write.
        if (exists && (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION))
            return WriteInPlace(target, bytes);
        throw CreateError(path_);
    }
}

void FileStore::WriteInPlace(const std::string& target, std::string_view bytes) {
    const Fd fd(::_wopen(SystemPath(target).c_str(), _O_RDWR | _O_BINARY | _O_NOINHERIT));
    if (fd.get() < 0 || ::GetFileType(HANDLE(::_get_osfhandle(fd.get()))) != FILE_TYPE_DISK)
        throw CreateError(path_);
    const std::int64_t size = ::_filelengthi64(fd.get());
    if (size < 0) throw CreateError(path_);
    // What the new bytes will cover, to put back if writing them fails; past
    // the old end it is the zero bytes the reservation adds.
    std::string old(bytes.size(), '\0');
    for (std::size_t got = 0; got < old.size();) {
        const int n = ::_read(fd.get(), old.data() + got, unsigned(old.size() - got));
        if (n < 0) throw CreateError(path_);
        if (n == 0) break;
        got += std::size_t(n);
    }
    // The room first, flushed: extending a file fills it with zero bytes.
    if (size < std::int64_t(bytes.size()) &&
        (::_chsize_s(fd.get(), std::int64_t(bytes.size())) != 0 || sync_(fd.get()) != 0))
        throw WriteError();

    std::size_t done = 0;
    if (::_lseeki64(fd.get(), 0, SEEK_SET) != 0) throw WriteError();
    if (!WriteAll(write_, fd.get(), bytes, done)) {
        if (::_lseeki64(fd.get(), 0, SEEK_SET) == 0) {
            std::size_t back = 0;
            WriteAll(CrtWrite, fd.get(), std::string_view(old).substr(0, done), back);
        }
        ::_commit(fd.get());
        throw WriteError();
    }
    // The new bytes are on disk before the old tail goes.
    if (sync_(fd.get()) != 0) throw WriteError();
    if (size > std::int64_t(bytes.size()) &&
        (::_chsize_s(fd.get(), std::int64_t(bytes.size())) != 0 || sync_(fd.get()) != 0))
        throw WriteError();
}

void FileStore::Sweep(const std::string& target) {
    if (!NamesAFile(target)) return;
    const std::string folder = FolderOf(target);
    const std::string base = BaseOf(target);
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindTemporaries(target, found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = Narrow(found.cFileName);
        const std::uint64_t pid = store::TemporaryOwner(name, base, SameName);
        // Files only, never a folder or a link someone put there.
        if (pid == 0 || (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            continue;
        // A process that still runs may be about to move it.
        if (pid > 0xFFFFFFFFu || ProcessRuns(DWORD(pid))) continue;
        ::DeleteFileW(SystemPath(folder + "\\" + name).c_str());
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

}  // namespace plat
