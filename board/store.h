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

// The boards a game may be sent to: people's hands, and programs'.
inline constexpr const char* kPeople = "people";
inline constexpr const char* kToolAssisted = "tool-assisted";

struct NewGame {
    std::string name;
    std::int32_t score = 0;
    std::uint32_t frames = 0;
    std::int64_t createdAtMs = 0;  // milliseconds since 1970 (UTC)
    std::string digest;            // identifies the game (game_identity.h): the same game twice is refused
    std::string replay;            // the replay file's bytes
    // The sent file's own digest, for refusing the same file again before
    // it is played; empty: the same as `digest`.
    std::string fileDigest;
    std::string category = kPeople;
    // A game that would rank this high or higher on the people's board
    // waits for a moderator (0: none does).
    int reviewTop = 0;
    // Its frames of play (the verdict's start and game over), kept for the
    // reviewer's figures.
    std::uint32_t playStart = 0, playEnd = 0;
};

struct BoardGame {
    std::int64_t id = 0;
    std::int64_t rank = 0;  // 1 for the best; equal scores rank by date, then by id
    std::string name;
    std::int32_t score = 0;
    std::uint32_t frames = 0;
    std::int64_t createdAtMs = 0;
};

// Where a kept game stands: on the board; waiting for a moderator (it
// would enter the top); or kept but not ranked, its name holding a better
// game on that board.
enum class Standing { kRanked, kPending, kUnranked };

struct Inserted {
    bool duplicate = false;  // the game was already on the board: nothing was written
    BoardGame game;          // the new game with its rank (when not a duplicate), or the rank it would take
    Standing standing = Standing::kRanked;
};

// A game waiting for a moderator, with its frames of play (0 and 0 for a
// game kept before they were).
struct PendingGame {
    BoardGame game;  // rank: the place it would take
    std::string category;
    std::uint32_t playStart = 0, playEnd = 0;
};

// A replay file; `withdrawn` when a moderator rejected or removed its game.
struct ReplayFile {
    std::string bytes;
    bool withdrawn = false;
};

// A moderator's decision on a game: "approve" (a pending game), "reject" (a
// pending game) or "remove" (any game still shown), by whom and why.
struct Decision {
    std::int64_t gameId = 0;
    std::string action;
    std::string moderator;
    std::string reason;
    std::int64_t atMs = 0;
};

enum class Decided { kDone, kNoSuchGame, kNotPending, kAlreadyWithdrawn };

class Store {
public:
    virtual ~Store() = default;
    // Adds the game in one transaction, and ranks it: a name holds one
    // place on each board, its best approved game there.
    virtual Inserted Insert(const NewGame& game) = 0;
    // Games of `category`'s board ranked `offset`+1 onward, best first, at
    // most `limit`.
    virtual std::vector<BoardGame> Board(const std::string& category, std::int64_t offset, int limit) = 0;
    // The games waiting for a moderator, best first, at most `limit`.
    virtual std::vector<PendingGame> Pending(int limit) = 0;
    // Whether a sent file (its fileDigest) is already kept.
    virtual bool Contains(const std::string& fileDigest) = 0;
    // The replay file of a game, none when there is no such game.
    virtual std::optional<ReplayFile> ReplayOf(std::int64_t id) = 0;
    // Carries out a decision and keeps it in the audit table, in one
    // transaction; nothing changes unless kDone.
    virtual Decided Decide(const Decision& decision) = 0;
    // The decisions taken on a game, oldest first.
    virtual std::vector<Decision> DecisionsOn(std::int64_t gameId) = 0;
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

}  // namespace board
