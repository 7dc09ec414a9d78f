#include "board/store_rules.h"

#include <charconv>

namespace board {

std::int64_t IntegerOf(const std::string& text) {
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        throw StoreError("the database answered a number that is not one");
    return value;
}

namespace {

using V = SqlValue;

std::optional<std::int64_t> FirstInteger(const std::vector<SqlRow>& rows) {
    if (rows.empty() || rows[0].empty()) return std::nullopt;
    return IntegerOf(rows[0][0]);
}

// Orders the transactions that change one name's place on a board: each
// sees the games the other committed.
void LockPlace(SqlSession& db, const StoreSql& sql, const std::string& category, const std::string& name) {
    if (!sql.lockPlace.empty()) db.Query(sql.lockPlace, {V::Text(category), V::Text(name)});
}

// The name's place on the board goes to its best approved game there.
void Replace(SqlSession& db, const StoreSql& sql, const std::string& category, const std::string& name) {
    db.Query(sql.unrank, {V::Text(category), V::Text(name)});
    db.Query(sql.rankBest, {V::Text(category), V::Text(name)});
}

std::int64_t RankOf(SqlSession& db, const StoreSql& sql, const std::string& category, const BoardGame& g) {
    return FirstInteger(db.Query(sql.rankOf, {V::Text(category), V::Integer(g.score), V::Integer(g.createdAtMs),
                                              V::Integer(g.id)}))
        .value_or(0);
}

BoardGame GameOf(const SqlRow& row) {
    BoardGame g;
    g.id = IntegerOf(row.at(0));
    g.name = row.at(1);
    g.score = std::int32_t(IntegerOf(row.at(2)));
    g.frames = std::uint32_t(IntegerOf(row.at(3)));
    g.createdAtMs = IntegerOf(row.at(4));
    return g;
}

}  // namespace

Inserted InsertGame(SqlSession& db, const StoreSql& sql, const NewGame& game) {
    Inserted inserted;
    LockPlace(db, sql, game.category, game.name);
    const auto id = FirstInteger(db.Query(
        sql.insert, {V::Text(game.name), V::Integer(game.score), V::Integer(game.frames),
                     V::Integer(game.createdAtMs), V::Bytes(game.digest), V::Bytes(game.replay),
                     V::Bytes(game.fileDigest.empty() ? game.digest : game.fileDigest), V::Text(game.category),
                     V::Integer(game.playStart), V::Integer(game.playEnd), V::Text("approved")}));
    if (!id) {
        inserted.duplicate = true;
        return inserted;
    }
    BoardGame& g = inserted.game;
    g = {*id, 0, game.name, game.score, game.frames, game.createdAtMs};
    // A name's worse game is kept (watchable by its id) but takes no place.
    if (FirstInteger(db.Query(sql.nameBest, {V::Text(game.category), V::Text(game.name)})) != id) {
        inserted.standing = Standing::kUnranked;
        return inserted;
    }
    g.rank = RankOf(db, sql, game.category, g);
    if (game.category == kPeople && g.rank <= game.reviewTop) {
        db.Query(sql.setStatus, {V::Integer(g.id), V::Text("pending")});
        inserted.standing = Standing::kPending;
        return inserted;
    }
    Replace(db, sql, game.category, game.name);
    return inserted;
}

Decided DecideOn(SqlSession& db, const StoreSql& sql, const Decision& d) {
    const auto rows = db.Query(sql.game, {V::Integer(d.gameId)});
    if (rows.empty()) return Decided::kNoSuchGame;
    const std::string &category = rows[0].at(0), &name = rows[0].at(1);
    LockPlace(db, sql, category, name);
    // Read again under the lock: a decision taken meanwhile is seen.
    const std::string status = db.Query(sql.game, {V::Integer(d.gameId)}).at(0).at(2);
    std::string next;
    if (d.action == "approve" || d.action == "reject") {
        if (status != "pending") return Decided::kNotPending;
        next = d.action == "approve" ? "approved" : "rejected";
    } else if (d.action == "remove") {
        if (status == "rejected" || status == "removed") return Decided::kAlreadyWithdrawn;
        next = "removed";
    } else {
        throw std::invalid_argument("no such decision: " + d.action);
    }
    db.Query(sql.setStatus, {V::Integer(d.gameId), V::Text(next)});
    Replace(db, sql, category, name);
    db.Query(sql.audit, {V::Integer(d.gameId), V::Text(d.action), V::Text(d.moderator), V::Text(d.reason),
                         V::Integer(d.atMs)});
    return Decided::kDone;
}

std::vector<BoardGame> ReadBoard(SqlSession& db, const StoreSql& sql, const std::string& category,
                                 std::int64_t offset, int limit) {
    std::vector<BoardGame> games;
    for (const SqlRow& row : db.Query(sql.board, {V::Text(category), V::Integer(limit), V::Integer(offset)})) {
        games.push_back(GameOf(row));
        games.back().rank = offset + std::int64_t(games.size());
    }
    return games;
}

std::vector<PendingGame> ReadPending(SqlSession& db, const StoreSql& sql, int limit) {
    std::vector<PendingGame> games;
    for (const SqlRow& row : db.Query(sql.pending, {V::Integer(limit)})) {
        PendingGame& p = games.emplace_back();
        p.game = GameOf(row);
        p.category = row.at(5);
        p.playStart = std::uint32_t(IntegerOf(row.at(6)));
        p.playEnd = std::uint32_t(IntegerOf(row.at(7)));
        p.game.rank = RankOf(db, sql, p.category, p.game);
    }
    return games;
}

std::optional<ReplayFile> ReadReplay(SqlSession& db, const StoreSql& sql, std::int64_t id) {
    const auto rows = db.Query(sql.replay, {V::Integer(id)});
    if (rows.empty()) return std::nullopt;
    return ReplayFile{rows[0].at(0), rows[0].at(1) == "rejected" || rows[0].at(1) == "removed"};
}

bool HoldsFile(SqlSession& db, const StoreSql& sql, const std::string& fileDigest) {
    return !db.Query(sql.contains, {V::Bytes(fileDigest)}).empty();
}

std::vector<Decision> ReadDecisions(SqlSession& db, const StoreSql& sql, std::int64_t gameId) {
    std::vector<Decision> out;
    for (const SqlRow& row : db.Query(sql.decisions, {V::Integer(gameId)}))
        out.push_back({IntegerOf(row.at(0)), row.at(1), row.at(2), row.at(3), IntegerOf(row.at(4))});
    return out;
}

void Migrate(SqlSession& db, Dialect dialect, int from) {
    if (from > kSchemaVersion)
        throw StoreError("the database's schema is version " + std::to_string(from) + "; this board knows " +
                         std::to_string(kSchemaVersion) + " at most");
    for (int version = from + 1; version <= kSchemaVersion; ++version)
        for (const std::string& statement : MigrationTo(dialect, version)) db.Query(statement);
}

}  // namespace board
