// The keys the game reads, once: the virtual key code the game asks
// GetKeyState about, and for each the bit it has in a key mask (the headless
// host's SetKeys, a replay's key lines), the letter a replay file writes and
// the word of the replay driver's keys files. Everything that turns one of
// these into another reads this table, so a key cannot be mapped twice or
// left out of one of them. A replay file's letters stand in the table's
// order: a new key goes last, with a new version of the replay format.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace plat {

// Virtual key codes of the keys the game reads.
constexpr int VK_SPACE = 0x20;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;

struct GameKey {
    int vk;
    std::uint8_t bit;
    char letter;
    std::string_view word;
};

inline constexpr std::array<GameKey, 5> kGameKeys{{
    {VK_LEFT, 1 << 0, 'l', "left"},
    {VK_RIGHT, 1 << 1, 'r', "right"},
    {VK_UP, 1 << 2, 'u', "up"},
    {VK_DOWN, 1 << 3, 'd', "down"},
    {VK_SPACE, 1 << 4, 's', "space"},
}};

// A game key's bit; 0 for any other key.
constexpr std::uint8_t GameKeyBit(int vk) {
    for (const GameKey& key : kGameKeys)
        if (key.vk == vk) return key.bit;
    return 0;
}

// The bit of a keys file's word; 0 for a word that names no game key.
constexpr std::uint8_t GameKeyBitOfWord(std::string_view word) {
    for (const GameKey& key : kGameKeys)
        if (key.word == word) return key.bit;
    return 0;
}

inline constexpr std::uint8_t kAllGameKeys = [] {
    std::uint8_t all = 0;
    for (const GameKey& key : kGameKeys) all |= key.bit;
    return all;
}();

}  // namespace plat
