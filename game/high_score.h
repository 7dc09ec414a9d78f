// sav.dat: one line of decimal digits and CR LF. Read once at start-up,
// rewritten on game-over frames while the score beats it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace game {

// Splits text into lines: CR, LF and CR LF each end a line, a zero byte ends
// the text, and a break at the very end starts no further line.
std::vector<std::string> SplitLines(std::string_view text);

// The integer syntax of the file: leading spaces, an optional sign and decimal
// digits, or "$", "x", "X", "0x", "0X" and hex digits taken as a 32-bit
// pattern; nothing may follow. Empty when the text is not such an integer.
std::optional<std::int32_t> ParseInteger(std::string_view text);

// Reads the best score. A missing file means no best score yet (0). Any other
// failure throws plat::Exception with the message the player sees.
std::int32_t ReadHighScore(const std::string& path);

// Writes `bytes` so that `path` always holds either its old content or the
// new one: a temporary file in the same folder, flushed, renamed over it.
// Errors: "ファイル %s を作成できません", "ストリームへの書き込みエラー".
// `write` is the seam that lets tests fail like a full disk.
using WriteFn = long (*)(int fd, const void* data, unsigned long size);
void WriteFileAtomically(const std::string& path, std::string_view bytes, WriteFn write = nullptr);

// True when the file at `path` consists of exactly `bytes`.
bool FileHolds(const std::string& path, std::string_view bytes);

// The hidden memo whose text becomes sav.dat: its lines, each followed by CR LF.
struct TMemo {
    std::vector<std::string> Lines{"Memo1"};
    std::string Text() const;
};

}  // namespace game
