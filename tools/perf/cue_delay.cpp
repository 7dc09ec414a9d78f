// How long a cue takes to be heard: plays a wave on a channel of the sound
// component, as the game's cues do (Stop, then Play), on SDL's disk audio
// driver, which hands each mixed buffer to its file at the pace a sound card
// would take it, and prints, one a line, the milliseconds from the call to
// the first non-silent sample reaching that file (the time the buffer
// appeared plus the sample's place in it).
//
// The driver writes through a stdio stream, which would hold the buffers
// back until 4 KiB have gathered (23 ms of output: longer than a buffer of
// 256 frames); this program's own fwrite, which SDL's calls reach, flushes
// each one as it is written.
//
// A sound card adds what it keeps queued ahead of the buffer being written
// (ALSA: two periods of the buffer's size), which the disk driver has not.
//
//   cue_delay WAVE [RUNS]
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/audio_sdl.h"
#include "sound/ddsd.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kRate = 44100;
constexpr std::size_t kFrameBytes = 4;  // 16-bit stereo

}  // namespace

extern "C" std::size_t fwrite(const void* data, std::size_t size, std::size_t count, FILE* stream) {
    using Fwrite = std::size_t (*)(const void*, std::size_t, std::size_t, FILE*);
    static const auto next = reinterpret_cast<Fwrite>(::dlsym(RTLD_NEXT, "fwrite"));
    const std::size_t written = next(data, size, count, stream);
    std::fflush(stream);
    return written;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: cue_delay WAVE [RUNS]\n");
        return 2;
    }
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const auto out =
        std::filesystem::temp_directory_path() / ("pikotama-cue-" + std::to_string(::getpid()) + ".raw");
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);

    int status = 0;
    {
        sound::TDDSD ddsd(nullptr, plat::SdlDirectSoundCreate, ".");
        ddsd.ChannelCount = 1;
        ddsd.Loaded();
        sound::TDDSDWaveData wave(ddsd, argv[1]);
        sound::TDDSDChannel* channel = ddsd.Channel(0);
        if (!channel) {
            std::fprintf(stderr, "cue_delay: no audio device\n");
            return 1;
        }
        channel->setWaveData(&wave);
        std::ifstream file(out, std::ios::binary);
        std::uint64_t read = 0;  // bytes of the file looked at so far
        std::vector<char> chunk;
        for (int run = 0; run < runs; ++run) {
            // Let the last cue end, and start each at another point of the device's cycle.
            std::this_thread::sleep_for(std::chrono::milliseconds(700 + 7 * run));
            read = std::filesystem::file_size(out) / kFrameBytes * kFrameBytes;
            const auto start = Clock::now();
            channel->Stop();
            channel->Play();
            double delay = -1;
            while (delay < 0 && Clock::now() - start < std::chrono::seconds(2)) {
                const std::uint64_t size = std::filesystem::file_size(out) / kFrameBytes * kFrameBytes;
                if (size == read) {
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                    continue;
                }
                const auto seen = Clock::now();
                chunk.resize(size - read);
                file.clear();
                file.seekg(std::streamoff(read));
                file.read(chunk.data(), std::streamsize(chunk.size()));
                for (std::size_t at = 0; at + kFrameBytes <= chunk.size(); at += kFrameBytes) {
                    std::int16_t left, right;
                    std::memcpy(&left, &chunk[at], 2);
                    std::memcpy(&right, &chunk[at + 2], 2);
                    if (left || right) {
                        delay = std::chrono::duration<double, std::milli>(seen - start).count() +
                                double(at) / double(kFrameBytes) * 1000 / kRate;
                        break;
                    }
                }
                read = size;
            }
            if (delay < 0) {
                std::fprintf(stderr, "cue_delay: nothing heard\n");
                status = 1;
                break;
            }
            std::printf("%.2f\n", delay);
        }
        channel->Stop();
    }
    std::filesystem::remove(out);
    return status;
}
