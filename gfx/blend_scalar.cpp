#include "gfx/blend_kernels.h"

namespace gfx::blend {

const Kernels kScalar{"scalar", &FillPixels, &DrawPixels};

}  // namespace gfx::blend
