// The system timer at 1 ms only while the game's frames run. The frame pace
// needs it (Sleep and timers otherwise wake on the 15.6 ms tick), but held
// for the whole run it would keep the machine's timer fast while the game
// stands paused or minimised, costing a laptop's battery for nothing.
#pragma once
#include <windows.h>

namespace plat {

class TimerResolution {
public:
    // The system's calls, or a test's.
    struct Calls {
        MMRESULT(WINAPI* begin)(UINT period);
        MMRESULT(WINAPI* end)(UINT period);
    };
    // timeBeginPeriod and timeEndPeriod.
    static Calls System();

    explicit TimerResolution(Calls calls = System()) : calls_(calls) {}
    ~TimerResolution() { Hold(false); }
    TimerResolution(const TimerResolution&) = delete;
    TimerResolution& operator=(const TimerResolution&) = delete;

    // Frames run (raised) or stand still (released): each raise is released
    // exactly once, however often the same state is told again.
    void Hold(bool running);
    bool Held() const { return held_; }

private:
    Calls calls_;
    bool held_ = false;
};

// Windows 11 ignores the resolution a process asked for while it judges the
// process's windows hidden (a window covered, on another desktop) unless
// the process opts out: the game opts out where the system knows the
// setting. False where it does not (older systems, Wine): the resolution
// is honoured there anyway.
bool KeepTimerResolutionWhenHidden();

}  // namespace plat
