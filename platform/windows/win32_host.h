// The Windows host: one fixed dialog window (close button only) with the
// game's caption, drawn with GDI at a whole-number scale (window_scale.h),
// zoomed and shown full screen by the input map's keys; the message loop with
// its idle event; timeGetTime from the system and waits on a high-resolution
// waitable timer that a window message cuts short; keys through the input map
// (input_map.h), controllers through XInput; pause when minimised or without
// the keyboard (pause.h); mute kept in settings.txt; sound through the wave
// output (audio_winmm.h); the error box. Every string crosses the Win32 API as
// UTF-16.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/host/host.h"

namespace plat {

class Win32Host : public Host {
public:
    Win32Host();
    ~Win32Host() override;
    Win32Host(const Win32Host&) = delete;
    Win32Host& operator=(const Win32Host&) = delete;

    // Ends Run after the current idle event, as closing the window does.
    void Close();
    // The scale the picture is shown at.
    int Scale() const;

    void SetTitle(const std::string& title) override;
    // Throws plat::Exception when the window cannot be made.
    void CreateForm(const FormDesc& desc) override;
    void SetIcon(const TBitmap& icon) override;
    int ClientWidth() const override;
    int ClientHeight() const override;
    // The client width plus the window's frame, in the game's pixels.
    int FormWidth() const override;
    void* WindowHandle() override;
    void Run(const IdleHandler& onIdle) override;
    std::uint32_t timeGetTime() override;
    void WaitUntil(std::uint32_t due) override;
    std::uint32_t ClockSeed() override;
    std::int16_t GetKeyState(int vk) override;
    void Present(const TBitmap& backBuffer) override;
    void ShowError(const std::string& message, const std::string& file = {}) override;
    // The executable's folder.
    std::string ExeDir() const override;
    // sav.dat beside the executable, or in %APPDATA%\pikotama where that
    // folder may not be written (save_location.h).
    SaveStore& ScoreStore() override;
    HRESULT DirectSoundCreate(const GUID* guid, IDirectSound** out, IUnknown* outer) override;

    struct State;  // the window and everything it keeps (win32_host.cpp)

private:
    std::unique_ptr<State> s_;
};

}  // namespace plat
