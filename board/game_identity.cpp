#include "board/game_identity.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace board {

namespace {

std::string Sha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

}  // namespace

std::string GameIdentity(const replay::Replay& r, std::uint32_t start, std::uint32_t gameOver) {
    if (start > gameOver || gameOver > r.frames)
        throw std::invalid_argument("a game's frames of play lie within its replay");
    // The frames of play as runs of held keys from `start` on: one text for
    // every replay that holds the same keys in the same frames of play.
    std::string text =
        "pikotama-game 1\nseed " + std::to_string(r.seed) + "\nframes " + std::to_string(gameOver - start) + "\n";
    if (start < gameOver) {
        std::uint8_t held = replay::KeyCursor(r).KeysAt(start);
        text += "0 " + std::to_string(held) + "\n";
        for (const replay::KeyChange& c : r.changes) {
            if (c.frame <= start || c.frame >= gameOver || c.keys == held) continue;
            held = c.keys;
            text += std::to_string(c.frame - start) + " " + std::to_string(held) + "\n";
        }
    }
    return Sha256Hex(text);
}

replay::Replay StoredForm(const replay::Replay& r) {
    replay::Replay stored = r;
    stored.best = 0;
    return stored;
}

}  // namespace board
