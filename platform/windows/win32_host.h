// The Windows host: one fixed dialog window with the game's caption
// (win32_view.h: its size, full screen, DPI, GDI painting), owned by an
// unseen window with the application's title that names the program on the
// task bar and in Alt+Tab, and taking no input method; the message loop of
// the shell (host_shell.h), timeGetTime from the system and waits on a
// high-resolution waitable timer that a window message cuts short (the
// timer's resolution raised only while frames run), keys through the input
// map, controllers through XInput (win32_gamepad.h), sound through the wave
// output (audio_winmm.h), the error box; the shell's marks (a replay
// watched, a notice) over the picture shown. Every string crosses the Win32
// API as UTF-16.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/host_shell.h"

namespace plat {

class Win32Host : public HostShell {
public:
    Win32Host();
    ~Win32Host() override;
    Win32Host(const Win32Host&) = delete;
    Win32Host& operator=(const Win32Host&) = delete;

    // Throws plat::Exception when the window cannot be made.
    void CreateForm(const FormDesc& desc) override;
    void SetIcon(const TBitmap& icon) override;
    int ClientWidth() const override;
    int ClientHeight() const override;
    // The client width plus the window's frame, in the game's pixels.
    int FormWidth() const override;
    void* WindowHandle() override;
    void Run(const IdleHandler& onIdle) override;
    std::uint32_t Clock() override;
    void WaitForClock(std::uint32_t due) override;
    std::uint32_t TimeSeed() override;
    std::int64_t UnixTimeMs() override;
    // The executable's folder.
    std::string ExeDir() const override;
    // sav.dat beside the executable, or in %APPDATA%\pikotama where that
    // folder may not be written (save_location.h).
    SaveStore& Scores() override;

    struct Window;  // the window and what it keeps (win32_host.cpp)

private:
    void ShowPicture(const TBitmap& picture, bool frame) override;
    // Paused, the timer's resolution is let go; it is raised again on resuming.
    void StateChanged() override;
    void Zoom(int step) override;
    void ToggleFullScreen() override;
    void ShowBox(const std::string& text) override;
    bool HeldByState(int vk) override;
    HRESULT OpenSound(const GUID* guid, IDirectSound** out, IUnknown* outer, std::shared_ptr<audio::Mixer>& mixer,
                      std::string& whyNone) override;
    void PumpMessages() override;
    bool WaitMessage() override;

    std::unique_ptr<Window> w_;
};

}  // namespace plat
