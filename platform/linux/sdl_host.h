// The real host: one SDL window presented through its window surface (a row
// copy enlarged by a whole-number scale, no GPU path: sdl_view.h), the message
// loop with its idle event, the keyboard and game controllers
// (sdl_gamepad.h), the clocks and the error box. The marks of the shell
// (a replay watched, a notice) go over the picture, not into its frames.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/host_shell.h"
#include "platform/linux/sdl_gamepad.h"
#include "platform/linux/sdl_view.h"
#include "platform/storage/save_location.h"

struct SDL_Window;
union SDL_Event;

namespace plat {

// The input map's name of an SDL key code, Key::None for any other; and back.
Key KeyOfSdl(int keycode);
int SdlKeycodeOf(Key key);

class SdlHost : public HostShell {
public:
    // The player's settings (settings.h) live beside the score, or at
    // `settingsPath` when one is given.
    explicit SdlHost(std::string settingsPath = {});
    ~SdlHost() override;
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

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
    // Shows the window, then the shell's loop; a later Run starts it again.
    void Run(const IdleHandler& onIdle) override;
    std::uint32_t Clock() override;
    // Sleeps in SDL's event wait, so a window message ends the wait at once.
    void WaitForClock(std::uint32_t due) override;
    std::uint32_t TimeSeed() override;
    std::int64_t UnixTimeMs() override;
    // The executable's folder, or an installed game's share/games/pikotama
    // (save_location.h).
    std::string ExeDir() const override { return folders_.gameDir; }
    // sav.dat beside the executable, or an installed game's in the player's
    // data folder, made when the first score is saved.
    SaveStore& Scores() override { return store_; }

private:
    struct WindowDeleter {
        void operator()(SDL_Window* window) const;
    };

    void Handle(const SDL_Event& event);

    // The view.
    void ShowPicture(const TBitmap& picture, bool) override { view_.Present(Marked(picture)); }
    void Zoom(int step) override { view_.Zoom(step); }
    void ToggleFullScreen() override { view_.ToggleFullscreen(); }
    // The error box needs a display; without one the message goes to stderr only.
    void ShowBox(const std::string& text) override;
    bool HeldByState(int vk) override { return pads_.Held(vk); }
    HRESULT OpenSound(const GUID* guid, IDirectSound** out, IUnknown* outer, std::shared_ptr<audio::Mixer>& mixer,
                      std::string& whyNone) override;
    void PumpMessages() override;
    bool WaitMessage() override;

    GameFolders folders_;
    FileStoreInNewFolder store_;
    bool videoStarted_ = false;
    std::unique_ptr<SDL_Window, WindowDeleter> window_;
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    SdlView view_;
    SdlGamepads pads_;
};

}  // namespace plat
