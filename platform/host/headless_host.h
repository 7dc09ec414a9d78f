// A host without a screen, for tests and the replay driver: the clock only
// moves when told to (or when the game waits), keys are set by the caller,
// presented frames are kept for inspection and errors are recorded.
//
// The message loop has no messages: Run raises idle events until Close() (the
// window being closed) or until the idle-event budget is used up. Paused, the
// loop would wait for a key or the focus, which only the caller can give: Run
// returns at once.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/host.h"
#include "platform/host/input_map.h"
#include "platform/host/pause.h"
#include "platform/storage/file_store.h"

namespace plat {

class HeadlessHost : public Host {
public:
    // Bits of SetKeys.
    static constexpr std::uint8_t kKeyLeft = 1 << 0;
    static constexpr std::uint8_t kKeyRight = 1 << 1;
    static constexpr std::uint8_t kKeyUp = 1 << 2;
    static constexpr std::uint8_t kKeyDown = 1 << 3;
    static constexpr std::uint8_t kKeySpace = 1 << 4;
    // Run stops after this many idle events unless told otherwise.
    static constexpr std::uint64_t kDefaultIdleBudget = 10'000'000;

    HeadlessHost();
    ~HeadlessHost() override;

    // --- What a test or the replay driver controls ---
    void SetTime(std::uint32_t ms) { now_ = ms; }
    // Moves the clock on, wrapping after 2^32 ms like the real counter.
    void Advance(std::uint32_t ms) { now_ += ms; }
    void SetKey(int vk, bool down);
    // All five keys at once, from the kKey* bits; the other keys are released.
    void SetKeys(std::uint8_t mask);
    void SetClockSeed(std::uint32_t seed) { seed_ = seed; }
    // Also moves the score store to DIR/sav.dat, unless UseScoreStore chose another.
    void SetExeDir(std::string dir);
    // The store ScoreStore() answers from now on (a MemoryStore: a replay
    // checked or watched writes no file).
    void UseScoreStore(std::unique_ptr<SaveStore> store) { storeOverride_ = std::move(store); }
    // The device DirectSoundCreate opens; the silent device by default.
    void SetAudio(DirectSoundCreateFn create) { audio_ = std::move(create); }
    // Keeps ShowError off stderr (it still records the message).
    void SetQuiet(bool quiet) { quiet_ = quiet; }
    // How Halt ends the program once the message is recorded: std::exit by
    // default. A test may throw instead; `exit` must not return.
    void SetExit(std::function<void(int code)> exit) { exit_ = std::move(exit); }
    // Idle events Run may raise before it returns.
    void SetIdleBudget(std::uint64_t events) { budget_ = events; }
    // The window is closed: Run returns once the current idle event is over.
    void Close() { closed_ = true; }
    // A key of the keyboard, as a real host hears it: game keys are held,
    // host commands carried out (input_map.h).
    void KeyEvent(Key key, std::uint8_t mods, bool down, bool repeat = false);
    void PressKey(Key key, std::uint8_t mods = kNoMods) {
        KeyEvent(key, mods, true);
        KeyEvent(key, mods, false);
    }
    // The window loses the keyboard or is minimised (false), or has it again.
    // Away, no idle event runs and every key is released.
    void SetFocus(bool focused);

    // Raises at most `events` idle events (fewer when the handler closes the
    // window) and returns how many ran. Does not reopen
    // a closed window.
    std::uint64_t RunIdleEvents(std::uint64_t events, const IdleHandler& onIdle);

    // --- What a test reads back ---
    bool Closed() const { return closed_; }
    const std::string& Title() const { return title_; }
    const FormDesc& Form() const { return form_; }
    bool FormCreated() const { return formCreated_; }
    // The client area as the last Present left it (the form's colour before that).
    const TBitmap& LastFrame() const { return frame_; }
    std::uint64_t PresentCount() const { return presents_; }
    // Every ShowError message, full stop applied, oldest first.
    const std::vector<std::string>& Errors() const { return errors_; }
    std::uint64_t IdleEvents() const { return idleEvents_; }
    // The size of the last icon set (0 x 0: none).
    int IconWidth() const { return iconWidth_; }
    int IconHeight() const { return iconHeight_; }
    // Milliseconds the clock moved in WaitUntil, in all, and how many calls
    // made it move.
    std::uint64_t WaitedMs() const { return waited_; }
    std::uint64_t Waits() const { return waits_; }
    bool Paused() const { return pause_.Paused(); }
    bool Muted() const { return muted_; }
    // The view commands (zoom, full screen) in the order they came; a
    // headless host has no view to change.
    const std::vector<Command>& ViewCommands() const { return viewCommands_; }

    // --- Host ---
    void SetTitle(const std::string& title) override { title_ = title; }
    void CreateForm(const FormDesc& desc) override;
    void SetIcon(const TBitmap& icon) override {
        iconWidth_ = icon.Width();
        iconHeight_ = icon.Height();
    }
    int ClientWidth() const override { return form_.clientWidth; }
    int ClientHeight() const override { return form_.clientHeight; }
    // The width a window system without frame information reports: the
    // client plus a 3-pixel dialog frame on each side.
    int FormWidth() const override { return form_.clientWidth + 2 * kAssumedFrame; }
    void* WindowHandle() override { return this; }
    void Run(const IdleHandler& onIdle) override;
    std::uint32_t timeGetTime() override { return now_; }
    // No message can arrive: the clock moves on to `due`.
    void WaitUntil(std::uint32_t due) override;
    std::uint32_t ClockSeed() override { return seed_; }
    std::int16_t GetKeyState(int vk) override;
    void Present(const TBitmap& backBuffer) override;
    void ShowError(const std::string& message, const std::string& file = {}) override;
    // Records the message as ShowError does, then ends the program (SetExit).
    [[noreturn]] void Halt(const std::string& message) override;
    std::string ExeDir() const override { return exeDir_; }
    // A FileStore on ExeDir()/sav.dat.
    SaveStore& ScoreStore() override { return storeOverride_ ? *storeOverride_ : store_; }
    HRESULT DirectSoundCreate(const GUID* guid, IDirectSound** out, IUnknown* outer) override;

private:
    void ReleaseKeys();

    std::string title_;
    FormDesc form_;
    int iconWidth_ = 0;
    int iconHeight_ = 0;
    bool formCreated_ = false;
    TBitmap frame_;
    std::uint64_t presents_ = 0;
    std::uint32_t now_ = 0;
    std::uint64_t waited_ = 0;
    std::uint64_t waits_ = 0;
    std::uint32_t seed_ = 0;
    std::string exeDir_ = ".";
    FileStore store_{exeDir_ + "/sav.dat"};
    std::unique_ptr<SaveStore> storeOverride_;
    DirectSoundCreateFn audio_;
    bool keys_[256] = {};
    InputState input_;
    PauseState pause_;
    bool muted_ = false;
    std::vector<Command> viewCommands_;
    std::vector<std::string> errors_;
    bool quiet_ = false;
    std::function<void(int code)> exit_;
    bool closed_ = false;
    std::uint64_t budget_ = kDefaultIdleBudget;
    std::uint64_t idleEvents_ = 0;
};

}  // namespace plat
