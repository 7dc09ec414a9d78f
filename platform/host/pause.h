// Why the game stands still: the player paused it (P, the pause button), or
// is away (the window minimised or without the keyboard, the page hidden).
// While paused no idle event runs, as behind a modal box: the game goes on
// from the same frame, nothing made up. The host shows the last frame as
// PausedPicture makes it, never changing the game's own picture.
#pragma once
#include "runtime/image/bitmap.h"

namespace plat {

class PauseState {
public:
    bool Paused() const { return byPlayer_ || away_; }
    bool ByPlayer() const { return byPlayer_; }
    bool Away() const { return away_; }
    // Each returns whether Paused() changed.
    bool Toggle() { return Set(byPlayer_, !byPlayer_); }
    bool SetAway(bool away) { return Set(away_, away); }

private:
    // NOLINTNEXTLINE(readability-make-member-function-const): it writes a member, through `which`
    bool Set(bool& which, bool value) {
        const bool before = Paused();
        which = value;
        return Paused() != before;
    }

    bool byPlayer_ = false;
    bool away_ = false;
};

// The last frame as a paused host shows it: every colour at half its
// brightness, with two pale bars (the pause sign) in the middle. `out` takes
// the frame's size; it allocates only when that changes.
void PausedPicture(const TBitmap& frame, TBitmap& out);

}  // namespace plat
