// One copy of the game at a time on a file: an exclusive advisory lock that
// every copy takes before it reads a file to decide whether to replace it,
// and holds until the replacement is in place.
//
// The lock is taken on "<file>.lock" beside the file, made (0666 less the
// umask) when first needed and never removed: removing it would race with a
// copy about to lock it. A lock file is used because the file itself is
// replaced by a rename, which would leave a waiting copy holding the lock of
// the old one, and because it may not exist yet. Where no lock file can be
// made or opened (a folder that takes no new file), the file itself is
// locked: there it is only ever written in place, so it stays the same file.
//
// It is flock(2) (on Windows LockFileEx, file_lock_win32.cpp): held by an
// open file, so it works between processes of any pid namespace and between
// two stores of one process, and is let go when the process ends however it
// ends. Where neither can be locked (a file
// system without locks), nothing is held and the caller goes on alone: two
// copies on such a file are as safe as they were without the lock.
#pragma once
#include <string>

namespace plat {

class FileLock {
public:
    enum class Wait { Yes, No };

    // Waits until the lock on `file` is held (Wait::No: only takes it when
    // nobody holds it now).
    explicit FileLock(const std::string& file, Wait wait = Wait::Yes);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // False when another holds it (Wait::No) or nothing could be locked.
    bool Held() const { return held_; }

    static std::string LockFileOf(const std::string& file) { return file + ".lock"; }

private:
    int fd_ = -1;
    bool held_ = false;
};

}  // namespace plat
