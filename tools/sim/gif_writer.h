// An animated GIF of the frames a replay presents, written as they come:
// each frame keeps only what changed since the one before (the rest is
// transparent over it) and gets its own 255-colour palette.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/image/bitmap.h"

struct GifFileType;

namespace sim {

// The delay of animation frame k (from 0) in hundredths of a second, when
// every animation frame stands for `every` frames of `frameMs` each. GIF
// delays are whole hundredths: they are rounded so that the first k + 1
// frames together last as long as they should, to the nearest hundredth
// (every 2 frames of 14 ms: 3, 3, 2, 3, 3, ...).
int GifDelay(std::uint64_t k, int every, int frameMs);

class GifWriter {
public:
    GifWriter() = default;
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // Creates the file for frames of the given size, looping forever.
    bool Open(const std::string& path, int width, int height);
    // Appends a frame (its top-left width x height) shown for delay hundredths.
    bool Add(const plat::TBitmap& frame, int delay);
    // Ends the file; false when anything since Open failed.
    bool Close();
    // What failed, for the message.
    const std::string& Error() const { return error_; }

private:
    bool Fail(const char* what);

    GifFileType* gif_ = nullptr;
    int width_ = 0, height_ = 0;
    bool first_ = true;
    std::string error_;
    std::vector<std::uint32_t> previous_;  // the last frame's pixels, fourth byte cleared
    std::vector<std::uint8_t> red_, green_, blue_, indices_, line_;
};

}  // namespace sim
