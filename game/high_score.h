// sav.dat: one line of decimal digits and CR LF. Read once at start-up (the
// title's best score); written on a game-over frame when the score beats the
// one read at start-up and the one stored now. The store keeps the bytes;
// this is what they mean.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/storage/save_store.h"

namespace game {

// The integer syntax of the file, one byte at a time: leading spaces, an
// optional sign and decimal digits, or "$", "x", "X", "0x", "0X" and hex
// digits taken as a 32-bit pattern; nothing may follow. At most
// kLongestInteger characters, leading spaces and zeros included: the game
// writes at most 11, and a line of a billion zeros is judged as soon as it
// is longer than any number the game would write or a player would type.
inline constexpr std::size_t kLongestInteger = 64;
class IntegerParser {
public:
    void Feed(char c);
    // Empty when what was fed is not such an integer.
    std::optional<std::int32_t> Value() const;
    // Nothing more can make it an integer.
    bool Failed() const { return state == State::Invalid; }

private:
    enum class State { Spaces, Zero, Sign, Decimal, HexStart, Hex, Invalid };
    State state = State::Spaces;
    std::size_t length = 0;
    bool negative = false;
    std::uint64_t value = 0;
};

std::optional<std::int32_t> ParseInteger(std::string_view text);

// The score in the first line of the file's bytes as they stream in, in
// bounded memory and time however long the line: CR, LF and CR LF end a line,
// a zero byte ends the text, and everything after the first line is ignored.
// Reading stops once the line is judged and the message has what it quotes.
class ScoreReader {
public:
    // Takes the next bytes; false once nothing further can change the result.
    bool Feed(std::string_view bytes);
    // The score. Throws plat::Exception with the message the player sees when
    // the text has no line at all or its first line is not an integer.
    std::int32_t Value() const;
    // The same without the message: empty when there is no score.
    std::optional<std::int32_t> TryValue() const;

private:
    bool started = false;  // the text is not empty
    bool noLines = false;  // it began with a zero byte
    bool done = false;
    IntegerParser parser;
    std::string shown;     // the line's first bytes, for the message
    bool longer = false;   // the line goes on past `shown`
};

// The same from the whole text at once.
std::int32_t ParseHighScore(std::string_view bytes);

// Reads the best score from the store. Nothing stored yet means no best
// score yet (0). Throws plat::Exception with the store's errors and the
// reader's, the latter about the store's file (Exception::File).
std::int32_t ReadHighScore(plat::SaveStore& store);

// The game-over frames' save, called on each of them. It writes the score
// only when the store does not already hold one as good, judged by what the
// store holds now, not at start-up: another copy of the game may have saved
// a better one since. The look that decides and the write are one step under
// the store's lock (SaveStore::Exclusive), so of two copies the better score
// stays whatever the order, and a frame that finds a score as good stored
// leaves the store alone. A store that holds no score (removed or garbled
// since start-up) is written; one whose content cannot be read (a file that
// may only be written) is written once, there being nothing to compare with.
// Throws the store's errors, the read error when the write failed as well.
class ScoreSaver {
public:
    void Save(plat::SaveStore& store, std::int32_t score, std::string_view bytes);

private:
    bool wroteUnread_ = false;
};

// The hidden memo whose text becomes sav.dat: its lines, each followed by CR LF.
struct TMemo {
    std::vector<std::string> Lines{"Memo1"};
    std::string Text() const;
};

}  // namespace game
