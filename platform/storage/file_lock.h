// One copy of the game at a time on a file: an exclusive advisory lock that
// every copy takes before it reads a file to decide whether to replace it,
// and holds until the replacement is in place.
//
// The lock is taken on "<file>.lock" beside the file, made when first needed
// with the file's own permission bits (less write for others; 0664 less the
// umask before the file exists) and never removed: removing it would race
// with a copy about to lock it. Anyone who may open a file may lock it, so a
// lock file others may read would let them hold up every copy. A lock file is used because the file itself is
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
//
// A copy waits for another's lock a few seconds at most (kPatience): a
// holder that keeps it longer (a copy stopped in a debugger, another user's
// program) does not hold up this one for ever; it goes on alone, as above.
#pragma once
#include <chrono>
#include <functional>
#include <string>

namespace plat {

class FileLock {
public:
    enum class Wait { Yes, No };

    // How long a copy waits for the lock at most: far longer than any save
    // holds it, short enough that a player waits for nothing worse than a
    // slow start.
    static constexpr std::chrono::milliseconds kPatience{3000};

    // Waits until the lock on `file` is held, for kPatience at most
    // (Wait::No: only takes it when nobody holds it now).
    explicit FileLock(const std::string& file, Wait wait = Wait::Yes);
    // The same, waiting `patience` at most.
    FileLock(const std::string& file, std::chrono::milliseconds patience);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // False when another holds it (Wait::No), held it for the whole wait, or
    // nothing could be locked.
    bool Held() const { return held_; }
    // Not held because another held it for the whole wait.
    bool Busy() const { return busy_; }

    static std::string LockFileOf(const std::string& file) { return file + ".lock"; }

private:
    // Tries `once` until it is true or `patience` has passed, in growing
    // pauses; true when it was.
    static bool TryFor(std::chrono::milliseconds patience, const std::function<bool()>& once);

    int fd_ = -1;
    bool held_ = false;
    bool busy_ = false;
};

}  // namespace plat
