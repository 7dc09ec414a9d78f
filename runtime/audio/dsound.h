// The audio device contract: DirectSound's published interfaces, structures,
// flags and result codes, written out as our own C++ so that the sound
// component runs unchanged on any backend (each system's output, silent, recording test).
#pragma once
#include <cstdint>
#include <functional>

namespace plat {

using HRESULT = std::int32_t;
using DWORD = std::uint32_t;
using ULONG = std::uint32_t;
using LONG = std::int32_t;
using WORD = std::uint16_t;

// Equality compares every field, including all eight bytes of Data4.
struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2, Data3;
    std::uint8_t Data4[8];
    friend bool operator==(const GUID&, const GUID&) = default;
};
using REFIID = const GUID&;

// Result codes.
constexpr HRESULT DS_OK = 0;
// Nonzero yet a success: a test for a negative value accepts it, while a comparison with DS_OK
// does not.
constexpr HRESULT S_FALSE = 1;
// The top bit is set, so the value is negative once cast to the signed HRESULT. That sign marks a
// failure.
constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002u);
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
constexpr HRESULT CLASS_E_NOAGGREGATION = HRESULT(0x80040110u);
// DirectSound's own codes share the upper half 0x8878 and differ in the low 16 bits, here 10.
constexpr HRESULT DSERR_ALLOCATED = HRESULT(0x8878000Au);
constexpr HRESULT DSERR_CONTROLUNAVAIL = HRESULT(0x8878001Eu);
// An alias with the same value as E_INVALIDARG, so a switch cannot have a case for both.
constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DSERR_INVALIDCALL = HRESULT(0x88780032u);
constexpr HRESULT DSERR_GENERIC = E_FAIL;
constexpr HRESULT DSERR_PRIOLEVELNEEDED = HRESULT(0x88780046u);
constexpr HRESULT DSERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DSERR_BADFORMAT = HRESULT(0x88780064u);
constexpr HRESULT DSERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DSERR_NODRIVER = HRESULT(0x88780078u);
constexpr HRESULT DSERR_ALREADYINITIALIZED = HRESULT(0x88780082u);
constexpr HRESULT DSERR_NOAGGREGATION = CLASS_E_NOAGGREGATION;
constexpr HRESULT DSERR_BUFFERLOST = HRESULT(0x88780096u);
constexpr HRESULT DSERR_OTHERAPPHASPRIO = HRESULT(0x887800A0u);
constexpr HRESULT DSERR_UNINITIALIZED = HRESULT(0x887800AAu);
constexpr HRESULT DSERR_NOINTERFACE = E_NOINTERFACE;

// Cooperative levels.
constexpr DWORD DSSCL_NORMAL = 1;
// Levels are plain values, not bits to combine: 3 is its own level, not 1 and 2 together.
constexpr DWORD DSSCL_PRIORITY = 2;
constexpr DWORD DSSCL_EXCLUSIVE = 3;
constexpr DWORD DSSCL_WRITEPRIMARY = 4;

// Buffer capabilities.
constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x00000001;
// These are bits to be combined: static with frequency, pan and volume control is 0x02 + 0x20 +
// 0x40 + 0x80 = 0xE2.
constexpr DWORD DSBCAPS_STATIC = 0x00000002;
constexpr DWORD DSBCAPS_LOCHARDWARE = 0x00000004;
constexpr DWORD DSBCAPS_LOCSOFTWARE = 0x00000008;
constexpr DWORD DSBCAPS_CTRL3D = 0x00000010;
constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x00000020;
constexpr DWORD DSBCAPS_CTRLPAN = 0x00000040;
constexpr DWORD DSBCAPS_CTRLVOLUME = 0x00000080;
constexpr DWORD DSBCAPS_CTRLPOSITIONNOTIFY = 0x00000100;
constexpr DWORD DSBCAPS_CTRLFX = 0x00000200;
constexpr DWORD DSBCAPS_STICKYFOCUS = 0x00004000;
constexpr DWORD DSBCAPS_GLOBALFOCUS = 0x00008000;
constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x00010000;
constexpr DWORD DSBCAPS_MUTE3DATMAXDISTANCE = 0x00020000;
constexpr DWORD DSBCAPS_LOCDEFER = 0x00040000;

// Looping is bit 1 when passed to Play but bit 4 when reported by GetStatus, so the two constants
// cannot be swapped.
constexpr DWORD DSBPLAY_LOOPING = 0x00000001;
constexpr DWORD DSBSTATUS_PLAYING = 0x00000001;
constexpr DWORD DSBSTATUS_BUFFERLOST = 0x00000002;
constexpr DWORD DSBSTATUS_LOOPING = 0x00000004;
constexpr DWORD DSBLOCK_FROMWRITECURSOR = 0x00000001;
constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x00000002;

constexpr DWORD DSBSIZE_MIN = 4;
// 268435455 bytes. The software device's frame limit is reached sooner: 2^24 frames of 4 bytes are
// 67108864.
constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;
constexpr DWORD DSBFREQUENCY_MIN = 100;
constexpr DWORD DSBFREQUENCY_MAX = 200000;
// Lies below DSBFREQUENCY_MIN on purpose of meaning: it asks for the format's own rate, so a range
// check must let it through.
constexpr DWORD DSBFREQUENCY_ORIGINAL = 0;

constexpr DWORD DS3D_IMMEDIATE = 0;
constexpr DWORD DS3D_DEFERRED = 1;
constexpr DWORD DS3DMODE_NORMAL = 0;
constexpr DWORD DS3DMODE_HEADRELATIVE = 1;
constexpr DWORD DS3DMODE_DISABLE = 2;

constexpr WORD WAVE_FORMAT_PCM = 1;

#pragma pack(push, 1)
// Packed because normal alignment would pad the structure to 20 bytes, while the wave format
// header is 18.
struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    // The sample rate times nBlockAlign: 22050 Hz in 16-bit stereo is 22050 * 4 = 88200.
    DWORD nAvgBytesPerSec;
    // Bytes in one frame, nChannels * wBitsPerSample / 8: 2 * 16 / 8 = 4.
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);

// dwSize is 20 for the form without guid3DAlgorithm (the only form the sound
// component sends), 36 with it.
struct DSBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    // The description only points to the format; the caller keeps ownership of it.
    WAVEFORMATEX* lpwfxFormat;
    // Present only when dwSize is 36. With the 20-byte form it must not be read.
    GUID guid3DAlgorithm;
};
// Sizes of the 32-bit layout, written as constants because sizeof gives 40 where pointers take 8
// bytes.
constexpr DWORD DSBUFFERDESC1_SIZE = 20;
constexpr DWORD DSBUFFERDESC_SIZE = 36;

struct D3DVECTOR {
    float x, y, z;
};

struct DS3DBUFFER {
    // Set by the caller before the structure is passed, also when it is to be filled in.
    DWORD dwSize;
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    // Cone angles are in degrees. Inside the inner cone the sound is at full volume, and beyond
    // the outer one lConeOutsideVolume applies.
    DWORD dwInsideConeAngle;
    DWORD dwOutsideConeAngle;
    D3DVECTOR vConeOrientation;
    // In hundredths of a decibel, from 0 for no change down to -10000.
    LONG lConeOutsideVolume;
    float flMinDistance;
    float flMaxDistance;
    DWORD dwMode;
};
static_assert(sizeof(DS3DBUFFER) == 64);

// As large as DS3DBUFFER, so dwSize cannot tell the two structures apart.
struct DS3DLISTENER {
    DWORD dwSize;
    D3DVECTOR vPosition;
    D3DVECTOR vVelocity;
    D3DVECTOR vOrientFront;
    D3DVECTOR vOrientTop;
    float flDistanceFactor;
    float flRolloffFactor;
    float flDopplerFactor;
};
static_assert(sizeof(DS3DLISTENER) == 64);

// What a device's 3D buffer and listener hold until told otherwise.
inline DS3DBUFFER DefaultBuffer3D() {
    DS3DBUFFER p{};
    p.dwSize = sizeof p;
    p.dwInsideConeAngle = 360;
    p.dwOutsideConeAngle = 360;
    p.vConeOrientation = {0.0f, 0.0f, 1.0f};
    p.flMinDistance = 1.0f;
    p.flMaxDistance = 1.0e9f;
    p.dwMode = DS3DMODE_NORMAL;
    return p;
}

inline DS3DLISTENER DefaultListener() {
    DS3DLISTENER p{};
    p.dwSize = sizeof p;
    p.vOrientFront = {0.0f, 0.0f, 1.0f};
    p.vOrientTop = {0.0f, 1.0f, 0.0f};
    p.flDistanceFactor = 1.0f;
    p.flRolloffFactor = 1.0f;
    p.flDopplerFactor = 1.0f;
    return p;
}

constexpr GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// The four DirectSound identifiers differ only in the last digit of Data1, so a comparison must
// include that field.
constexpr GUID IID_IDirectSound = {0x279AFA83, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
constexpr GUID IID_IDirectSoundBuffer = {
    0x279AFA85, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
constexpr GUID IID_IDirectSound3DListener = {
    0x279AFA84, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
constexpr GUID IID_IDirectSound3DBuffer = {
    0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};

// Reference counting as the sound component relies on it: every interface
// pointer (one obtained with QueryInterface included) counts its own
// references, and Release returns the count that remains on that pointer.
// Objects delete themselves; nobody deletes through an interface.
class IUnknown {
public:
    // A pointer obtained here carries a reference of its own and needs its own Release.
    virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    // Protected, so deleting through an interface pointer does not compile and Release stays the
    // way to let go.
    virtual ~IUnknown() = default;
};

class IDirectSoundBuffer : public IUnknown {
public:
    virtual HRESULT GetStatus(DWORD* status) = 0;
    // A range that passes the end comes back in two parts: 300 bytes from offset 900 of a
    // 1000-byte buffer are 100 at ptr1 and 200 at ptr2, the buffer's start. Without a wrap the
    // second part is empty.
    virtual HRESULT Lock(DWORD offset, DWORD bytes, void** ptr1, DWORD* bytes1, void** ptr2, DWORD* bytes2,
                         DWORD flags) = 0;
    // Takes the pointers Lock returned, with the number of bytes actually written to each part.
    virtual HRESULT Unlock(void* ptr1, DWORD bytes1, void* ptr2, DWORD bytes2) = 0;
    virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
    virtual HRESULT Stop() = 0;
    // In bytes, while the mixer counts frames: byte 400 of a 16-bit stereo buffer is frame 100.
    virtual HRESULT SetCurrentPosition(DWORD position) = 0;
    virtual HRESULT GetCurrentPosition(DWORD* play, DWORD* write) = 0;
    virtual HRESULT SetFrequency(DWORD frequency) = 0;
    virtual HRESULT GetFrequency(DWORD* frequency) = 0;
};

class IDirectSound3DBuffer : public IUnknown {
public:
    virtual HRESULT GetAllParameters(DS3DBUFFER* params) = 0;
    // `apply` is DS3D_IMMEDIATE or DS3D_DEFERRED.
    virtual HRESULT SetAllParameters(const DS3DBUFFER* params, DWORD apply) = 0;
};

class IDirectSound3DListener : public IUnknown {
public:
    virtual HRESULT GetAllParameters(DS3DLISTENER* params) = 0;
    virtual HRESULT SetAllParameters(const DS3DLISTENER* params, DWORD apply) = 0;
};

class IDirectSound : public IUnknown {
public:
    virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out, IUnknown* outer) = 0;
    // The duplicate shares the original's sample memory but has its own position, frequency and
    // play state.
    virtual HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** out) = 0;
    virtual HRESULT SetCooperativeLevel(void* window, DWORD level) = 0;
};

// How a sound component gets its device: the default device when guid is null.
using DirectSoundCreateFn = std::function<HRESULT(const GUID* guid, IDirectSound** out, IUnknown* outer)>;

// A device that is always there, plays nothing and accepts every valid call.
HRESULT NullDirectSoundCreate(const GUID* guid, IDirectSound** out, IUnknown* outer);

}  // namespace plat
