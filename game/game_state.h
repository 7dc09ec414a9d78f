// The whole state of one run: a few numbers and flags and three fixed rings.
// Nothing here is allocated after start-up; a dead ring entry is marked by a
// sentinel in one field and a spawn overwrites the slot after the cursor.
#pragma once
#include <array>
#include <cstdint>

namespace game {

struct TObjRec {
    std::int32_t X, Y, Size, Speed, Kind;  // live while Y >= -30
};
struct TStarRec {
    std::int32_t X, Y, Size, Speed, Twinkle;  // live while Y >= -30
};
struct TSparkRec {
    std::int32_t X, Y, Radius, DX, DY, Age;  // live while Radius >= 1, drawn while >= 2
};

enum ObjKind : std::int32_t { kEnemy = 0, kItem = 1, kWeapon = 2 };

constexpr int kObjCount = 301;    // the spawner only reaches 0..299
constexpr int kStarCount = 501;   // the spawner only reaches 0..499
constexpr int kSparkCount = 31;
constexpr int kBlockCount = 15;
constexpr int kObjLastSlot = 299;
constexpr int kStarLastSlot = 499;
constexpr int kSparkLastSlot = 30;
constexpr std::int32_t kDeadLimit = -30;

// Declared in the order the game has always kept them; all zero before start-up.
struct GameState {
    std::uint32_t NowTime = 0;
    std::uint32_t LastTime = 0;
    std::int32_t StarCursor = 0;
    std::int32_t PlayerX = 0;
    std::int32_t PlayerY = 0;
    std::int32_t PlayerStep = 0;
    std::int32_t PlayerSize = 0;
    std::int32_t HP = 0;
    std::array<TObjRec, kObjCount> Objs{};
    std::array<TStarRec, kStarCount> Stars{};
    std::int32_t ObjCursor = 0;
    std::int32_t SparkCursor = 0;
    std::array<TSparkRec, kSparkCount> Sparks{};
    std::int32_t HighScore = 0;
    std::int32_t Score = 0;
    std::int32_t FrameCount = 0;
    bool TitleMode = false;
    bool GameOverMode = false;
    std::array<std::int32_t, kBlockCount> Blocks{};
    std::int32_t TitleVariant = 0;
};

}  // namespace game
