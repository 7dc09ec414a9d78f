// A machine without a sound card, whatever this one has: SDL on its ALSA
// backend, and ALSA reading a configuration whose default device is a card
// that cannot exist, so that opening it fails the way it does on a machine
// with no card (ALSA's diagnostics included).
#pragma once
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/scoped_env.h"

namespace testing_env {

class NoSoundCard {
public:
    NoSoundCard() { std::ofstream(config_) << "pcm.!default { type hw card \"pikotama-no-such-card\" }\n"; }
    ~NoSoundCard() { std::filesystem::remove(config_); }
    NoSoundCard(const NoSoundCard&) = delete;
    NoSoundCard& operator=(const NoSoundCard&) = delete;

private:
    const std::filesystem::path config_ =
        std::filesystem::temp_directory_path() / ("pikotama-no-card-" + std::to_string(::getpid()) + ".conf");
    ScopedEnv driver_{"SDL_AUDIODRIVER", "alsa"};
    ScopedEnv device_{"AUDIODEV", std::nullopt};
    ScopedEnv alsaConfig_{"ALSA_CONFIG_PATH", config_.string()};
};

}  // namespace testing_env
