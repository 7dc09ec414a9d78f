#include "platform/host/touch_stick.h"

#include <cmath>

namespace plat {

namespace {

// A direction counts while the finger is within 67.5 degrees of it, so the
// eight eighths of the circle are the four directions and the diagonals
// between them.
constexpr double kTan67_5 = 2.414213562373095;

}  // namespace

void TouchStick::Down(long id, double x, double y) {
    if (down_) return;
    down_ = true;
    moved_ = false;
    id_ = id;
    startX_ = x;
    startY_ = y;
    dx_ = dy_ = 0;
}

void TouchStick::Move(long id, double x, double y) {
    if (!down_ || id != id_) return;
    dx_ = x - startX_;
    dy_ = y - startY_;
    if (std::hypot(dx_, dy_) > kDragDeadZone) moved_ = true;
}

void TouchStick::Up(long id) {
    if (down_ && id == id_) Reset();
}

void TouchStick::Reset() {
    down_ = false;
    moved_ = false;
    dx_ = dy_ = 0;
}

bool TouchStick::Holds(Touch touch) const {
    if (!down_) return false;
    if (touch == Touch::Tap) return !moved_;
    if (std::hypot(dx_, dy_) <= kDragDeadZone) return false;
    const double ax = std::fabs(dx_), ay = std::fabs(dy_);
    switch (touch) {
        case Touch::DragLeft: return dx_ < 0 && ay < ax * kTan67_5;
        case Touch::DragRight: return dx_ > 0 && ay < ax * kTan67_5;
        case Touch::DragUp: return dy_ < 0 && ax < ay * kTan67_5;
        case Touch::DragDown: return dy_ > 0 && ax < ay * kTan67_5;
        default: return false;
    }
}

}  // namespace plat
