// The page's floating stick: a finger is a tap until it leaves the dead zone,
// then holds the eighth of the circle it points into until it lifts.
#include "platform/host/touch_stick.h"

#include <gtest/gtest.h>

#include <string>

namespace plat {
namespace {

// The held touches as letters: T(ap), L, R, U, D; "" for none.
std::string Held(const TouchStick& stick) {
    std::string held;
    const std::pair<Touch, char> names[] = {{Touch::Tap, 'T'},
                                            {Touch::DragLeft, 'L'},
                                            {Touch::DragRight, 'R'},
                                            {Touch::DragUp, 'U'},
                                            {Touch::DragDown, 'D'}};
    for (const auto& [touch, letter] : names)
        if (stick.Holds(touch)) held += letter;
    return held;
}

TEST(TouchStick, AFingerPointsIntoOneOfEightDirectionsBeyondTheDeadZone) {
    struct Case {
        double dx, dy;
        const char* held;
    };
    // From (100, 200); y grows downwards. The dead zone is 24 CSS pixels.
    const Case cases[] = {
        {0, 0, "T"},        // down, not moved: a tap
        {-24, 0, "T"},      // on the edge of the dead zone: still a tap
        {-25, 0, "L"},      // just beyond it
        {-100, 30, "L"},    // mostly left: a wobble of the finger does not add Down
        {-100, 41, "L"},    // 22.3 degrees below left
        {-100, 42, "LD"},   // 22.8 degrees: the diagonal's eighth
        {-100, 100, "LD"},  // the diagonal
        {-42, 100, "LD"},   // 67.2 degrees
        {-41, 100, "D"},    // 67.7 degrees: down alone
        {30, -30, "RU"},    // 42 pixels up and to the right
        {0, -30, "U"},     {0, 300, "D"},
    };
    for (const Case& c : cases) {
        TouchStick stick;
        stick.Down(7, 100, 200);
        stick.Move(7, 100 + c.dx, 200 + c.dy);
        EXPECT_EQ(Held(stick), c.held) << c.dx << ", " << c.dy;
    }
}

TEST(TouchStick, OnlyTheFirstFingerSteersUntilItLifts) {
    TouchStick stick;
    EXPECT_EQ(Held(stick), "");
    stick.Move(1, 0, 0);  // a move without a finger down
    EXPECT_EQ(Held(stick), "");

    stick.Down(1, 100, 100);
    stick.Down(2, 300, 300);  // a second finger
    stick.Move(2, 0, 300);
    EXPECT_EQ(Held(stick), "T");
    stick.Move(1, 40, 100);
    EXPECT_EQ(Held(stick), "L");
    stick.Move(1, 90, 100);  // back into the dead zone: no longer a tap, nothing held
    EXPECT_EQ(Held(stick), "");
    stick.Move(1, 40, 100);
    stick.Up(2);
    EXPECT_EQ(Held(stick), "L");
    stick.Up(1);
    EXPECT_EQ(Held(stick), "");

    // The next finger is a stick of its own, centred where it went down.
    stick.Down(2, 40, 100);
    EXPECT_EQ(Held(stick), "T");
    stick.Move(2, 40, 60);
    EXPECT_EQ(Held(stick), "U");
    stick.Reset();  // the page lost the focus
    EXPECT_EQ(Held(stick), "");
    stick.Move(2, 40, 0);
    EXPECT_EQ(Held(stick), "");
}

}  // namespace
}  // namespace plat
