// The sound component: one audio device with its primary buffer, an optional
// 3D listener and a fixed set of channels; waves loaded whole from WAV files
// into static buffers; channels that play duplicates of those buffers; and one
// error path (log line, exception, halt) chosen by DebugOption.
//
// Life of a TDDSD: construct it, set its properties (SetDebugOption,
// ChannelCount, Use3D, StickyFocus), then call Loaded once, which opens the
// device and builds the channels. Without a device the component stays silent:
// waves load empty and channels do nothing. Waves must be destroyed before the
// TDDSD they were loaded on.
//
// With dsoExceptOnError, a failed release raises EDDSD out of the destructor
// of a TDDSD or a wave; destroy them with delete or at the end of a scope, not
// from a unique_ptr or during unwinding, where a throwing destructor ends the
// program.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/audio/dsound.h"
#include "runtime/exception.h"
#include "sound/interface_ref.h"

namespace sound {

enum TDDSDDebugOptionItem : std::uint8_t { dsoHaltOnError = 1, dsoDebugMessage = 2, dsoExceptOnError = 4 };
// A set of TDDSDDebugOptionItem bits.
using TDDSDDebugOption = std::uint8_t;

class EDDSD : public plat::Exception {
public:
    using plat::Exception::Exception;
};

// State shared by every TDDSD and by the reporting routines, which have no
// instance. The flags copy the DebugOption written last.
struct TDDSDUnitState {
    bool HaltOnErrorFlag = false;
    bool DebugMessageFlag = false;
    bool ExceptOnErrorFlag = false;
    // Log lines written by this run; the first one empties the log.
    std::int32_t DebugLineCount = 0;
    // Folder of "ddsd.debug": the executable's, as the last TDDSD was told.
    std::string LogDir;
    // Ends the process after a failed call, given what to tell the player;
    // empty means: the message to stderr, then std::exit(1).
    std::function<void(const std::string& message)> Halt;
    // The last reports no exception carried away, oldest first: what a halt
    // tells (a wave that failed to load is reported without halting, and the
    // halt comes later, when a channel cannot use it).
    static constexpr std::size_t kReportsKept = 4;
    std::deque<std::string> Reports;
    // The wave file being loaded, named by a halt during its load.
    std::string Loading;
};
// The one instance of the thread that plays the game (a board plays several
// games at once, one a thread, each with its own halt). Tests reach it to
// start a fresh "run".
TDDSDUnitState& UnitState();

// Logs and/or raises the message as the flags select; never ends the program.
void ReportError(const std::string& msg);
// Any non-zero code (a failed call, or a count left by Release) is reported
// with the code appended, then halts if selected; returns the code.
plat::HRESULT CheckResult(plat::HRESULT code, const std::string& msg);
// Replaces the routine that ends the process; an empty function restores the
// default (the message to stderr, then std::exit(1)). The routine receives
// the halt's message: the reports kept, one a line, the failing one last.
void SetHaltRoutine(std::function<void(const std::string& message)> halt);

class TDDSD;
class TDDSDChannel;
class TDDSDGenWave;

// The 3D parameters of one channel or one 3D wave.
class TDDSDParams3D {
public:
    // channel: whose 3D buffer receives and supplies the parameters, or null.
    // Starts at the defaults (min distance 5, max distance 100) or at the
    // given values; nothing is sent yet.
    explicit TDDSDParams3D(TDDSDChannel* channel);
    TDDSDParams3D(TDDSDChannel* channel, const plat::DS3DBUFFER& params);

    // The parameters, refreshed first from the channel's 3D buffer if it has one.
    plat::DS3DBUFFER GetParams();
    // Takes over source's parameters and sends them to the channel's 3D buffer.
    void AssignParams(TDDSDParams3D& source);

private:
    TDDSDChannel* FChannel;
    plat::DS3DBUFFER FParams;
};

// The listener parameters, sent once to the device's 3D listener.
class TDDSDListener {
public:
    explicit TDDSDListener(TDDSD& ddsd);
    const plat::DS3DLISTENER& Params() const { return FParams; }

private:
    TDDSD& FDDSD;
    plat::DS3DLISTENER FParams;
};

// One voice: plays its own duplicate of a wave's buffer from the start.
class TDDSDChannel {
public:
    explicit TDDSDChannel(TDDSD& ddsd);
    ~TDDSDChannel();
    TDDSDChannel(const TDDSDChannel&) = delete;
    TDDSDChannel& operator=(const TDDSDChannel&) = delete;

    // Binds a wave (null unbinds); the channel stops sounding either way.
    void setWaveData(TDDSDGenWave* wave);
    // Starts the bound sound from its beginning, once.
    void Play();
    void Stop();

    TDDSDParams3D& Params3D() { return FParams3D; }
    plat::IDirectSoundBuffer* Buffer() const { return FBuffer.Get(); }
    plat::IDirectSound3DBuffer* Buffer3D() const { return FBuffer3D.Get(); }

private:
    InterfaceRef<plat::IDirectSoundBuffer> FBuffer;
    InterfaceRef<plat::IDirectSound3DBuffer> FBuffer3D;
    TDDSD& FDDSD;
    TDDSDParams3D FParams3D;
};

class TDDSD {
public:
    // ownerWindow: the form's window handle, for the cooperative level;
    // create: opens the default device; exeDir: folder of the running
    // executable, where "ddsd.debug" is written.
    TDDSD(void* ownerWindow, plat::DirectSoundCreateFn create, std::string exeDir);
    ~TDDSD() noexcept(false);
    TDDSD(const TDDSD&) = delete;
    TDDSD& operator=(const TDDSD&) = delete;

    TDDSDDebugOption DebugOption() const { return FDebugOption; }
    // Also sets the unit flags, which every TDDSD shares.
    void SetDebugOption(TDDSDDebugOption option);

    // Properties, written before Loaded. ChannelCount is read once, when the
    // channels are built; Use3D when the device opens; StickyFocus by every
    // wave load.
    std::uint32_t ChannelCount = 8;
    bool Use3D = false;
    bool StickyFocus = true;

    // Called once when the properties are in place: builds the channels and
    // opens the device.
    void Loaded();
    // False only when the device could not be created.
    bool InitDirectSound();

    // The channel at index; an invalid index is reported (and halts when
    // selected), otherwise the result is null.
    TDDSDChannel* Channel(std::uint32_t index);

    bool Initialized() const { return FInitialized; }
    plat::IDirectSound* DirectSound() const { return FDirectSound.Get(); }
    plat::IDirectSoundBuffer* Primary() const { return FPrimary.Get(); }
    plat::IDirectSound3DListener* Listener3D() const { return FListener3D.Get(); }
    TDDSDListener* Listener() const { return FListener.get(); }

private:
    InterfaceRef<plat::IDirectSound> FDirectSound;
    InterfaceRef<plat::IDirectSoundBuffer> FPrimary;
    InterfaceRef<plat::IDirectSound3DListener> FListener3D;
    std::vector<std::unique_ptr<TDDSDChannel>> FChannels;
    bool FInitialized = false;
    std::unique_ptr<TDDSDListener> FListener;
    TDDSDDebugOption FDebugOption = 0;
    void* FOwnerWindow;
    plat::DirectSoundCreateFn FCreate;
};

// One sound effect: a RIFF WAVE file copied whole into a static buffer. A
// failed load leaves a wave without a buffer (unless the report raises).
class TDDSDGenWave {
public:
    TDDSDGenWave(TDDSD& ddsd, const std::string& fileName, bool is3D);
    virtual ~TDDSDGenWave() noexcept(false);
    TDDSDGenWave(const TDDSDGenWave&) = delete;
    TDDSDGenWave& operator=(const TDDSDGenWave&) = delete;

    plat::IDirectSoundBuffer* Buffer() const { return FBuffer.Get(); }
    const plat::WAVEFORMATEX& Format() const { return FFormat; }

private:
    void LoadWAV(const std::string& fileName, bool is3D);
    void ReleaseBuffer();

    InterfaceRef<plat::IDirectSoundBuffer> FBuffer;
    plat::WAVEFORMATEX FFormat{};
    TDDSD& FDDSD;
};

// A plain (2D) wave: the only kind the game loads.
class TDDSDWaveData : public TDDSDGenWave {
public:
    TDDSDWaveData(TDDSD& ddsd, const std::string& fileName);
};

// A wave whose buffer has 3D control; binding it hands its 3D parameters to
// the channel. They are the defaults unless given here or assigned later.
class TDDSDWave3D : public TDDSDGenWave {
public:
    TDDSDWave3D(TDDSD& ddsd, const std::string& fileName);
    TDDSDWave3D(TDDSD& ddsd, const std::string& fileName, const plat::DS3DBUFFER& params);
    TDDSDParams3D& Params3D() { return FParams3D; }

private:
    TDDSDParams3D FParams3D;
};

}  // namespace sound
