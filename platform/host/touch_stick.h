// The page's floating stick. The finger that goes down first is a tap (the
// input map's Touch::Tap) until it has moved more than kDragDeadZone CSS
// pixels from where it went down; from then on it is a stick centred there:
// while it stays beyond the dead zone it holds the drag of the eighth of the
// circle it points into (a diagonal eighth holds two), until it lifts. Other
// fingers change nothing while it is down. Only which touches are held comes
// out of here; the input map says what they do.
#pragma once
#include "platform/host/input_map.h"

namespace plat {

class TouchStick {
public:
    // A finger, by the browser's identifier, went down, moved or lifted (or
    // the browser took it away), at CSS pixel (x, y).
    void Down(long id, double x, double y);
    void Move(long id, double x, double y);
    void Up(long id);
    // Forgets the finger: nothing is held until the next one goes down.
    void Reset();

    bool Holds(Touch touch) const;

private:
    bool down_ = false;
    bool moved_ = false;  // it has left the dead zone: no longer a tap
    long id_ = 0;
    double startX_ = 0, startY_ = 0;
    double dx_ = 0, dy_ = 0;
};

}  // namespace plat
