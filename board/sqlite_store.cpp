#include "board/sqlite_store.h"

#include <sqlite3.h>
#include <sys/statvfs.h>

#include <filesystem>

#include <string>

namespace board {

namespace {

// Resets the statement whatever happens, so the next call starts clean and
// no read transaction stays open.
class Step {
public:
    explicit Step(sqlite3_stmt* stmt) : stmt_(stmt) {}
    ~Step() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;
    // SQLITE_ROW or SQLITE_DONE; anything else is an error.
    int Next() { return sqlite3_step(stmt_); }

private:
    sqlite3_stmt* stmt_;
};

std::string Text(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? std::string(text, std::size_t(sqlite3_column_bytes(stmt, column))) : std::string();
}

}  // namespace

void SqliteStore::CloseDb::operator()(sqlite3* db) const { sqlite3_close_v2(db); }
void SqliteStore::Finalize::operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }

void SqliteStore::Fail(const char* what) {
    throw StoreError(std::string(what) + ": " + (db_ ? sqlite3_errmsg(db_.get()) : "out of memory"));
}

SqliteStore::SqliteStore(const std::string& path) : path_(path) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    db_.reset(db);
    if (rc != SQLITE_OK) Fail(("cannot open " + path).c_str());
    sqlite3_busy_timeout(db_.get(), 5000);  // another process's writer holds the lock briefly
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=FULL");
    Exec(
        "CREATE TABLE IF NOT EXISTS games ("
        " id INTEGER PRIMARY KEY AUTOINCREMENT,"
        " name TEXT NOT NULL,"
        " score INTEGER NOT NULL,"
        " frames INTEGER NOT NULL,"
        " created_at INTEGER NOT NULL,"
        " digest BLOB NOT NULL UNIQUE,"
        " replay BLOB NOT NULL)");
    Exec("CREATE INDEX IF NOT EXISTS games_by_rank ON games (score DESC, created_at ASC, id ASC)");
    insert_ = Prepare(
        "INSERT INTO games (name, score, frames, created_at, digest, replay) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"
        " ON CONFLICT (digest) DO NOTHING RETURNING id");
    rank_ = Prepare(
        "SELECT COUNT(*) + 1 FROM games WHERE score > ?1"
        " OR (score = ?1 AND (created_at < ?2 OR (created_at = ?2 AND id < ?3)))");
    board_ = Prepare(std::string("SELECT id, name, score, frames, created_at FROM games ORDER BY ")
                         .append(kBoardOrder)
                         .append(" LIMIT ?1 OFFSET ?2")
                         .c_str());
    contains_ = Prepare("SELECT 1 FROM games WHERE digest = ?1");
    replay_ = Prepare("SELECT replay FROM games WHERE id = ?1");
}

SqliteStore::~SqliteStore() = default;

SqliteStore::Statement SqliteStore::Prepare(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
        Fail("cannot prepare a statement");
    return Statement(stmt);
}

void SqliteStore::Exec(const char* sql) {
    if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sql);
}

Inserted SqliteStore::Insert(const NewGame& game) {
    std::lock_guard lock(mutex_);
    Inserted result;
    {
        Step step(insert_.get());
        sqlite3_bind_text(insert_.get(), 1, game.name.data(), int(game.name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert_.get(), 2, game.score);
        sqlite3_bind_int64(insert_.get(), 3, game.frames);
        sqlite3_bind_int64(insert_.get(), 4, game.createdAtMs);
        sqlite3_bind_blob(insert_.get(), 5, game.digest.data(), int(game.digest.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(insert_.get(), 6, game.replay.data(), int(game.replay.size()), SQLITE_TRANSIENT);
        const int rc = step.Next();
        if (rc == SQLITE_DONE) {
            result.duplicate = true;
            return result;
        }
        if (rc != SQLITE_ROW) Fail("cannot add the game");
        result.game.id = sqlite3_column_int64(insert_.get(), 0);
        // The statement commits when it completes: only then is the game kept.
        if (step.Next() != SQLITE_DONE) Fail("cannot add the game");
    }
    result.game.name = game.name;
    result.game.score = game.score;
    result.game.frames = game.frames;
    result.game.createdAtMs = game.createdAtMs;
    Step step(rank_.get());
    sqlite3_bind_int64(rank_.get(), 1, game.score);
    sqlite3_bind_int64(rank_.get(), 2, game.createdAtMs);
    sqlite3_bind_int64(rank_.get(), 3, result.game.id);
    if (step.Next() != SQLITE_ROW) Fail("cannot rank the game");
    result.game.rank = sqlite3_column_int64(rank_.get(), 0);
    return result;
}

std::vector<BoardGame> SqliteStore::Board(std::int64_t offset, int limit) {
    std::lock_guard lock(mutex_);
    std::vector<BoardGame> games;
    Step step(board_.get());
    sqlite3_bind_int64(board_.get(), 1, limit);
    sqlite3_bind_int64(board_.get(), 2, offset);
    int rc;
    while ((rc = step.Next()) == SQLITE_ROW) {
        BoardGame& g = games.emplace_back();
        g.id = sqlite3_column_int64(board_.get(), 0);
        g.name = Text(board_.get(), 1);
        g.score = std::int32_t(sqlite3_column_int64(board_.get(), 2));
        g.frames = std::uint32_t(sqlite3_column_int64(board_.get(), 3));
        g.createdAtMs = sqlite3_column_int64(board_.get(), 4);
        g.rank = offset + std::int64_t(games.size());
    }
    if (rc != SQLITE_DONE) Fail("cannot read the board");
    return games;
}

bool SqliteStore::Contains(const std::string& digest) {
    std::lock_guard lock(mutex_);
    Step step(contains_.get());
    sqlite3_bind_blob(contains_.get(), 1, digest.data(), int(digest.size()), SQLITE_TRANSIENT);
    const int rc = step.Next();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail("cannot look the game up");
    return rc == SQLITE_ROW;
}

void SqliteStore::CheckWritable() {
    // A commit writes the game and its WAL frames: a disk with less room
    // than a few games' worth refuses it.
    constexpr unsigned long long kRoom = 1 << 20;
    struct statvfs disk{};
    const std::string folder = std::filesystem::path(path_).parent_path().string();
    if (::statvfs(folder.empty() ? "." : folder.c_str(), &disk) == 0 &&
        (unsigned long long)disk.f_bavail * disk.f_frsize < kRoom)
        throw StoreError("the database's disk is full");
    std::lock_guard lock(mutex_);
    if (sqlite3_db_readonly(db_.get(), "main") == 1) throw StoreError("the database file is read-only");
    // Takes the write lock and gives it back: another process holding it
    // for longer than a moment, or a file that cannot be written, says no.
    sqlite3_busy_timeout(db_.get(), 1000);
    const int rc = sqlite3_exec(db_.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(db_.get(), 5000);
    if (rc != SQLITE_OK) Fail("the database takes no writes");
    Exec("ROLLBACK");
}

std::optional<std::string> SqliteStore::ReplayOf(std::int64_t id) {
    std::lock_guard lock(mutex_);
    Step step(replay_.get());
    sqlite3_bind_int64(replay_.get(), 1, id);
    const int rc = step.Next();
    if (rc == SQLITE_DONE) return std::nullopt;
    if (rc != SQLITE_ROW) Fail("cannot read the replay");
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(replay_.get(), 0));
    return std::string(bytes ? bytes : "", std::size_t(sqlite3_column_bytes(replay_.get(), 0)));
}

}  // namespace board
