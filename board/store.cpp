#include "board/store.h"

#include "board/postgres_store.h"
#include "board/sqlite_store.h"

namespace board {

std::unique_ptr<Store> OpenStore(const std::string& url, int connections, std::chrono::milliseconds timeout) {
    constexpr std::string_view kSqlite = "sqlite:";
    if (url.starts_with(kSqlite)) return std::make_unique<SqliteStore>(url.substr(kSqlite.size()));
    if (url.starts_with("postgresql://") || url.starts_with("postgres://"))
        return std::make_unique<PostgresStore>(url, connections, timeout);
    throw StoreError("the database is neither sqlite:PATH nor postgresql://...: " + url);
}

}  // namespace board
