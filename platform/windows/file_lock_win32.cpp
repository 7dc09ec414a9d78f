// FileLock (file_lock.h) by the Windows calls: LockFileEx on one byte far
// past the end of any real file (kLockedByte). Windows refuses reads and
// writes through every other handle on a locked range, also this process's
// own: where the file itself is locked (no lock file could be made), the
// store reads and rewrites it through other handles while the lock is held,
// so the lock must cover none of its bytes. Like flock it belongs to the open handle, so two stores of one
// process exclude each other too, and the system lets it go when the handle
// closes, also when the process is killed. The handle is kept as a C library
// descriptor (_open_osfhandle), the type the class holds on every system.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdint>

#include "platform/storage/file_lock.h"
#include "platform/windows/win32_strings.h"

namespace plat {

namespace {

// Locking past the end of a file is allowed and reserves nothing on disk.
// Every copy of the game locks this byte, in the lock file and in the file.
constexpr std::uint64_t kLockedByte = std::uint64_t(1) << 62;

// Opens `path` to lock it when it is a file on a disk: never a folder (which
// CreateFileW refuses without backup semantics) or a device. Any access
// right is enough for LockFileEx, so a read-only file is opened to read.
HANDLE OpenRegular(const std::string& path, DWORD disposition) {
    const WideName name(path);
    constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE h = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, kShare, nullptr, disposition,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED)
        h = ::CreateFileW(name.c_str(), GENERIC_READ, kShare, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
    if (h != INVALID_HANDLE_VALUE && ::GetFileType(h) != FILE_TYPE_DISK) {
        ::CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
    }
    return h;
}

}  // namespace

FileLock::FileLock(const std::string& file, std::chrono::milliseconds patience) {
    HANDLE h = OpenRegular(LockFileOf(file), OPEN_ALWAYS);
    if (h == INVALID_HANDLE_VALUE) h = OpenRegular(file, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) return;
    fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY);
    if (fd_ < 0) {
        ::CloseHandle(h);
        return;
    }
    TryFor(patience, [&] {
        OVERLAPPED at{};
        at.Offset = DWORD(kLockedByte);
        at.OffsetHigh = DWORD(kLockedByte >> 32);
        held_ = ::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
        busy_ = !held_ && ::GetLastError() == ERROR_LOCK_VIOLATION;
        return !busy_;
    });
}

FileLock::~FileLock() {
    // Closing lets the lock go.
    if (fd_ >= 0) ::_close(fd_);
}

}  // namespace plat
