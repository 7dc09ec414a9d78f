// The board's tables, one version at a time, and the statements both
// backends run on them, each written once with ?N parameters (PostgreSQL's
// $N are made from them). A database records its version (SQLite's
// user_version, PostgreSQL's schema_version row); opening it runs, in one
// transaction, every step it lacks. A database holding the games table but
// no version is the board's first shape: version 1.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace board {

enum class Dialect { kSqlite, kPostgres };

// The version this code makes and reads.
inline constexpr int kSchemaVersion = 2;

// PostgreSQL's advisory lock under which one process at a time migrates a
// database: several boards may start on it together.
inline constexpr std::int64_t kSchemaLock = 7262028;

// PostgreSQL's advisory lock class under which a name's place on a board
// changes: two games of one name committed at once give it one place.
inline constexpr std::int32_t kPlaceLock = 7262029;

// The statements taking a database from `version` - 1 to `version`.
std::vector<std::string> MigrationTo(Dialect dialect, int version);

// The board's order: best score first, equal scores by date, then by id.
inline constexpr const char* kBoardOrder = "score DESC, created_at ASC, id ASC";

// The statements of the store, in `dialect`.
struct StoreSql {
    // ?1 name, ?2 score, ?3 frames, ?4 created_at, ?5 digest, ?6 replay,
    // ?7 file_digest, ?8 category, ?9 play_start, ?10 play_end, ?11 status;
    // answers the new id, or nothing when the game is already kept.
    std::string insert;
    // ?1 category, ?2 name: the name's best approved game there.
    std::string nameBest;
    // ?1 category, ?2 score, ?3 created_at, ?4 id: the rank such a game takes.
    std::string rankOf;
    // ?1 category, ?2 name: the name's place given to its best approved game,
    // under `lockPlace` (empty where the database writes one transaction at a
    // time anyway).
    std::string lockPlace, unrank, rankBest;
    // ?1 category, ?2 limit, ?3 offset.
    std::string board;
    // ?1 limit.
    std::string pending;
    std::string contains;   // ?1 file_digest
    std::string replay;     // ?1 id: replay, status
    std::string game;       // ?1 id: category, name, status
    std::string setStatus;  // ?1 id, ?2 status
    // ?1 game_id, ?2 action, ?3 moderator, ?4 reason, ?5 decided_at.
    std::string audit;
    std::string decisions;  // ?1 game_id
};
StoreSql SqlFor(Dialect dialect);

}  // namespace board
