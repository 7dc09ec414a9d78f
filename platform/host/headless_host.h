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

#include "platform/host/host_shell.h"
#include "platform/storage/file_store.h"

namespace plat {

class HeadlessHost : public HostShell {
public:
    // Bits of SetKeys (game_keys.h).
    static constexpr std::uint8_t kKeyLeft = GameKeyBit(VK_LEFT);
    static constexpr std::uint8_t kKeyRight = GameKeyBit(VK_RIGHT);
    static constexpr std::uint8_t kKeyUp = GameKeyBit(VK_UP);
    static constexpr std::uint8_t kKeyDown = GameKeyBit(VK_DOWN);
    static constexpr std::uint8_t kKeySpace = GameKeyBit(VK_SPACE);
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
    // The wall clock (UnixTimeMs), in milliseconds since 1970-01-01T00:00:00Z.
    void SetUnixTimeMs(std::int64_t ms) { unixMs_ = ms; }
    // Also moves the score store to DIR/sav.dat, unless UseScoreStore chose another.
    void SetExeDir(std::string dir);
    // The store ScoreStore() answers from now on (a MemoryStore: a replay
    // checked or watched writes no file).
    void UseScoreStore(std::unique_ptr<SaveStore> store) { storeOverride_ = std::move(store); }
    // The player's settings (mute) kept in `store` from now on; without one
    // they last as long as the host.
    void KeepSettingsIn(std::unique_ptr<SaveStore> store) { UseSettings(std::move(store)); }
    // Where the last game's replay and the best one are kept; none by
    // default (the replay driver and the checks keep nothing).
    using HostShell::KeepReplaysIn;
    // The device DirectSoundCreate opens; the silent device by default.
    void SetAudio(DirectSoundCreateFn create) { audio_ = std::move(create); }
    // Keeps ShowError and the other lines off stderr (errors are still recorded).
    void SetQuiet(bool quiet) { quiet_ = quiet; }
    // How Halt ends the program once the message is recorded: std::exit by
    // default. A test may throw instead; `exit` must not return.
    void SetExit(std::function<void(int code)> exit) { exit_ = std::move(exit); }
    // Idle events Run may raise before it returns.
    void SetIdleBudget(std::uint64_t events) { budget_ = events; }
    // A key of the keyboard, a controller's button, a touch, as a real host
    // hears them: game keys are held, host commands carried out (input_map.h).
    void KeyEvent(Key key, std::uint8_t mods, bool down, bool repeat = false) { OnKey(key, mods, down, repeat); }
    void PressKey(Key key, std::uint8_t mods = kNoMods) {
        KeyEvent(key, mods, true);
        KeyEvent(key, mods, false);
    }
    void PadEvent(PadControl control, bool down) { OnPad(control, down); }
    void TouchEvent(Touch touch, bool down) { OnTouch(touch, down); }
    // Runs before each idle event, as a real loop handles its messages: a
    // test's keys and window events while the program runs.
    void OnMessages(std::function<void()> messages) { messages_ = std::move(messages); }
    // The window loses the keyboard or is minimised (false), or has it again.
    // Away, no idle event runs and every key is released.
    void SetFocus(bool focused) { SetAway(kUnfocused, !focused); }

    // Raises at most `events` idle events (fewer when the handler closes the
    // window) and returns how many ran. Does not reopen a closed window.
    std::uint64_t RunIdleEvents(std::uint64_t events, const IdleHandler& onIdle) {
        const std::uint64_t ran = RunLoop(onIdle, events);
        idleEvents_ += ran;
        return ran;
    }

    // --- What a test reads back ---
    const FormDesc& Form() const { return form_; }
    bool FormCreated() const { return formCreated_; }
    int FormsCreated() const { return formsCreated_; }
    std::uint64_t PresentCount() const { return presents_; }
    // What a desktop window would show now: the last frame or the pause's
    // picture, with the marks the window draws over it.
    const TBitmap& ScreenPicture() { return Marked(Shown()); }
    // The game's frames put on the screen (a watched title screen's are not).
    std::uint64_t ShownCount() const { return shown_; }
    // Every ShowError message, full stop applied, oldest first.
    const std::vector<std::string>& Errors() const { return errors_; }
    // Every line said on stderr (quiet or not), oldest first.
    const std::vector<std::string>& Lines() const { return lines_; }
    std::uint64_t IdleEvents() const { return idleEvents_; }
    // The size of the last icon set (0 x 0: none).
    int IconWidth() const { return iconWidth_; }
    int IconHeight() const { return iconHeight_; }
    // Milliseconds the clock moved in WaitUntil, in all, and how many calls
    // made it move.
    std::uint64_t WaitedMs() const { return waited_; }
    std::uint64_t Waits() const { return waits_; }
    // The view commands (zoom, full screen) in the order they came; a
    // headless host has no view to change.
    const std::vector<Command>& ViewCommands() const { return viewCommands_; }

    // --- Host ---
    void CreateForm(const FormDesc& desc) override;
    void SetIcon(const TBitmap& icon) override {
        iconWidth_ = icon.Width();
        iconHeight_ = icon.Height();
    }
    int ClientWidth() const override { return form_.clientWidth; }
    int ClientHeight() const override { return form_.clientHeight; }
    // The width a window system without frame information reports.
    int FormWidth() const override { return form_.clientWidth + 2 * kAssumedFrame; }
    void* WindowHandle() override { return this; }
    // The message loop has no messages: idle events until Close() or until
    // the budget is used up. Paused, the loop would wait for a key or the
    // focus, which only the caller can give: Run returns at once.
    void Run(const IdleHandler& onIdle) override { RunIdleEvents(budget_, onIdle); }
    std::uint32_t Clock() override { return now_; }
    // No message can arrive: the clock moves on to `due`.
    void WaitForClock(std::uint32_t due) override;
    std::uint32_t TimeSeed() override { return seed_; }
    std::int64_t UnixTimeMs() override { return unixMs_; }
    void Present(const TBitmap& backBuffer) override {
        HostShell::Present(backBuffer);
        ++presents_;
    }
    // Records the message as ShowError does, then ends the program (SetExit).
    [[noreturn]] void Halt(const std::string& message) override;
    std::string ExeDir() const override { return exeDir_; }
    // A FileStore on ExeDir()/sav.dat.
    SaveStore& Scores() override { return storeOverride_ ? *storeOverride_ : store_; }

private:
    void ShowPicture(const TBitmap&, bool frame) override { shown_ += frame ? 1 : 0; }
    void Zoom(int step) override { viewCommands_.push_back(step < 0 ? Command::ZoomOut : Command::ZoomIn); }
    void ToggleFullScreen() override { viewCommands_.push_back(Command::FullScreen); }
    void ShowBox(const std::string& text) override { errors_.push_back(text); }
    void Say(const std::string& line) override;
    void ReleaseHeld() override;
    bool HeldByState(int vk) override { return vk >= 0 && vk < int(std::size(keys_)) && keys_[vk]; }
    HRESULT OpenSound(const GUID* guid, IDirectSound** out, IUnknown* outer, std::shared_ptr<audio::Mixer>& mixer,
                      std::string& whyNone) override;
    void PumpMessages() override {
        if (messages_) messages_();
    }
    bool WaitMessage() override { return false; }

    FormDesc form_;
    int iconWidth_ = 0;
    int iconHeight_ = 0;
    bool formCreated_ = false;
    int formsCreated_ = 0;
    std::uint64_t presents_ = 0;
    std::uint64_t shown_ = 0;
    std::uint32_t now_ = 0;
    std::uint64_t waited_ = 0;
    std::uint64_t waits_ = 0;
    std::uint32_t seed_ = 0;
    std::int64_t unixMs_ = 0;
    std::string exeDir_ = ".";
    FileStore store_{exeDir_ + "/sav.dat"};
    std::unique_ptr<SaveStore> storeOverride_;
    DirectSoundCreateFn audio_;
    bool keys_[256] = {};
    std::vector<Command> viewCommands_;
    std::function<void()> messages_;
    std::vector<std::string> errors_;
    std::vector<std::string> lines_;
    bool quiet_ = false;
    std::function<void(int code)> exit_;
    std::uint64_t budget_ = kDefaultIdleBudget;
    std::uint64_t idleEvents_ = 0;
};

}  // namespace plat
