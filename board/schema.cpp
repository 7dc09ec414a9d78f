#include "board/schema.h"

#include <stdexcept>

namespace board {

namespace {

std::string Postgres(std::string sql) {
    for (std::size_t at = 0; (at = sql.find('?', at)) != std::string::npos;) sql[at] = '$';
    return sql;
}

}  // namespace

std::vector<std::string> MigrationTo(Dialect dialect, int version) {
    const bool pg = dialect == Dialect::kPostgres;
    const std::string bytes = pg ? "BYTEA" : "BLOB";
    switch (version) {
        case 1:
            return {std::string("CREATE TABLE games (") +
                        (pg ? " id BIGSERIAL PRIMARY KEY," : " id INTEGER PRIMARY KEY AUTOINCREMENT,") +
                        " name TEXT NOT NULL, score INTEGER NOT NULL," +
                        (pg ? " frames BIGINT NOT NULL," : " frames INTEGER NOT NULL,") +
                        (pg ? " created_at BIGINT NOT NULL," : " created_at INTEGER NOT NULL,") + " digest " +
                        bytes + " NOT NULL UNIQUE, replay " + bytes + " NOT NULL)",
                    "CREATE INDEX games_by_rank ON games (score DESC, created_at ASC, id ASC)"};
        case 2:
            // Boards by category, a moderator's review, one place per name.
            // The games kept so far are the people's, approved, and each
            // name's best is its place.
            return {"ALTER TABLE games ADD COLUMN category TEXT NOT NULL DEFAULT 'people'",
                    "ALTER TABLE games ADD COLUMN status TEXT NOT NULL DEFAULT 'approved'",
                    "ALTER TABLE games ADD COLUMN ranked INTEGER NOT NULL DEFAULT 0",
                    "ALTER TABLE games ADD COLUMN file_digest " + bytes,
                    "ALTER TABLE games ADD COLUMN play_start INTEGER NOT NULL DEFAULT 0",
                    "ALTER TABLE games ADD COLUMN play_end INTEGER NOT NULL DEFAULT 0",
                    "UPDATE games SET file_digest = digest",
                    std::string("UPDATE games SET ranked = 1 WHERE id IN (SELECT id FROM (SELECT id, ROW_NUMBER() "
                                "OVER (PARTITION BY name ORDER BY ") +
                        kBoardOrder + ") AS n FROM games) AS places WHERE n = 1)",
                    "DROP INDEX games_by_rank",
                    std::string("CREATE INDEX games_by_board ON games (category, ranked, ") + kBoardOrder + ")",
                    std::string("CREATE INDEX games_by_name ON games (category, name, ") + kBoardOrder + ")",
                    "CREATE INDEX games_by_status ON games (status)",
                    "CREATE INDEX games_by_file ON games (file_digest)",
                    std::string("CREATE TABLE decisions (") +
                        (pg ? "id BIGSERIAL PRIMARY KEY, game_id BIGINT NOT NULL, decided_at BIGINT NOT NULL,"
                            : "id INTEGER PRIMARY KEY AUTOINCREMENT, game_id INTEGER NOT NULL, decided_at INTEGER "
                              "NOT NULL,") +
                        " action TEXT NOT NULL, moderator TEXT NOT NULL, reason TEXT NOT NULL)",
                    "CREATE INDEX decisions_by_game ON decisions (game_id)"};
        default: throw std::invalid_argument("no such schema version");
    }
}

StoreSql SqlFor(Dialect dialect) {
    const std::string order = kBoardOrder;
    const std::string nameBest =
        "SELECT id FROM games WHERE category = ?1 AND name = ?2 AND status = 'approved' ORDER BY " + order +
        " LIMIT 1";
    StoreSql sql{
        "INSERT INTO games (name, score, frames, created_at, digest, replay, file_digest, category, play_start,"
        " play_end, status) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"
        " ON CONFLICT (digest) DO NOTHING RETURNING id",
        nameBest,
        "SELECT COUNT(*) + 1 FROM games WHERE category = ?1 AND ranked = 1 AND (score > ?2"
        " OR (score = ?2 AND (created_at < ?3 OR (created_at = ?3 AND id < ?4))))",
        dialect == Dialect::kPostgres
            ? "SELECT pg_advisory_xact_lock(" + std::to_string(kPlaceLock) + ", hashtext(?1 || ':' || ?2))"
            : "",
        "UPDATE games SET ranked = 0 WHERE category = ?1 AND name = ?2 AND ranked = 1",
        "UPDATE games SET ranked = 1 WHERE id = (" + nameBest + ")",
        "SELECT id, name, score, frames, created_at FROM games WHERE category = ?1 AND ranked = 1 ORDER BY " +
            order + " LIMIT ?2 OFFSET ?3",
        "SELECT id, name, score, frames, created_at, category, play_start, play_end FROM games"
        " WHERE status = 'pending' ORDER BY " +
            order + " LIMIT ?1",
        "SELECT 1 FROM games WHERE file_digest = ?1",
        "SELECT replay, status FROM games WHERE id = ?1",
        "SELECT category, name, status FROM games WHERE id = ?1",
        "UPDATE games SET status = ?2 WHERE id = ?1",
        "INSERT INTO decisions (game_id, action, moderator, reason, decided_at) VALUES (?1, ?2, ?3, ?4, ?5)",
        "SELECT game_id, action, moderator, reason, decided_at FROM decisions WHERE game_id = ?1 ORDER BY id",
    };
    if (dialect == Dialect::kPostgres)
        for (std::string* s :
             {&sql.insert, &sql.nameBest, &sql.rankOf, &sql.lockPlace, &sql.unrank, &sql.rankBest, &sql.board,
              &sql.pending, &sql.contains, &sql.replay, &sql.game, &sql.setStatus, &sql.audit, &sql.decisions})
            *s = Postgres(std::move(*s));
    return sql;
}

}  // namespace board
