#include "board/postgres_store.h"

#include <libpq-fe.h>

#include <poll.h>

#include <cerrno>
#include <charconv>
#include <string_view>

namespace board {

namespace {

std::string FirstLine(const char* message) {
    std::string_view text(message ? message : "");
    return std::string(text.substr(0, text.find('\n')));
}

std::int64_t Integer(pg_result* result, int row, int column) {
    const char* text = PQgetvalue(result, row, column);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text, text + PQgetlength(result, row, column), value);
    if (ec != std::errc()) throw StoreError("the database answered a number that is not one");
    return value;
}

}  // namespace

void PostgresStore::Finish::operator()(pg_conn* conn) const { PQfinish(conn); }
void PostgresStore::Clear::operator()(pg_result* result) const { PQclear(result); }

// A connection taken from the pool for one call; back when the call ends
// (dropped, when it failed, to be made again).
class PostgresStore::Lease {
public:
    explicit Lease(PostgresStore& store) : store_(store) {
        std::unique_lock lock(store_.mutex_);
        if (!store_.returned_.wait_for(lock, store_.timeout_, [this] { return !store_.idle_.empty(); }))
            throw StoreError("every connection to the database is busy");
        conn_ = std::move(store_.idle_.back());
        store_.idle_.pop_back();
        lock.unlock();
        if (conn_) return;
        try {
            conn_ = store_.Connect();
        } catch (const StoreError&) {
            Return();  // the place, to be made again by the next call
            throw;
        }
    }
    ~Lease() { Return(); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Connection& Get() { return conn_; }

private:
    void Return() {
        {
            std::lock_guard lock(store_.mutex_);
            store_.idle_.push_back(std::move(conn_));
        }
        store_.returned_.notify_one();
    }

    PostgresStore& store_;
    Connection conn_;
};

PostgresStore::PostgresStore(const std::string& conninfo, int connections, std::chrono::milliseconds timeout,
                             bool readOnly)
    : conninfo_(conninfo), timeout_(timeout) {
    for (int i = 0; i < std::max(connections, 1); ++i) idle_.push_back(Connect());
    if (readOnly) return;
    // Two processes starting on a new database make the table once: the
    // advisory lock orders them.
    Connection& conn = idle_.front();
    Run(conn, "BEGIN", {});
    Run(conn, "SELECT pg_advisory_xact_lock(7262028)", {});
    Run(conn,
        "CREATE TABLE IF NOT EXISTS games ("
        " id BIGSERIAL PRIMARY KEY,"
        " name TEXT NOT NULL,"
        " score INTEGER NOT NULL,"
        " frames BIGINT NOT NULL,"
        " created_at BIGINT NOT NULL,"
        " digest BYTEA NOT NULL UNIQUE,"
        " replay BYTEA NOT NULL)",
        {});
    Run(conn, "CREATE INDEX IF NOT EXISTS games_by_rank ON games (score DESC, created_at ASC, id ASC)", {});
    Run(conn, "COMMIT", {});
    if (!conn) throw StoreError("cannot make the board's table");
}

PostgresStore::~PostgresStore() = default;

PostgresStore::Connection PostgresStore::Connect() {
    // The board's bounds come first: the connection string may set its own.
    // The server ends a statement or a wait for a lock past the timeout;
    // Run's own deadline covers a server that cannot even do that.
    const std::string seconds = std::to_string(std::max<long long>(2, (timeout_.count() + 999) / 1000));
    const std::string options = "-c statement_timeout=" + std::to_string(timeout_.count()) +
                                " -c lock_timeout=" + std::to_string(timeout_.count()) +
                                " -c idle_in_transaction_session_timeout=" + std::to_string(10 * timeout_.count());
    const char* keys[] = {"connect_timeout", "options", "dbname", nullptr};
    const char* values[] = {seconds.c_str(), options.c_str(), conninfo_.c_str(), nullptr};
    Connection conn(PQconnectdbParams(keys, values, 1));
    if (!conn || PQstatus(conn.get()) != CONNECTION_OK)
        throw StoreError("cannot connect to the database: " +
                         FirstLine(conn ? PQerrorMessage(conn.get()) : "out of memory"));
    if (PQsetnonblocking(conn.get(), 1) != 0) throw StoreError("cannot use the database connection");
    return conn;
}

PostgresStore::Result PostgresStore::Run(Connection& conn, const char* sql, const std::vector<std::string>& params,
                                         const std::vector<int>& binary, bool binaryResult) {
    if (!conn) throw StoreError("the database connection was lost");
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (std::size_t i = 0; i < params.size(); ++i) {
        values.push_back(params[i].data());
        lengths.push_back(int(params[i].size()));
        formats.push_back(i < binary.size() ? binary[i] : 0);
    }
    pg_conn* c = conn.get();
    const auto deadline = std::chrono::steady_clock::now() + timeout_ + std::chrono::milliseconds(500);
    const auto drop = [&conn](const std::string& why) -> StoreError {
        conn.reset();
        return StoreError(why);
    };
    if (!PQsendQueryParams(c, sql, int(params.size()), nullptr, values.data(), lengths.data(), formats.data(),
                           binaryResult ? 1 : 0))
        throw drop("the database refused a statement: " + FirstLine(PQerrorMessage(c)));
    // Until libpq has what it needs without blocking: sent, and an answer
    // read. Each wait is bounded by the statement's deadline.
    const auto ready = [&] {
        for (;;) {
            const int flushed = PQflush(c);
            if (flushed < 0) throw drop("the database connection failed: " + FirstLine(PQerrorMessage(c)));
            if (flushed == 0) {
                if (!PQconsumeInput(c)) throw drop("the database connection failed: " + FirstLine(PQerrorMessage(c)));
                if (!PQisBusy(c)) return;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) throw drop("the database did not answer in time");
            pollfd wait{PQsocket(c), short(POLLIN | (flushed ? POLLOUT : 0)), 0};
            if (::poll(&wait, 1, int(left.count())) < 0 && errno != EINTR)
                throw drop("the database connection failed");
        }
    };
    Result result;
    for (;;) {
        ready();
        pg_result* next = PQgetResult(c);
        if (!next) break;
        if (!result) result.reset(next);
        else PQclear(next);
    }
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        std::string message = result ? FirstLine(PQresultErrorMessage(result.get())) : FirstLine(PQerrorMessage(c));
        // A lost server: the connection is made again by the next call;
        // this one fails (its statement may or may not have committed).
        if (PQstatus(c) == CONNECTION_BAD) conn.reset();
        throw StoreError("the database refused a statement: " + message);
    }
    return result;
}

Inserted PostgresStore::Insert(const NewGame& game) {
    Lease lease(*this);
    Inserted inserted;
    const Result added = Run(lease.Get(),
                             "INSERT INTO games (name, score, frames, created_at, digest, replay)"
                             " VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (digest) DO NOTHING RETURNING id",
                             {game.name, std::to_string(game.score), std::to_string(game.frames),
                              std::to_string(game.createdAtMs), game.digest, game.replay},
                             {0, 0, 0, 0, 1, 1});
    if (PQntuples(added.get()) == 0) {
        inserted.duplicate = true;
        return inserted;
    }
    BoardGame& g = inserted.game;
    g.id = Integer(added.get(), 0, 0);
    g.name = game.name;
    g.score = game.score;
    g.frames = game.frames;
    g.createdAtMs = game.createdAtMs;
    const Result rank = Run(lease.Get(),
                            "SELECT COUNT(*) + 1 FROM games WHERE score > $1"
                            " OR (score = $1 AND (created_at < $2 OR (created_at = $2 AND id < $3)))",
                            {std::to_string(g.score), std::to_string(g.createdAtMs), std::to_string(g.id)});
    g.rank = Integer(rank.get(), 0, 0);
    return inserted;
}

std::vector<BoardGame> PostgresStore::Board(std::int64_t offset, int limit) {
    Lease lease(*this);
    const Result rows = Run(lease.Get(),
                            (std::string("SELECT id, name, score, frames, created_at FROM games ORDER BY ") +
                             kBoardOrder + " LIMIT $1 OFFSET $2")
                                .c_str(),
                            {std::to_string(limit), std::to_string(offset)});
    std::vector<BoardGame> games;
    for (int row = 0; row < PQntuples(rows.get()); ++row) {
        BoardGame& g = games.emplace_back();
        g.id = Integer(rows.get(), row, 0);
        g.name.assign(PQgetvalue(rows.get(), row, 1), std::size_t(PQgetlength(rows.get(), row, 1)));
        g.score = std::int32_t(Integer(rows.get(), row, 2));
        g.frames = std::uint32_t(Integer(rows.get(), row, 3));
        g.createdAtMs = Integer(rows.get(), row, 4);
        g.rank = offset + row + 1;
    }
    return games;
}

bool PostgresStore::Contains(const std::string& digest) {
    Lease lease(*this);
    return PQntuples(Run(lease.Get(), "SELECT 1 FROM games WHERE digest = $1", {digest}, {1}).get()) > 0;
}

void PostgresStore::CheckWritable() {
    Lease lease(*this);
    // A standby, or a database set read-only, takes no game.
    const Result row = Run(lease.Get(), "SELECT pg_is_in_recovery() OR current_setting('transaction_read_only') = 'on'", {});
    if (std::string_view(PQgetvalue(row.get(), 0, 0)) != "f") throw StoreError("the database takes no writes");
}

std::optional<std::string> PostgresStore::ReplayOf(std::int64_t id) {
    Lease lease(*this);
    const Result row = Run(lease.Get(), "SELECT replay FROM games WHERE id = $1", {std::to_string(id)}, {}, true);
    if (PQntuples(row.get()) == 0) return std::nullopt;
    return std::string(PQgetvalue(row.get(), 0, 0), std::size_t(PQgetlength(row.get(), 0, 0)));
}

}  // namespace board
