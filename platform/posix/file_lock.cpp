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
// enough for flock.
int OpenRegular(const std::string& path, int create) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 ? !S_ISREG(st.st_mode) : create == 0) return -1;
    int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | create, 0666);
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

}  // namespace

FileLock::FileLock(const std::string& file, Wait wait) {
    fd_ = OpenRegular(LockFileOf(file), O_CREAT);
    if (fd_ < 0) fd_ = OpenRegular(file, 0);
    if (fd_ < 0) return;
    int r;
    do r = ::flock(fd_, LOCK_EX | (wait == Wait::No ? LOCK_NB : 0));
    while (r != 0 && errno == EINTR);
    held_ = r == 0;
}

FileLock::~FileLock() {
    // Closing lets the lock go.
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace plat
