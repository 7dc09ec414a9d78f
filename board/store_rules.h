// What a store does with its statements, written once for both backends:
// each gives a session on one connection inside its own transaction, and
// these run the board's rules through it (a game's place, a moderator's
// decision, the schema's steps).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board/schema.h"
#include "board/store.h"

namespace board {

// A bound parameter; never spliced into a statement.
struct SqlValue {
    enum Kind { kText, kInteger, kBytes } kind = kText;
    std::string text;  // kText, kBytes
    std::int64_t number = 0;
    static SqlValue Text(std::string s) { return {kText, std::move(s), 0}; }
    static SqlValue Integer(std::int64_t n) { return {kInteger, {}, n}; }
    static SqlValue Bytes(std::string s) { return {kBytes, std::move(s), 0}; }
};

using SqlRow = std::vector<std::string>;  // every column as text

class SqlSession {
public:
    virtual ~SqlSession() = default;
    // Runs one statement; throws StoreError.
    virtual std::vector<SqlRow> Query(const std::string& sql, const std::vector<SqlValue>& params = {}) = 0;
};

// The integer a database answered as text; throws StoreError when it is none.
std::int64_t IntegerOf(const std::string& text);

// Inside the caller's transaction.
Inserted InsertGame(SqlSession& db, const StoreSql& sql, const NewGame& game);
Decided DecideOn(SqlSession& db, const StoreSql& sql, const Decision& decision);
std::vector<BoardGame> ReadBoard(SqlSession& db, const StoreSql& sql, const std::string& category,
                                 std::int64_t offset, int limit);
std::vector<PendingGame> ReadPending(SqlSession& db, const StoreSql& sql, int limit);
std::optional<ReplayFile> ReadReplay(SqlSession& db, const StoreSql& sql, std::int64_t id);
bool HoldsFile(SqlSession& db, const StoreSql& sql, const std::string& fileDigest);
std::vector<Decision> ReadDecisions(SqlSession& db, const StoreSql& sql, std::int64_t gameId);
// Runs the steps from `from` to kSchemaVersion; throws StoreError for a
// database newer than this code.
void Migrate(SqlSession& db, Dialect dialect, int from);

}  // namespace board
