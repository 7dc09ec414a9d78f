// The software device's objects: validation codes, reference counting,
// duplicates and Lock/Unlock, seen through the interfaces only.
#include <functional>
#include <string>

#include "runtime/audio/audio_device.h"
#include "tests/support/audio_fixture.h"

namespace audio_test {
namespace {

// The edit gets a descriptor and format that are valid together and spoils or replaces part of
// them. Changing the format alone is enough, because the descriptor points to it.
struct CreateCase {
    const char* name;
    std::function<void(DSBUFFERDESC&, WAVEFORMATEX&)> edit;
    HRESULT expected;
};

// Three things are checked for each case: the code returned, the out pointer, and, for a buffer
// that was made, that its one reference frees it. An unsupported tag, channel count or sample size
// is a bad format; fields that contradict each other or leave their range are invalid parameters.
TEST_F(AudioTest, CreateSoundBufferValidatesLikeTheDevice) {
    // The base format is 16-bit mono, so its block align is 1 * 16 / 8 = 2 and its byte rate 22050
    // * 2 = 44100; the cases with 4 and with 44101 contradict that. "Primary with format" also
    // zeroes the byte count, so the format left in place is the only thing wrong. The frame limit
    // case uses 8-bit mono, where one byte is one frame, to land exactly one frame over.
    const CreateCase cases[] = {
        {"plain wave", [](auto&, auto&) {}, DS_OK},
        {"long descriptor", [](auto& d, auto&) { d.dwSize = DSBUFFERDESC_SIZE; }, DS_OK},
        {"3D mono wave", [](auto& d, auto&) { d.dwFlags = 0xB2; }, DS_OK},
        {"8-bit stereo", [](auto&, auto& f) { f = Pcm(11025, 2, 8); }, DS_OK},
        {"primary", [](auto& d, auto&) { d = Desc(DSBCAPS_PRIMARYBUFFER, 0, nullptr); }, DS_OK},
        {"primary 3D", [](auto& d, auto&) { d = Desc(DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, nullptr); },
         DS_OK},
        {"size 0", [](auto& d, auto&) { d.dwSize = 0; }, DSERR_INVALIDPARAM},
        {"size 24", [](auto& d, auto&) { d.dwSize = 24; }, DSERR_INVALIDPARAM},
        {"primary with bytes", [](auto& d, auto&) { d = Desc(DSBCAPS_PRIMARYBUFFER, 64, nullptr); },
         DSERR_INVALIDPARAM},
        {"primary with format", [](auto& d, auto&) { d.dwFlags = DSBCAPS_PRIMARYBUFFER, d.dwBufferBytes = 0; },
         DSERR_INVALIDPARAM},
        {"below DSBSIZE_MIN", [](auto& d, auto&) { d.dwBufferBytes = DSBSIZE_MIN - 1; }, DSERR_INVALIDPARAM},
        {"above DSBSIZE_MAX", [](auto& d, auto&) { d.dwBufferBytes = DSBSIZE_MAX + 1; }, DSERR_INVALIDPARAM},
        {"no format", [](auto& d, auto&) { d.lpwfxFormat = nullptr; }, DSERR_INVALIDPARAM},
        {"not PCM", [](auto&, auto& f) { f.wFormatTag = 3; }, DSERR_BADFORMAT},
        {"no channels", [](auto&, auto& f) { f.nChannels = 0; }, DSERR_BADFORMAT},
        {"3 channels", [](auto&, auto& f) { f = Pcm(22050, 3, 16); }, DSERR_BADFORMAT},
        {"24 bits", [](auto&, auto& f) { f = Pcm(22050, 1, 24); }, DSERR_BADFORMAT},
        {"block align", [](auto&, auto& f) { f.nBlockAlign = 4; }, DSERR_INVALIDPARAM},
        {"byte rate", [](auto&, auto& f) { f.nAvgBytesPerSec += 1; }, DSERR_INVALIDPARAM},
        {"rate below min", [](auto&, auto& f) { f = Pcm(DSBFREQUENCY_MIN - 1, 1, 16); }, DSERR_INVALIDPARAM},
        {"rate above max", [](auto&, auto& f) { f = Pcm(DSBFREQUENCY_MAX + 1, 1, 16); }, DSERR_INVALIDPARAM},
        {"3D stereo", [](auto& d, auto& f) { d.dwFlags = 0xB2, f = Pcm(22050, 2, 16); }, DSERR_INVALIDPARAM},
        {"3D with pan", [](auto& d, auto&) { d.dwFlags = 0xB2 | DSBCAPS_CTRLPAN; }, DSERR_INVALIDPARAM},
        {"beyond the frame limit",
         [](auto& d, auto& f) { f = Pcm(22050, 1, 8), d.dwBufferBytes = audio::kMaxBufferFrames + 1; },
         DSERR_OUTOFMEMORY},
    };
    for (const auto& c : cases) {
        // Made anew for each case, so no edit carries over to the next. The format is declared
        // before the descriptor that points to it and must live through the call.
        WAVEFORMATEX f = Pcm(22050, 1, 16);
        DSBUFFERDESC d = Desc(kWaveFlags | DSBCAPS_STICKYFOCUS, 4410, &f);
        c.edit(d, f);
        // Starting from a non-null pointer shows that a failed call clears it; starting from null
        // would hide one that leaves it untouched. The pointer is never called through.
        auto* out = reinterpret_cast<IDirectSoundBuffer*>(&d);  // anything but null
        EXPECT_EQ(ds_->CreateSoundBuffer(&d, &out, nullptr), c.expected) << c.name;
        if (c.expected == DS_OK) {
            ASSERT_NE(out, nullptr) << c.name;
            EXPECT_EQ(out->Release(), 0u) << c.name;
        } else {
            EXPECT_EQ(out, nullptr) << c.name;
        }
    }

    WAVEFORMATEX f = Pcm(22050, 1, 16);
    DSBUFFERDESC d = Desc(kWaveFlags, 4410, &f);
    IDirectSoundBuffer* out = nullptr;
    EXPECT_EQ(ds_->CreateSoundBuffer(nullptr, &out, nullptr), DSERR_INVALIDPARAM);
    EXPECT_EQ(ds_->CreateSoundBuffer(&d, nullptr, nullptr), DSERR_INVALIDPARAM);
    // The device serves as the outer object only because it is a non-null pointer at hand.
    EXPECT_EQ(ds_->CreateSoundBuffer(&d, &out, reinterpret_cast<IUnknown*>(ds_)), DSERR_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    // Only the device itself is left: neither the refused calls nor the released buffers leave an
    // object behind.
    EXPECT_EQ(test_.LiveObjects(), 1);
}

// Three kinds of buffer are compared: a wave with the default controls, a wave made with the
// static flag alone and so without frequency control, and a primary buffer.
TEST_F(AudioTest, OperationsRefuseWhatTheBufferCannotDo) {
    IDirectSoundBuffer* wave = Mono16(std::vector<std::int16_t>(100));
    IDirectSoundBuffer* fixedRate = Mono16(std::vector<std::int16_t>(100), 22050, DSBCAPS_STATIC);
    DSBUFFERDESC pd = Desc(DSBCAPS_PRIMARYBUFFER, 0, nullptr);
    IDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(ds_->CreateSoundBuffer(&pd, &primary, nullptr), DS_OK);
    buffers_.push_back(primary);

    // Non-null at first, so that the refused duplications are seen to clear it.
    IDirectSoundBuffer* dup = wave;
    EXPECT_EQ(ds_->DuplicateSoundBuffer(nullptr, &dup), DSERR_INVALIDPARAM);
    EXPECT_EQ(dup, nullptr);
    EXPECT_EQ(ds_->DuplicateSoundBuffer(primary, &dup), DSERR_INVALIDCALL);
    EXPECT_EQ(dup, nullptr);

    void* iface = wave;
    // A 3D interface is given only by a buffer made for it: a plain wave has neither, and a
    // primary without the 3D control has no listener.
    EXPECT_EQ(wave->QueryInterface(IID_IDirectSound3DBuffer, &iface), E_NOINTERFACE);
    EXPECT_EQ(iface, nullptr);
    EXPECT_EQ(wave->QueryInterface(IID_IDirectSound3DListener, &iface), E_NOINTERFACE);
    EXPECT_EQ(primary->QueryInterface(IID_IDirectSound3DListener, &iface), E_NOINTERFACE);  // no CTRL3D
    EXPECT_EQ(primary->QueryInterface(IID_IDirectSound, &iface), E_NOINTERFACE);

    DWORD hz = 0;
    // Reading the frequency needs the same control as setting it.
    EXPECT_EQ(fixedRate->SetFrequency(44100), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(fixedRate->GetFrequency(&hz), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(primary->SetFrequency(44100), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(wave->SetFrequency(DSBFREQUENCY_MIN - 1), DSERR_INVALIDPARAM);
    EXPECT_EQ(wave->SetFrequency(DSBFREQUENCY_MAX + 1), DSERR_INVALIDPARAM);
    EXPECT_EQ(wave->SetFrequency(DSBFREQUENCY_MAX), DS_OK);
    // DSBFREQUENCY_ORIGINAL is a request, not a rate: the value read back is the format's own, not
    // the maximum set just before.
    EXPECT_EQ(wave->SetFrequency(DSBFREQUENCY_ORIGINAL), DS_OK);
    EXPECT_EQ(wave->GetFrequency(&hz), DS_OK);
    EXPECT_EQ(hz, TestAudioDevice::kRate);

    // Positions are in bytes: 100 samples of 2 bytes make 200, so the last frame starts at 198.
    EXPECT_EQ(wave->SetCurrentPosition(200), DSERR_INVALIDPARAM);  // one past the end
    EXPECT_EQ(wave->SetCurrentPosition(198), DS_OK);
    EXPECT_EQ(wave->Play(0, 1, 0), DSERR_INVALIDPARAM);  // priority without LOCDEFER
    // A primary buffer plays only when looping, and has no position to set.
    EXPECT_EQ(primary->Play(0, 0, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(primary->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(primary->SetCurrentPosition(0), DSERR_INVALIDCALL);
    // The levels run from 1 to DSSCL_WRITEPRIMARY; 0 and one above it fall outside.
    EXPECT_EQ(ds_->SetCooperativeLevel(nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(ds_->SetCooperativeLevel(nullptr, DSSCL_WRITEPRIMARY + 1), DSERR_INVALIDPARAM);
    EXPECT_EQ(ds_->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    EXPECT_EQ(wave->GetStatus(nullptr), DSERR_INVALIDPARAM);
}

// The object lives while any of its interfaces is held, though each one's Release reports its own
// count only.
TEST_F(AudioTest, EveryInterfacePointerCountsItsOwnReferences) {
    DSBUFFERDESC pd = Desc(DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, nullptr);
    IDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(ds_->CreateSoundBuffer(&pd, &primary, nullptr), DS_OK);
    IDirectSound3DListener* listener = nullptr;
    ASSERT_EQ(primary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&listener)), DS_OK);

    WAVEFORMATEX f = Pcm(22050, 1, 8);
    DSBUFFERDESC d = Desc(0xB2, 100, &f);
    IDirectSoundBuffer* wave = nullptr;
    ASSERT_EQ(ds_->CreateSoundBuffer(&d, &wave, nullptr), DS_OK);
    IDirectSound3DBuffer* b3d = nullptr;
    ASSERT_EQ(wave->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&b3d)), DS_OK);
    IDirectSoundBuffer* again = nullptr;
    // Asking the 3D interface for the buffer gives back the same pointer and adds to the buffer's
    // count, which is now 2.
    ASSERT_EQ(b3d->QueryInterface(IID_IDirectSoundBuffer, reinterpret_cast<void**>(&again)), DS_OK);
    EXPECT_EQ(again, wave);
    // The device, the primary and the wave: interfaces do not count as objects.
    EXPECT_EQ(test_.LiveObjects(), 3);

    // One reference from creation and one from the query, so this makes 3 and three releases bring
    // it to 0.
    EXPECT_EQ(wave->AddRef(), 3u);
    EXPECT_EQ(wave->Release(), 2u);
    EXPECT_EQ(wave->Release(), 1u);
    EXPECT_EQ(wave->Release(), 0u);
    EXPECT_EQ(test_.LiveObjects(), 3);  // the 3D interface still holds the buffer
    EXPECT_EQ(wave->Release(), 0u);     // an over-release frees nothing
    EXPECT_EQ(test_.LiveObjects(), 3);
    DS3DBUFFER p{};
    p.dwSize = sizeof p;
    // The 3D interface must go on working after the buffer's own count has reached 0.
    EXPECT_EQ(b3d->GetAllParameters(&p), DS_OK);
    // The last reference of either kind frees the wave, and the count of objects falls from 3 to
    // 2.
    EXPECT_EQ(b3d->Release(), 0u);
    EXPECT_EQ(test_.LiveObjects(), 2);
    EXPECT_EQ(primary->Release(), 0u);
    EXPECT_EQ(test_.LiveObjects(), 2);  // listener holds the primary
    EXPECT_EQ(listener->Release(), 0u);
    EXPECT_EQ(test_.LiveObjects(), 1);
}

TEST_F(AudioTest, ThreeDParametersAreValidatedAndKept) {
    IDirectSoundBuffer* wave = Mono16(std::vector<std::int16_t>(10), 22050, 0xB2);
    IDirectSound3DBuffer* b3d = nullptr;
    ASSERT_EQ(wave->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&b3d)), DS_OK);
    DS3DBUFFER p{};
    // The caller states the structure's size before the call, on reading as on writing.
    p.dwSize = sizeof p;
    ASSERT_EQ(b3d->GetAllParameters(&p), DS_OK);
    EXPECT_EQ(p.dwInsideConeAngle, 360u);
    EXPECT_EQ(p.flMinDistance, 1.0f);
    p.flMinDistance = 5.0f;
    p.vPosition = {1, 2, 3};
    EXPECT_EQ(b3d->SetAllParameters(&p, DS3D_IMMEDIATE), DS_OK);
    // 2 is neither DS3D_IMMEDIATE nor DS3D_DEFERRED.
    EXPECT_EQ(b3d->SetAllParameters(&p, 2), DSERR_INVALIDPARAM);
    EXPECT_EQ(b3d->SetAllParameters(nullptr, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
    DS3DBUFFER bad = p;
    // The parameters are otherwise valid; only the size, 4 bytes short of the structure's 64, is
    // wrong.
    bad.dwSize = 60;
    EXPECT_EQ(b3d->SetAllParameters(&bad, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);

    // A duplicate starts from the original's parameters.
    IDirectSoundBuffer* dup = nullptr;
    ASSERT_EQ(ds_->DuplicateSoundBuffer(wave, &dup), DS_OK);
    buffers_.push_back(dup);
    IDirectSound3DBuffer* dup3d = nullptr;
    ASSERT_EQ(dup->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&dup3d)), DS_OK);
    DS3DBUFFER q{};
    q.dwSize = sizeof q;
    ASSERT_EQ(dup3d->GetAllParameters(&q), DS_OK);
    // 5 is the value set on the original, not the default of 1 read at the start, so the
    // parameters were carried over.
    EXPECT_EQ(q.flMinDistance, 5.0f);
    EXPECT_EQ(q.vPosition.z, 3.0f);
    // The 3D interfaces hold references of their own and are released here; the buffers'
    // references are left to buffers_.
    dup3d->Release();
    b3d->Release();
}

TEST_F(AudioTest, LockHandsOutTheBufferAndWrapsAtItsEnd) {
    IDirectSoundBuffer* wave = Mono16({1, 2, 3, 4});
    // The second region starts with leftovers, so that a lock which does not wrap is seen to reset
    // both its pointer and its size.
    void *p1 = nullptr, *p2 = wave;
    DWORD n1 = 0, n2 = 99;
    ASSERT_EQ(wave->Lock(0, 8, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 8u);
    EXPECT_EQ(p2, nullptr);
    EXPECT_EQ(n2, 0u);
    // Four samples make 8 bytes. The start of the buffer is kept to measure later pointers
    // against, as the bytes stay in place from one lock to the next.
    auto* base = static_cast<std::uint8_t*>(p1);
    EXPECT_EQ(wave->Unlock(p1, n1, p2, n2), DS_OK);

    // From byte 6 only 8 - 6 = 2 bytes remain; the other 2 of the 4 asked for come from the start
    // of the buffer.
    ASSERT_EQ(wave->Lock(6, 4, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(p1, base + 6);
    EXPECT_EQ(n1, 2u);
    EXPECT_EQ(p2, base);
    EXPECT_EQ(n2, 2u);
    EXPECT_EQ(wave->Unlock(p1, n1, p2, n2), DS_OK);

    EXPECT_EQ(wave->Lock(6, 4, &p1, &n1, nullptr, nullptr, 0), DSERR_INVALIDPARAM);  // no room for region 2
    // Offset 8 is already the end, and 9 bytes are more than the buffer holds: a lock wraps once
    // but never covers a byte twice.
    EXPECT_EQ(wave->Lock(8, 1, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(wave->Lock(0, 9, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    // With this flag the byte count is ignored: 0 is asked for and all 8 are given.
    EXPECT_EQ(wave->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
    EXPECT_EQ(n1, 8u);
    std::uint8_t elsewhere[8];
    // Unlock takes only ranges inside the buffer: the first pointer is not in it, and 4 + 5 = 9
    // runs one byte past its end. Neither refusal keeps the correct call from succeeding
    // afterwards.
    EXPECT_EQ(wave->Unlock(elsewhere, 8, nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(wave->Unlock(base + 4, 5, nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(wave->Unlock(base, 8, nullptr, 0), DS_OK);
}

// 8-bit samples are unsigned around 0x80 and become (value - 0x80) * 256: 0xFF gives 127 * 256 =
// 32512, 0x00 gives -32768 and 0x90 gives 4096. 16-bit samples pass unchanged, and a mono sample
// goes to both sides.
TEST_F(AudioTest, UnlockConvertsEachFormatToStereo16) {
    const std::uint8_t u8[] = {0x80, 0xFF, 0x00, 0x90};
    const std::int16_t s16[] = {-32768, 32767, 5, -5};
    struct {
        WAVEFORMATEX format;
        const void* bytes;
        std::size_t size;
        std::vector<std::int16_t> frames;  // interleaved L R
    } cases[] = {
        {Pcm(44100, 1, 8), u8, 4, {0, 0, 32512, 32512, -32768, -32768, 4096, 4096}},
        {Pcm(44100, 2, 8), u8, 4, {0, 32512, -32768, 4096}},
        {Pcm(44100, 1, 16), s16, 8, {-32768, -32768, 32767, 32767, 5, 5, -5, -5}},
        {Pcm(44100, 2, 16), s16, 8, {-32768, 32767, 5, -5}},
    };
    for (auto& c : cases) {
        DSBUFFERDESC d = Desc(kWaveFlags, DWORD(c.size), &c.format);
        IDirectSoundBuffer* b = nullptr;
        ASSERT_EQ(ds_->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
        Fill(b, c.bytes, c.size);
        ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
        // The expected samples are interleaved, two to a frame, so half their number is rendered.
        std::vector<std::int16_t> out = test_.Render(c.frames.size() / 2);
        EXPECT_EQ(out, c.frames) << c.format.nChannels << " channels, " << c.format.wBitsPerSample << " bits";
        b->Release();
    }
}

TEST_F(AudioTest, DuplicatesShareSamplesButNotPositions) {
    IDirectSoundBuffer* wave = Mono16({10, 20, 30, 40, 50, 60});
    IDirectSoundBuffer* dup = nullptr;
    ASSERT_EQ(ds_->DuplicateSoundBuffer(wave, &dup), DS_OK);
    buffers_.push_back(dup);
    ASSERT_NE(dup, wave);

    void *a = nullptr, *b = nullptr;
    DWORD n = 0;
    // Without a second region the call is accepted, because a lock of all 12 bytes from 0 does not
    // wrap.
    ASSERT_EQ(wave->Lock(0, 12, &a, &n, nullptr, nullptr, 0), DS_OK);
    ASSERT_EQ(dup->Lock(0, 12, &b, &n, nullptr, nullptr, 0), DS_OK);
    EXPECT_EQ(a, b);  // one copy of the bytes
    // Written through the duplicate's lock and heard below from the original.
    static_cast<std::int16_t*>(b)[0] = 11;
    ASSERT_EQ(dup->Unlock(b, n, nullptr, 0), DS_OK);
    ASSERT_EQ(wave->Unlock(a, n, nullptr, 0), DS_OK);

    ASSERT_EQ(wave->Play(0, 0, 0), DS_OK);
    EXPECT_EQ(Left(2), (std::vector<std::int16_t>{11, 20}));
    EXPECT_EQ(Status(dup), 0u);
    EXPECT_EQ(Position(dup), 0u);
    // Two frames of 2 bytes have been played, and the duplicate, not started, is still at 0.
    EXPECT_EQ(Position(wave), 4u);
    ASSERT_EQ(dup->Play(0, 0, 0), DS_OK);
    // Both play now, each from its own place, and the mix adds them: the original's third and
    // fourth samples with the duplicate's first and second.
    EXPECT_EQ(Left(2), (std::vector<std::int16_t>{30 + 11, 40 + 20}));

    // The original going away leaves the duplicate playing.
    buffers_.erase(buffers_.begin());
    // The original is taken out of buffers_ before its last reference goes, so the list keeps no
    // pointer to it. The shared samples stay alive for the duplicate, which goes on from its
    // third.
    EXPECT_EQ(wave->Release(), 0u);
    EXPECT_EQ(Left(3), (std::vector<std::int16_t>{30, 40, 50}));
}

TEST(NullDevice, AcceptsTheComponentsWholeLifeInSilence) {
    IDirectSound* ds = nullptr;
    // The address of ds only stands for some non-null outer object; aggregation is refused here
    // just as on the software device.
    EXPECT_EQ(NullDirectSoundCreate(nullptr, &ds, reinterpret_cast<IUnknown*>(&ds)), DSERR_NOAGGREGATION);
    WalkTheComponentsLife(NullDirectSoundCreate);
}

}  // namespace
}  // namespace audio_test
