// The replay driver built without giflib (the wasm and Windows builds: no
// giflib is packaged for them): --gif is refused with a message, everything
// else runs as usual. The writer's fields serve the real one; here they stay
// unused, which only clang warns about.
#ifdef __clang__
#pragma clang diagnostic ignored "-Wunused-private-field"
#endif
#include "tools/sim/gif_writer.h"

namespace sim {

int GifDelay(std::uint64_t, int, int) { return 0; }

GifWriter::~GifWriter() = default;

bool GifWriter::Fail(const char* what) {
    if (error_.empty()) error_ = what;
    return false;
}

bool GifWriter::Open(const std::string&, int, int) { return Fail("animated GIFs are not built into this driver"); }

bool GifWriter::Add(const plat::TBitmap&, int) { return false; }

bool GifWriter::Close() { return false; }

}  // namespace sim
