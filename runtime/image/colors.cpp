#include "runtime/image/colors.h"

namespace plat {

TColor ColorToRGB(TColor color) {
    if (color >= 0) return color;
    // Only the button face is ever asked for; a neutral light grey suits a
    // dialog background on any desktop theme.
    switch (color & 0xFF) {
        case 15: return RGB(0xF0, 0xF0, 0xF0);
        default: return RGB(0xC0, 0xC0, 0xC0);
    }
}

}  // namespace plat
