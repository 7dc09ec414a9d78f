// The board on PostgreSQL: for a board served by several processes, or one
// that outgrows a file. A small pool of connections serves requests side by
// side; the server orders and commits.
#pragma once
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "board/store.h"

struct pg_conn;
struct pg_result;

namespace board {

class PostgresStore : public Store {
public:
    // Connects `connections` times with libpq's connection string and makes
    // the table when there is none. No call waits longer than about
    // `timeout` for a connection, its pool or an answer (store.h).
    // `readOnly`: a replica's, which makes no table (its primary's arrive).
    PostgresStore(const std::string& conninfo, int connections, std::chrono::milliseconds timeout,
                  bool readOnly = false);
    ~PostgresStore() override;

    Inserted Insert(const NewGame& game) override;
    std::vector<BoardGame> Board(std::int64_t offset, int limit) override;
    bool Contains(const std::string& digest) override;
    std::optional<std::string> ReplayOf(std::int64_t id) override;
    void CheckWritable() override;

private:
    struct Finish {
        void operator()(pg_conn* conn) const;
    };
    struct Clear {
        void operator()(pg_result* result) const;
    };
    using Connection = std::unique_ptr<pg_conn, Finish>;
    using Result = std::unique_ptr<pg_result, Clear>;
    class Lease;

    // One statement with its parameters bound (never spliced into the SQL):
    // text parameters, or binary where `binary` says (bytea), a text or
    // binary result.
    // A connection that does not answer in time is dropped (its statement
    // may or may not have committed), and made again by the next lease.
    Result Run(Connection& conn, const char* sql, const std::vector<std::string>& params,
               const std::vector<int>& binary = {}, bool binaryResult = false);
    Connection Connect();

    std::string conninfo_;
    std::chrono::milliseconds timeout_;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<Connection> idle_;  // an empty one: to be made again
};

}  // namespace board
