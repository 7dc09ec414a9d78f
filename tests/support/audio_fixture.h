// Buffers and formats for the audio tests, built on the recording device so
// that a test can pump the mixer itself.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "runtime/audio/audio_device.h"
#include "runtime/audio/audio_test_device.h"
#include "runtime/audio/dsound.h"
#include "tests/support/output_wait.h"

namespace audio_test {

using namespace plat;

inline WAVEFORMATEX Pcm(DWORD rate, WORD channels, WORD bits) {
    const WORD align = WORD(channels * bits / 8);
    return {WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
}

inline DSBUFFERDESC Desc(DWORD flags, DWORD bytes, WAVEFORMATEX* format) {
    DSBUFFERDESC d{};
    d.dwSize = DSBUFFERDESC1_SIZE;
    d.dwFlags = flags;
    d.dwBufferBytes = bytes;
    d.lpwfxFormat = format;
    return d;
}

constexpr DWORD kWaveFlags = DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;

// A wave buffer of the device holding `samples` in format `f`.
inline IDirectSoundBuffer* Buffer(IDirectSound* ds, WAVEFORMATEX f, const std::vector<std::int16_t>& samples) {
    DSBUFFERDESC d = Desc(kWaveFlags, DWORD(samples.size() * 2), &f);
    IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
    if (!b) return nullptr;
    void *p1, *p2;
    DWORD n1, n2;
    EXPECT_EQ(b->Lock(0, d.dwBufferBytes, &p1, &n1, &p2, &n2, 0), DS_OK);
    std::memcpy(p1, samples.data(), n1);
    EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    return b;
}

// Waits (the game thread blocked) until a one-shot has been played out by
// a device's own output thread, however long that thread takes to get to it.
inline bool PlaysToTheEnd(IDirectSoundBuffer* b) {
    const std::shared_ptr<audio::Mixer> mixer = audio::MixerOf(b);
    if (!mixer || b->Play(0, 0, 0) != DS_OK) return false;
    return testsupport::OnceRendered(*mixer, [b] {
        DWORD status = DSBSTATUS_PLAYING;
        b->GetStatus(&status);
        return status == 0;
    });
}

// Takes a device through every call the sound component makes in its life:
// open, primary buffer and listener, one wave loaded and duplicated, a cue,
// then every release in teardown order. Each call must succeed and each
// release must leave no reference. `whileOpen` runs before the releases.
inline void WalkTheComponentsLife(const DirectSoundCreateFn& create, const std::function<void()>& whileOpen = {}) {
    IDirectSound* ds = nullptr;
    ASSERT_EQ(create(nullptr, &ds, nullptr), DS_OK);
    ASSERT_NE(ds, nullptr);
    ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
    DSBUFFERDESC pd = Desc(DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D, 0, nullptr);
    IDirectSoundBuffer* primary = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&pd, &primary, nullptr), DS_OK);
    IDirectSound3DListener* listener = nullptr;
    ASSERT_EQ(primary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&listener)), DS_OK);
    DS3DLISTENER lp{};
    lp.dwSize = sizeof lp;
    ASSERT_EQ(listener->SetAllParameters(&lp, DS3D_IMMEDIATE), DS_OK);

    WAVEFORMATEX f = Pcm(22050, 1, 16);
    DSBUFFERDESC d = Desc(kWaveFlags | DSBCAPS_STICKYFOCUS, 4410, &f);
    IDirectSoundBuffer* wave = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&d, &wave, nullptr), DS_OK);
    void *p1, *p2;
    DWORD n1, n2;
    ASSERT_EQ(wave->Lock(0, 4410, &p1, &n1, &p2, &n2, 0), DS_OK);
    ASSERT_EQ(wave->Unlock(p1, n1, p2, n2), DS_OK);
    ASSERT_EQ(wave->SetFrequency(22050), DS_OK);
    IDirectSoundBuffer* dup = nullptr;
    ASSERT_EQ(ds->DuplicateSoundBuffer(wave, &dup), DS_OK);
    ASSERT_EQ(dup->SetCurrentPosition(0), DS_OK);
    ASSERT_EQ(dup->Play(0, 0, 0), DS_OK);
    ASSERT_EQ(dup->Stop(), DS_OK);
    if (whileOpen) whileOpen();

    EXPECT_EQ(dup->Release(), 0u);
    EXPECT_EQ(wave->Release(), 0u);
    EXPECT_EQ(listener->Release(), 0u);
    EXPECT_EQ(primary->Release(), 0u);
    EXPECT_EQ(ds->Release(), 0u);
}

class AudioTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(test_.Creator()(nullptr, &ds_, nullptr), DS_OK); }
    void TearDown() override {
        for (auto* b : buffers_) b->Release();
        if (ds_) {
            EXPECT_EQ(ds_->Release(), 0u);
        }
        EXPECT_EQ(test_.LiveObjects(), 0);
    }

    // A 16-bit mono buffer holding `samples`, released by the fixture.
    IDirectSoundBuffer* Mono16(const std::vector<std::int16_t>& samples, DWORD rate = TestAudioDevice::kRate,
                               DWORD flags = kWaveFlags) {
        WAVEFORMATEX f = Pcm(rate, 1, 16);
        DSBUFFERDESC d = Desc(flags, DWORD(samples.size() * 2), &f);
        IDirectSoundBuffer* b = nullptr;
        EXPECT_EQ(ds_->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
        if (!b) return nullptr;
        Fill(b, samples.data(), samples.size() * 2);
        buffers_.push_back(b);
        return b;
    }

    static void Fill(IDirectSoundBuffer* b, const void* bytes, std::size_t n) {
        void* p1 = nullptr;
        void* p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        ASSERT_EQ(b->Lock(0, DWORD(n), &p1, &n1, &p2, &n2, 0), DS_OK);
        ASSERT_EQ(n1, n);
        std::memcpy(p1, bytes, n1);
        ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    }

    // The left channel of the next `frames` frames (every test buffer is mono,
    // so the right channel must match it).
    std::vector<std::int16_t> Left(std::size_t frames) {
        std::vector<std::int16_t> out = test_.Render(frames);
        std::vector<std::int16_t> left(frames);
        for (std::size_t i = 0; i < frames; ++i) {
            left[i] = out[2 * i];
            EXPECT_EQ(out[2 * i + 1], out[2 * i]) << "frame " << i;
        }
        return left;
    }

    static DWORD Status(IDirectSoundBuffer* b) {
        DWORD s = 0xDEAD;
        EXPECT_EQ(b->GetStatus(&s), DS_OK);
        return s;
    }
    static DWORD Position(IDirectSoundBuffer* b) {
        DWORD play = 0xDEAD, write = 0;
        EXPECT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
        return play;
    }

    TestAudioDevice test_;
    IDirectSound* ds_ = nullptr;
    std::vector<IDirectSoundBuffer*> buffers_;
};

}  // namespace audio_test
