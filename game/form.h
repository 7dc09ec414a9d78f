// The main form: start-up, the paced idle handler and its three kinds of
// frame, shutdown. All game state lives in `S` for the whole run.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "game/game_state.h"
#include "game/high_score.h"
#include "game/random.h"
#include "gfx/abitmap.h"
#include "runtime/image/bitmap.h"
#include "platform/host/host.h"
#include "sound/ddsd.h"

namespace game {

// What the form's resource says about the window and its components.
inline constexpr const char* kAppTitle = "ぴこたま";
inline constexpr const char* kCaption = "ピコタマ 1.0";
inline constexpr int kClientWidth = 300;
inline constexpr int kClientHeight = 403;
inline constexpr const char* kFontName = "ＭＳ Ｐゴシック";
inline constexpr int kFontHeight = -15;
inline constexpr std::uint32_t kFrameInterval = 14;  // ms from the start of one frame to the next

// The window the form asks its host for.
inline plat::FormDesc FormDescription() {
    return {kCaption, kClientWidth, kClientHeight, plat::clBtnFace, nullptr};
}

class TForm1 {
public:
    // Creates the window and its components, lets the sound component open
    // its device, then runs FormCreate. Throws plat::Exception on a start-up
    // failure (after which nothing has been written).
    explicit TForm1(plat::Host& host);
    ~TForm1();
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // The idle event: runs one frame when 14 ms have passed since the last
    // one, otherwise waits until then (or until a message arrives). The loop
    // never waits on its behalf.
    void AEIdle();

    GameState& State() { return S; }
    const GameState& State() const { return S; }
    Random& Rng() { return rng; }
    const Random& Rng() const { return rng; }
    const gfx::TABitmap& Back() const { return *BackBuffer; }

    // Called after a cue restarted channel `index` (replays record it).
    std::function<void(int index)> OnCue;

    // The routines of a frame, reachable for tests.
    void RunFrame();
    void PlayFrame();
    void DrawTitle(std::int32_t variant);
    void DrawGameOver();
    void SaveHighScore(std::int32_t Value);
    void SpawnObjects(std::int32_t n);
    void SpawnStars(std::int32_t n);
    void SpawnSparks(std::int32_t x, std::int32_t y, std::int32_t r);
    void SparkPass();
    static std::int32_t SparkHue(std::int32_t a) { return a * 15; }
    void DamageCue() { Cue(0); }
    void PickUpCue() { Cue(1); }

private:
    void FormCreate();
    void FormDestroy();
    void Present();
    void Cue(std::uint32_t channel);
    void ResetForGameStart();
    // Where the player starts, at start-up and at the game start.
    std::int32_t StartX() const;

    plat::Host& host;
    const std::string exeDir;  // read once: frames build no paths
    TMemo Memo1;
    ScoreSaver saver;
    // For as long as the form lives, its sound component's teardown included,
    // a halt of the sound component goes through the host: the message in
    // the error box, then exit code 1.
    struct HaltThroughHost {
        explicit HaltThroughHost(plat::Host& host);
        ~HaltThroughHost();
        HaltThroughHost(const HaltThroughHost&) = delete;
        HaltThroughHost& operator=(const HaltThroughHost&) = delete;
    } haltRoute;
    std::unique_ptr<sound::TDDSD> DDSD;

    GameState S;
    Random rng;
    std::unique_ptr<gfx::TABitmap> BackBuffer;
    std::unique_ptr<gfx::TABitmap> SparkSprite;
    std::unique_ptr<plat::TBitmap> EnemyBmp, ItemBmp, PlayerBmp, WeaponBmp, BlockBmp;
    std::unique_ptr<sound::TDDSDWaveData> DamageWave, MedicineWave;

    // A failed save is retried every game-over frame but shown only once per
    // distinct error, until a save succeeds.
    std::string lastSaveError;
};

}  // namespace game
