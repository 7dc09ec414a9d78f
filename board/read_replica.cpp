#include "board/read_replica.h"

#include <libpq-fe.h>

#include <cstdlib>

namespace board {

ReplicaReads::ReplicaReads(std::unique_ptr<Store> primary, std::unique_ptr<Store> replica)
    : primary_(std::move(primary)), replica_(std::move(replica)) {}

std::optional<std::string> ReplicaReads::ReplayOf(std::int64_t id) {
    // A link to a game just committed may come before the replica has it.
    if (auto file = replica_->ReplayOf(id)) return file;
    return primary_->ReplayOf(id);
}

struct ReplicaLag::Conn {
    explicit Conn(pg_conn* c) : conn(c) {}
    ~Conn() { PQfinish(conn); }
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;
    pg_conn* conn;
};

ReplicaLag::ReplicaLag(std::string url) : url_(std::move(url)) {}
ReplicaLag::~ReplicaLag() = default;

std::optional<double> ReplicaLag::Seconds() {
    std::lock_guard lock(mutex_);
    if (!conn_) {
        const char* keys[] = {"connect_timeout", "options", "dbname", nullptr};
        const char* values[] = {"2", "-c statement_timeout=2000", url_.c_str(), nullptr};
        conn_ = std::make_unique<Conn>(PQconnectdbParams(keys, values, 1));
        if (!conn_->conn || PQstatus(conn_->conn) != CONNECTION_OK) {
            conn_.reset();
            return std::nullopt;
        }
    }
    pg_result* result =
        PQexec(conn_->conn,
               "SELECT CASE WHEN NOT pg_is_in_recovery() THEN NULL"
               " WHEN pg_last_wal_receive_lsn() = pg_last_wal_replay_lsn() THEN 0"
               " ELSE COALESCE(EXTRACT(EPOCH FROM now() - pg_last_xact_replay_timestamp()), 0) END");
    std::optional<double> seconds;
    if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1 && !PQgetisnull(result, 0, 0))
        seconds = std::strtod(PQgetvalue(result, 0, 0), nullptr);
    else if (PQresultStatus(result) != PGRES_TUPLES_OK)
        conn_.reset();  // made again on the next scrape
    PQclear(result);
    return seconds;
}

}  // namespace board
