// A game kept as a file: the seed it drew, the best score it showed at
// start-up and the game keys held in each frame decide every frame, so those,
// with the result they led to, are the whole game. A text format of our own,
// small enough to share in a link and stable across versions of the game:
//
//   pikotama-replay 1
//   seed 20261213
//   best 0
//   score 1234
//   frames 1600
//   0 s           <- from frame 0 on, space held
//   3 -           <- from frame 3 on, nothing held
//   20 r
//   400 ld
//   end
//
// Each key line is a frame and the keys held from it on, as letters of
// "lruds" (left, right, up, down, space) in that order, or "-" for none;
// there is one only where the held keys change, and no keys are held before
// the first.
//
// A daily game (replay/daily.h), whose seed was the day's, is version 2: the
// same with its day after the seed, so that a board can rank it among that
// day's games and anyone can check that the seed is the day's:
//
//   pikotama-replay 2
//   seed 2615538474
//   daily 2027-01-04
//   best 0
//   ...
//
// Version 2 is only that: a version 2 file without its day, or whose seed is
// not its day's, and a version 1 file with one, are refused. Every other game
// is written as version 1, as before there were daily games, and both
// versions are read for ever.
//
// Lines end in LF or CR LF. A file is outside input: the parser refuses
// whatever it would not write itself.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/game_keys.h"
#include "replay/daily.h"

namespace replay {

inline constexpr int kVersion = 1;                      // header line "pikotama-replay 1"
inline constexpr int kDailyVersion = 2;                 // a daily game's: "pikotama-replay 2"
inline constexpr std::size_t kMaxFileBytes = 1u << 20;  // larger files are refused unread

// The key bits: the headless host's SetKeys mask (platform/host/game_keys.h).
inline constexpr std::uint8_t kKeyLeft = plat::GameKeyBit(plat::VK_LEFT);
inline constexpr std::uint8_t kKeyRight = plat::GameKeyBit(plat::VK_RIGHT);
inline constexpr std::uint8_t kKeyUp = plat::GameKeyBit(plat::VK_UP);
inline constexpr std::uint8_t kKeyDown = plat::GameKeyBit(plat::VK_DOWN);
inline constexpr std::uint8_t kKeySpace = plat::GameKeyBit(plat::VK_SPACE);
inline constexpr std::uint8_t kAllKeys = plat::kAllGameKeys;

struct KeyChange {
    std::uint32_t frame;
    std::uint8_t keys;  // kKey* bits
    bool operator==(const KeyChange&) const = default;
};

struct Replay {
    std::uint32_t seed = 0;    // the seed the game drew
    std::int32_t best = 0;     // the best score shown at start-up
    std::int32_t score = 0;    // the final score
    std::uint32_t frames = 0;  // frames from start-up to the first game-over frame, that one included
    // Only frames where the held keys change; strictly increasing, < frames.
    std::vector<KeyChange> changes;
    // A daily game's day; then `seed` is DailySeed(*day).
    std::optional<Day> day = std::nullopt;
    bool operator==(const Replay&) const = default;
};

// The file's bytes (LF line ends): version 2 when `r` has a day, else 1.
// `r` must be valid (what Parse accepts; a day's replay has its day's seed).
std::string Write(const Replay& r);

// The replay in `bytes`, or nothing with `error` set to one line a player
// can read saying why it cannot be played.
std::optional<Replay> Parse(std::string_view bytes, std::string& error);

// The keys held in each frame, from changes in frame order (anything with a
// `frame` and its `keys`), in O(1) amortised for increasing frames (any order
// works, only slower). Keeps a reference to the changes: they must outlive
// the cursor and not change. Before the first change no keys are held; past
// the last, its keys stay held.
template <typename Change>
class ChangeCursor {
public:
    using Frame = decltype(Change::frame);
    explicit ChangeCursor(const std::vector<Change>& changes) : changes_(&changes) {}
    std::uint8_t KeysAt(Frame frame) {
        if (frame < lastFrame_) {
            next_ = 0;
            keys_ = 0;
        }
        lastFrame_ = frame;
        const std::vector<Change>& changes = *changes_;
        while (next_ < changes.size() && changes[next_].frame <= frame) keys_ = changes[next_++].keys;
        return keys_;
    }

private:
    const std::vector<Change>* changes_;
    std::size_t next_ = 0;  // the first change after the frame last asked about
    std::uint8_t keys_ = 0;
    Frame lastFrame_ = 0;
};

// The keys held in each frame of a replay; the replay must outlive it.
class KeyCursor : public ChangeCursor<KeyChange> {
public:
    explicit KeyCursor(const Replay& r) : ChangeCursor(r.changes) {}
};

}  // namespace replay
