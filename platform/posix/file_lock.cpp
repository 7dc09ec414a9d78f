#include "platform/storage/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace plat {

namespace {

// Opens `path` to lock it when it is a regular file, without following a
// link and without opening anything else (opening a device may act on it).
// A file this process may not read may still be written, and either is
// enough for flock. `mode`: what a file made here gets (less the umask).
int OpenRegular(const std::string& path, int create, mode_t mode = 0) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 ? !S_ISREG(st.st_mode) : create == 0) return -1;
    int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | create, mode);
    if (fd < 0 && (errno == EACCES || errno == EPERM))
        fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && (errno == EACCES || errno == EPERM))
        fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

// The lock file of `file`, opened; its permission bits are the file's, less
// write for others, the umask aside as for the file itself. One this user
// made before with others (an older version made them 0666 less the umask)
// is given the file's.
int OpenLockFile(const std::string& file) {
    struct stat score {};
    const bool scoreExists = ::stat(file.c_str(), &score) == 0 && S_ISREG(score.st_mode);
    const mode_t mode = scoreExists ? score.st_mode & 0664 : 0664;
    const int fd = OpenRegular(FileLock::LockFileOf(file), O_CREAT, mode);
    struct stat st {};
    if (fd >= 0 && scoreExists && ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() &&
        (st.st_mode & 07777) != mode)
        ::fchmod(fd, mode);
    return fd;
}

}  // namespace

FileLock::FileLock(const std::string& file, std::chrono::milliseconds patience) {
    fd_ = OpenLockFile(file);
    if (fd_ < 0) fd_ = OpenRegular(file, 0);
    if (fd_ < 0) return;
    TryFor(patience, [&] {
        int r;
        do r = ::flock(fd_, LOCK_EX | LOCK_NB);
        while (r != 0 && errno == EINTR);
        held_ = r == 0;
        busy_ = r != 0 && errno == EWOULDBLOCK;
        return !busy_;  // held, or a file system without locks: no use waiting
    });
}

FileLock::~FileLock() {
    // Closing lets the lock go.
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace plat
