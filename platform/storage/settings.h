// The player's choices kept between runs (for now whether the sound is off),
// in a store of their own beside the best score: the score file's format
// never changes. The bytes are "name=value" lines; a reader takes the names
// it knows and keeps the rest, so a later version may add some: they are
// written back, in their order, after the ones this version knows.
#pragma once
#include <string>
#include <vector>

#include "platform/storage/save_store.h"

namespace plat {

struct Settings {
    bool muted = false;
    // The lines this version does not write itself (a later version's), as
    // they were read, line break left off.
    std::vector<std::string> otherLines = {};
    bool operator==(const Settings&) const = default;
};

// What the store holds, or the defaults where it holds nothing, cannot be
// read or makes no sense (a value other than 0 or 1 leaves its default).
// Reads at most kMaxSettingsBytes; a line cut there is not kept. Never throws.
inline constexpr std::size_t kMaxSettingsBytes = 4096;
Settings LoadSettings(SaveStore& store);

// The bytes that keep them.
std::string FormatSettings(const Settings& settings);

// Keeps them; returns the store's error, empty when they were kept. A failure
// costs only the setting, never the game.
std::string SaveSettings(SaveStore& store, const Settings& settings);

// Keeps them as a host changes them: a failure costs only the setting and is
// said on stderr ("TITLE: message.") once, and again only when it changes.
// `lastError` carries what was said from one call to the next.
void KeepSettings(SaveStore& store, const Settings& settings, const std::string& title, std::string& lastError);

// The settings file beside a score file: "settings.txt" in the same folder.
std::string SettingsPathBeside(const std::string& savePath);

}  // namespace plat
