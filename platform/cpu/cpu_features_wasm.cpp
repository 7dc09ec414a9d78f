// wasm has no processor to ask and no 256-bit vectors; its 128-bit SIMD
// runs the SSE2 code (built with -msimd128 -msse2).
#include "platform/cpu/cpu_features.h"

namespace plat::cpu {

bool Runs(Isa isa) { return isa == Isa::kScalar || isa == Isa::kSse2; }

}  // namespace plat::cpu
