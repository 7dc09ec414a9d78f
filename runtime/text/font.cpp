#include "runtime/text/font.h"

#include <algorithm>
#include <climits>

namespace plat {

namespace {

// a * b / c rounded to the nearest integer, halves away from zero: the
// rounding the point/pixel conversions have always used. Clamped so that the
// result can always be negated, whatever an extreme Height or Size holds.
int MulDivRound(long long a, long long b, long long c) {
    const long long p = a * b;
    const long long r = ((p < 0 ? -p : p) + c / 2) / c;
    return static_cast<int>(std::clamp(p < 0 ? -r : r, -(long long)INT_MAX, (long long)INT_MAX));
}

constexpr int kPixelsPerInch = 96;
constexpr int kPointsPerInch = 72;

}  // namespace

int TFont::Size() const { return MulDivRound(-(long long)Height, kPointsPerInch, kPixelsPerInch); }

void TFont::SetSize(int points) { Height = -MulDivRound(points, kPixelsPerInch, kPointsPerInch); }

}  // namespace plat
