// The replay driver built without libpng (the wasm build: there is no libpng
// for wasm): --png is refused with a message; --rgb still gives the picture.
#include "tools/sim/png_writer.h"

namespace sim {

bool PngWriterBuilt() { return false; }

bool WritePng(const std::string&, const plat::TBitmap&, bool) { return false; }

}  // namespace sim
