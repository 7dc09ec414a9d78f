// Scenarios that need a process of their own (POSIX): one that changes what
// would outlast it (a limit, a user id, a signal's disposition), and another
// copy of the game holding the score file's lock.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>

#include "platform/storage/file_lock.h"

namespace testsupport {

// Runs `scenario` in a child process; returns what it says went wrong ("" when
// nothing), and how the child ended when it did not end by itself.
inline std::string InAChild(const std::function<std::string()>& scenario) {
    int pipe[2];
    if (::pipe(pipe) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child < 0) return "no child";
    if (child == 0) {
        ::close(pipe[0]);
        const std::string failure = scenario();
        if (::write(pipe[1], failure.data(), failure.size()) < 0) ::_exit(2);
        ::_exit(0);
    }
    ::close(pipe[1]);
    std::string failure;
    char buf[256];
    for (ssize_t n; (n = ::read(pipe[0], buf, sizeof buf)) > 0;) failure.append(buf, std::size_t(n));
    ::close(pipe[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) failure += "killed by signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        failure += "exit code " + std::to_string(WEXITSTATUS(status));
    return failure;
}

// Another process holding the lock on `file` until Release (or the end of
// this); whether it got it comes through a pipe, never guessed from time.
class LockHeldElsewhere {
public:
    explicit LockHeldElsewhere(const std::string& file) {
        int held[2], release[2];
        if (::pipe(held) != 0 || ::pipe(release) != 0) return;
        child_ = ::fork();
        if (child_ == 0) {
            ::close(held[0]);
            ::close(release[1]);
            const plat::FileLock lock(file, plat::FileLock::Wait::No);
            char c = lock.Held() ? 'y' : 'n';
            if (::write(held[1], &c, 1) != 1 || ::read(release[0], &c, 1) < 0) ::_exit(2);
            ::_exit(0);
        }
        ::close(held[1]);
        ::close(release[0]);
        release_ = release[1];
        char c = 0;
        held_ = ::read(held[0], &c, 1) == 1 && c == 'y';
        ::close(held[0]);
    }
    ~LockHeldElsewhere() { Release(); }
    LockHeldElsewhere(const LockHeldElsewhere&) = delete;
    LockHeldElsewhere& operator=(const LockHeldElsewhere&) = delete;

    bool Held() const { return held_; }
    // Lets the lock go; returns once the holder has ended.
    void Release() {
        if (release_ >= 0) ::close(std::exchange(release_, -1));
        if (child_ > 0) ::waitpid(std::exchange(child_, -1), nullptr, 0);
    }

private:
    pid_t child_ = -1;
    int release_ = -1;
    bool held_ = false;
};

}  // namespace testsupport
