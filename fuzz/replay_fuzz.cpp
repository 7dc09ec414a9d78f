// A replay file on any bytes: it is refused with a reason, or it reads back
// exactly as it writes; a short one that reads is played against the game's
// own data and judged with a reason or a result matching its claim.
#include <string>
#include <string_view>

#include "fuzz/fuzz_target.h"
#include "replay/replay_check.h"
#include "replay/replay_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    const auto r = replay::Parse(std::string_view(reinterpret_cast<const char*>(data), size), error);
    if (!r) {
        fuzz::Require(!error.empty() && error.find('\n') == std::string::npos);
        return 0;
    }
    const std::string bytes = replay::Write(*r);
    const auto again = replay::Parse(bytes, error);
    fuzz::Require(again && *again == *r && replay::Write(*again) == bytes);
    fuzz::Require(bytes.size() <= size + 1);  // never longer than what it read, but for a last line end
    // Playing costs about a frame's drawing per frame: short games only.
    constexpr std::uint32_t kMaxPlayed = 2000;
    if (r->frames <= kMaxPlayed) {
        const replay::Verdict v = replay::Check(*r, PIKOTAMA_SOURCE_DIR, kMaxPlayed);
        fuzz::Require(v.ok ? v.reason.empty() && v.score == r->score && v.frames == r->frames
                           : !v.reason.empty() && v.reason.find('\n') == std::string::npos);
    }
    return 0;
}
