#include "platform/storage/file_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <memory>
#include <utility>

#include "platform/storage/file_store_parts.h"
#include "runtime/exception.h"

namespace plat {

namespace {

long PosixWrite(int fd, const void* data, unsigned long size) { return long(::write(fd, data, size)); }
int PosixSync(int fd) { return ::fsync(fd); }

// A descriptor closed on every way out; Close() reports what close(2) said.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool Close() { return ::close(std::exchange(fd_, -1)) == 0; }
    void Reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

std::string BaseOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// Where a chain of symbolic links ends (the path itself when it is no link);
// empty for a loop. The end need not exist yet.
std::string Resolve(std::string path) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        char buf[4096];
        const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
        if (n <= 0 || std::size_t(n) == sizeof buf) return {};
        std::string next(buf, std::size_t(n));
        path = next[0] == '/' ? next : FolderOf(path) + "/" + next;
    }
    return {};
}

// A path that names a file: a regular one, or nothing yet. Only beside such
// a name are lock files made and temporaries looked for; a link that ends in
// a folder ("dir/") or a device names none.
bool NamesAFile(const std::string& target) {
    const std::string base = BaseOf(target);
    if (base.empty() || base == "." || base == "..") return false;
    struct stat st {};
    return ::lstat(target.c_str(), &st) == 0 ? S_ISREG(st.st_mode) : errno == ENOENT;
}

// "<base>.tmp-<pid>-XXXXXX", as CreateTemporary names them.
bool IsTemporaryOf(std::string_view name, const std::string& base) {
    const std::uint64_t pid =
        store::TemporaryOwner(name, base, [](std::string_view a, std::string_view b) { return a == b; });
    return pid != 0 && pid <= 0x7FFFFFFF;
}

// Creates "<target>.tmp-<pid>-XXXXXX" with 0666 (the umask applies, as to
// any new file); `name` receives its path. Returns -1 with errno set.
int CreateTemporary(const std::string& target, std::string& name) {
    const std::string stem = target + store::kTemporaryInfix + std::to_string(::getpid()) + "-";
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t x = std::uint64_t(now.tv_nsec) ^ std::uint64_t(now.tv_sec) << 30;
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = store::NextTemporaryName(stem, x);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// A write past a file-size limit (ulimit -f) raises SIGXFSZ, which ends the
// process by default. Ignored, the write fails with EFBIG instead and takes
// the way of any failed write: the old file stays and the temporary goes. A
// handler the program set itself is left alone.
void IgnoreFileSizeSignal() {
    static const bool once = [] {
        struct sigaction now {};
        if (::sigaction(SIGXFSZ, nullptr, &now) == 0 && now.sa_handler == SIG_DFL && !(now.sa_flags & SA_SIGINFO))
            ::signal(SIGXFSZ, SIG_IGN);
        return true;
    }();
    (void)once;
}

using store::CreateError;
using store::WriteAll;
using store::WriteError;

}  // namespace

FileStore::FileStore(std::string path, WriteFn write, SyncFn sync)
    : path_(std::move(path)), write_(write ? write : PosixWrite), sync_(sync ? sync : PosixSync) {}

bool FileStore::Read(const std::function<bool(std::string_view)>& sink) {
    if (!swept_) {
        swept_ = true;
        Exclusive([&] {
            if (const std::string target = Resolve(path_); !target.empty()) Sweep(target);
        });
    }
    const auto cannotOpen = [&] { return store::ReadError(path_); };
    // Look before opening: a pipe would block the open, and opening a device
    // may act on it (a serial port raises its control lines).
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) {
        if (errno == ENOENT) return false;
        throw cannotOpen();
    }
    if (!S_ISREG(st.st_mode)) throw cannotOpen();
    // Still not blocking, should it have been swapped since.
    const Fd file(::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0 && errno == ENOENT) return false;
    if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) throw cannotOpen();
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(file.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw cannotOpen();
        if (n == 0 || !sink(std::string_view(buf, std::size_t(n)))) return true;
    }
}

std::string FileStore::LockTarget() const {
    const std::string target = Resolve(path_);
    return !target.empty() && NamesAFile(target) ? target : std::string();
}

void FileStore::WriteLocked(std::string_view bytes) {
    IgnoreFileSizeSignal();
    const std::string target = Resolve(path_);
    if (target.empty()) throw CreateError(path_);
    Sweep(target);

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) throw CreateError(path_);
    // A file its owner may not write, or that this process could not open for
    // writing, is not replaced either.
    if (exists && (!S_ISREG(old.st_mode) || !(old.st_mode & S_IWUSR) ||
                   ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0))
        throw CreateError(path_);

    std::string temp;
    Fd fd(CreateTemporary(target, temp));
    if (fd.get() < 0) {
        if (exists && (errno == EACCES || errno == EPERM)) return WriteInPlace(target, bytes);
        throw CreateError(path_);
    }
    // Held until the rename, through a second descriptor of the same open
    // file, so that closing the first still reports what close(2) says: a
    // sweep that finds the temporary locked leaves it to its writer.
    const Fd held(::dup(fd.get()));
    if (held.get() >= 0) ::flock(held.get(), LOCK_EX | LOCK_NB);
    if (exists) {
        // Owner first: changing it may clear the set-id bits the mode restores.
        if (::fchown(fd.get(), old.st_uid, old.st_gid) != 0 && ::fchown(fd.get(), uid_t(-1), old.st_gid) != 0) {
            // Not the owner and not in its group: the file becomes ours.
        }
        ::fchmod(fd.get(), old.st_mode & 07777);
    }
    std::size_t done = 0;
    // The data must be on disk before the rename makes it the file.
    bool ok = WriteAll(write_, fd.get(), bytes, done) && sync_(fd.get()) == 0;
    ok = fd.Close() && ok;
    if (!ok) {
        ::unlink(temp.c_str());
        throw WriteError();
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        // A sticky folder lets only the file's owner replace it, but the file
        // may still be written.
        if (exists && (error == EPERM || error == EACCES)) return WriteInPlace(target, bytes);
        throw CreateError(path_);
    }
    // Until the folder is flushed a crash may bring the old file back. A file
    // system that cannot flush folders says so with EINVAL; a folder this
    // user may not open (no read permission) cannot be flushed at all.
    const Fd dir(::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0 || (sync_(dir.get()) != 0 && errno != EINVAL && errno != EROFS)) throw WriteError();
}

void FileStore::WriteInPlace(const std::string& target, std::string_view bytes) {
    const Fd fd(::open(target.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) throw CreateError(path_);
    // What the new bytes will cover, to put back if writing them fails; past
    // the old end it is the zero bytes the reservation adds.
    std::string old(bytes.size(), '\0');
    for (std::size_t got = 0; got < old.size();) {
        const ssize_t n = ::pread(fd.get(), old.data() + got, old.size() - got, off_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw CreateError(path_);
        if (n == 0) break;
        got += std::size_t(n);
    }
    if (st.st_size < off_t(bytes.size()) &&
        (::posix_fallocate(fd.get(), 0, off_t(bytes.size())) != 0 || sync_(fd.get()) != 0))
        throw WriteError();

    std::size_t done = 0;
    if (::lseek(fd.get(), 0, SEEK_SET) != 0) throw WriteError();
    if (!WriteAll(write_, fd.get(), bytes, done)) {
        for (std::size_t back = 0; back < done;) {
            const ssize_t n = ::pwrite(fd.get(), old.data() + back, done - back, off_t(back));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            back += std::size_t(n);
        }
        ::fsync(fd.get());
        throw WriteError();
    }
    // The new bytes are on disk before the old tail goes.
    if (sync_(fd.get()) != 0) throw WriteError();
    if (st.st_size > off_t(bytes.size()) &&
        (::ftruncate(fd.get(), off_t(bytes.size())) != 0 || sync_(fd.get()) != 0))
        throw WriteError();
}

void FileStore::Sweep(const std::string& target) {
    if (!NamesAFile(target)) return;
    const std::string base = BaseOf(target);
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(FolderOf(target).c_str()), &::closedir);
    if (!dir) return;
    const int at = ::dirfd(dir.get());
    while (const dirent* entry = ::readdir(dir.get())) {
        struct stat st {};
        if (!IsTemporaryOf(entry->d_name, base) || ::fstatat(at, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        // Either access is enough to lock it; its mode may be the score file's.
        Fd temp(::openat(at, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (temp.get() < 0)
            temp.Reset(::openat(at, entry->d_name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        // A writer holds its temporary's lock until the rename.
        if (temp.get() < 0 || ::flock(temp.get(), LOCK_EX | LOCK_NB) != 0) continue;
        ::unlinkat(at, entry->d_name, 0);
    }
}

}  // namespace plat
