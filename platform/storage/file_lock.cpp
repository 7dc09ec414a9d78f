// What FileLock does the same way on every system: the wait, by tries. No
// system's lock call gives up after a time of its own (flock, LockFileEx),
// and a lock that is let go is found within 50 ms.
#include "platform/storage/file_lock.h"

#include <algorithm>
#include <thread>

namespace plat {

FileLock::FileLock(const std::string& file, Wait wait)
    : FileLock(file, wait == Wait::Yes ? kPatience : std::chrono::milliseconds(0)) {}

bool FileLock::TryFor(std::chrono::milliseconds patience, const std::function<bool()>& once) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + patience;
    std::chrono::milliseconds pause(1);
    while (!once()) {
        const Clock::time_point now = Clock::now();
        if (now >= deadline) return false;
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    return true;
}

}  // namespace plat
