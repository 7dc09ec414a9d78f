// Where the board keeps its games: one interface, a backend per database
// (sqlite_store.*, postgres_store.*). Every call is safe from any thread; a
// call that returns has reached the database, and Insert returns only after
// the game is committed, so an answer built on it is never lost.
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace board {

// The database could not be reached or refused the statement.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct NewGame {
    std::string name;
    std::int32_t score = 0;
    std::uint32_t frames = 0;
    std::int64_t createdAtMs = 0;  // milliseconds since 1970 (UTC)
    std::string digest;            // identifies the replay: the same game twice is refused
    std::string replay;            // the replay file's bytes
};

struct BoardGame {
    std::int64_t id = 0;
    std::int64_t rank = 0;  // 1 for the best; equal scores rank by date, then by id
    std::string name;
    std::int32_t score = 0;
    std::uint32_t frames = 0;
    std::int64_t createdAtMs = 0;
};

struct Inserted {
    bool duplicate = false;  // the replay was already on the board: nothing was written
    BoardGame game;          // the new game with its rank (when not a duplicate)
};

class Store {
public:
    virtual ~Store() = default;
    // Adds the game in one transaction.
    virtual Inserted Insert(const NewGame& game) = 0;
    // Games ranked `offset`+1 onward, best first, at most `limit`.
    virtual std::vector<BoardGame> Board(std::int64_t offset, int limit) = 0;
    virtual bool Contains(const std::string& digest) = 0;
    // The replay file of a game, none when there is no such game.
    virtual std::optional<std::string> ReplayOf(std::int64_t id) = 0;
    // Throws StoreError, saying why, when a game could not be committed now
    // (the database read-only or locked, its disk full): what a load
    // balancer asks before it sends games here.
    virtual void CheckWritable() = 0;
};

// "sqlite:PATH" or "postgresql://..." (libpq's URI form); throws StoreError
// when the database cannot be opened or its table made. `connections`: how
// many requests the backend may serve at once where it can. No call waits
// on the database for much longer than `timeout` (PostgreSQL: to connect,
// for a connection of the pool, for a statement's answer); past it the call
// throws StoreError.
std::unique_ptr<Store> OpenStore(const std::string& url, int connections,
                                 std::chrono::milliseconds timeout = std::chrono::seconds(2));

// A PostgreSQL replica's store, for reads: it makes no table, and a call
// that writes fails.
std::unique_ptr<Store> OpenReplica(const std::string& url, int connections,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(2));

// The schema both backends share, in each one's dialect, ranked by one index.
inline constexpr const char* kBoardOrder = "score DESC, created_at ASC, id ASC";

}  // namespace board
