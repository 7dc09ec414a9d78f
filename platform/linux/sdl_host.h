// The real host: one SDL window presented through its window surface (a row
// copy enlarged by a whole-number scale, no GPU path: sdl_view.h), the message
// loop with its idle event, the keyboard and game controllers
// (sdl_gamepad.h), the clocks and the error box.
#pragma once
#include <cstdint>
#include <memory>

#include <string>
#include "runtime/audio/audio_mixer.h"

#include "platform/host/host.h"
#include "platform/host/input_map.h"
#include "platform/host/pause.h"
#include "platform/linux/sdl_gamepad.h"
#include "platform/linux/sdl_view.h"
#include "platform/storage/save_location.h"
#include "platform/storage/settings.h"

struct SDL_Window;
union SDL_Event;

namespace plat {

// The input map's name of an SDL key code, Key::None for any other; and back.
Key KeyOfSdl(int keycode);
int SdlKeycodeOf(Key key);

class SdlHost : public Host {
public:
    // The player's settings (settings.h) live beside the score, or at
    // `settingsPath` when one is given.
    explicit SdlHost(std::string settingsPath = {});
    ~SdlHost() override;
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    // Ends Run after the current idle event, as closing the window does; a
    // later Run starts the loop again.
    void Close() { closed_ = true; }
    bool Paused() const { return pause_.Paused(); }
    bool Muted() const { return muted_; }

    void SetTitle(const std::string& title) override { title_ = title; }
    // Throws plat::Exception when there is no display or the window cannot be
    // made. SDL's offscreen and dummy drivers count as a display only when
    // SDL_VIDEODRIVER asks for them.
    void CreateForm(const FormDesc& desc) override;
    void SetIcon(const TBitmap& icon) override;
    int ClientWidth() const override { return clientWidth_; }
    int ClientHeight() const override { return clientHeight_; }
    // The client width plus the window frame, whatever scale the window is
    // shown at: the game lays its title out on it.
    int FormWidth() const override;
    void* WindowHandle() override { return window_.get(); }
    void Run(const IdleHandler& onIdle) override;
    std::uint32_t timeGetTime() override;
    // Sleeps in SDL's event wait, so a window message ends the wait at once.
    void WaitUntil(std::uint32_t due) override;
    std::uint32_t ClockSeed() override;
    std::int16_t GetKeyState(int vk) override;
    void Present(const TBitmap& backBuffer) override;
    // The error box needs a display; without one the message goes to stderr only.
    void ShowError(const std::string& message, const std::string& file = {}) override;
    // The executable's folder, or an installed game's share/pikotama
    // (save_location.h).
    std::string ExeDir() const override { return folders_.gameDir; }
    // sav.dat beside the executable, or an installed game's in the player's
    // data folder, made when the first score is saved.
    SaveStore& ScoreStore() override { return store_; }
    HRESULT DirectSoundCreate(const GUID* guid, IDirectSound** out, IUnknown* outer) override;

private:
    struct WindowDeleter {
        void operator()(SDL_Window* window) const;
    };

    void Handle(const SDL_Event& event);
    // Carries out a host command of the input map.
    void Carry(Command command);
    // The window was minimised or restored, lost or gained the keyboard.
    void Away();
    void PauseChanged(bool changed);
    void SetMuted(bool muted);

    std::string title_;
    GameFolders folders_;
    FileStoreInNewFolder store_;
    bool videoStarted_ = false;
    std::unique_ptr<SDL_Window, WindowDeleter> window_;
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    TColor color_ = clBtnFace;
    bool closed_ = false;
    InputState input_;
    PauseState pause_;
    bool minimized_ = false;
    bool unfocused_ = false;
    FileStoreInNewFolder settingsStore_;
    Settings settings_;
    bool muted_ = false;
    std::string settingsError_;          // the last failure to keep them, said once
    std::weak_ptr<audio::Mixer> mixer_;  // the open device's, for mute
    TBitmap lastFrame_;
    TBitmap pausedFrame_;
    SdlView view_;
    SdlGamepads pads_;
};

}  // namespace plat
