// The save store of a file, one contract for every system's file store:
// what follows is what it keeps on POSIX (platform/posix/file_store.cpp);
// the Windows store (platform/windows/file_store_win32.cpp) keeps the same
// guarantees by its own calls and says how.
//
// Reading never opens something that is not a regular file (a pipe or a
// device in the file's place, or at the end of its link, is refused with the
// read error).
//
// Writing goes to the file a symbolic link points at, never replaces the
// link, and keeps the file's permission bits (and owner where the system
// allows); a new file gets 0666 less the umask, and a file its owner may not
// write is not replaced (the create error). Where the folder takes a new file,
// the bytes go to a temporary beside it, flushed, renamed over the file, and
// the folder is flushed. Where the folder refuses new files, or refuses to
// let this user replace the file (a sticky folder, another user's file), but
// the file itself may be written, it is overwritten in place (see Write).
//
// Copies of the game on one file take turns (FileLock): every write, and
// every Exclusive step, holds the lock on the file the link leads to. A lock
// held elsewhere past the wait (FileLock::kPatience) is gone on without:
// the step runs alone and TakeWarning says so once. Until the lock is got
// again, later steps only try it, so that no save waits again.
//
// Temporaries are named "<file>.tmp-<pid>-<6 letters or digits>" and are
// locked (flock) by their writer until renamed. One nobody holds
// (a crash between creation and rename) is removed by the next start-up or
// save, holding the file's lock, and only beside a file that is a regular
// file or not there yet. The pid only keeps names apart: a writer in another
// pid namespace is told by its lock, not by its pid. Nothing else is ever
// removed.
#pragma once
#include <chrono>
#include <string>
#include <utility>

#include "platform/storage/file_lock.h"
#include "platform/storage/save_store.h"

namespace plat {

class FileStore : public SaveStore {
public:
    // Seams that let tests fail like a full disk or a failing device:
    // write(2)'s and fsync(2)'s contracts.
    using WriteFn = long (*)(int fd, const void* data, unsigned long size);
    using SyncFn = int (*)(int fd);

    explicit FileStore(std::string path, WriteFn write = nullptr, SyncFn sync = nullptr);

    const std::string& Name() const override { return path_; }
    bool Read(const std::function<bool(std::string_view)>& sink) override;
    // In place, the file never reads as anything but its old content or the
    // new one to a reader that, like the game's, takes only the first line and
    // stops at a zero byte, provided the new bytes end with a line break and
    // fit in one disk sector (a score does): the room is reserved first with
    // zero bytes after the old content and flushed; the new bytes go to the
    // start in one write (a crash does not tear a sector) and are flushed;
    // only then is the old tail cut off. A write that fails part-way puts the
    // old bytes back (they lie in space already allocated, so that needs no
    // room).
    void Write(std::string_view bytes) override;
    void Exclusive(const std::function<void()>& step) override;
    std::string TakeWarning() override { return std::exchange(warning_, {}); }

    // How long a step waits for a lock held elsewhere (FileLock::kPatience
    // unless set): a seam for tests.
    void SetLockPatience(std::chrono::milliseconds patience) { patience_ = patience; }

private:
    // The file whose lock the store takes (where a link leads); empty where
    // the path names no file (a folder), which nobody locks.
    std::string LockTarget() const;
    void WriteLocked(std::string_view bytes);
    void WriteInPlace(const std::string& target, std::string_view bytes);
    // Removes stale temporaries beside `target` (see above).
    void Sweep(const std::string& target);

    std::string path_;
    WriteFn write_;
    SyncFn sync_;
    bool swept_ = false;
    bool locked_ = false;  // inside Exclusive: the lock is held
    std::chrono::milliseconds patience_ = FileLock::kPatience;
    bool waitedInVain_ = false;  // the last wait ran out; no waiting until the lock is got
    bool warned_ = false;
    std::string warning_;
};

}  // namespace plat
