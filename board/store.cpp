#include "board/store.h"

#include <algorithm>
#include <cctype>

#include "board/postgres_store.h"
#include "board/sqlite_store.h"

namespace board {

std::unique_ptr<Store> OpenStore(const std::string& url, int connections, std::chrono::milliseconds timeout) {
    constexpr std::string_view kSqlite = "sqlite:";
    if (url.starts_with(kSqlite)) return std::make_unique<SqliteStore>(url.substr(kSqlite.size()));
    if (url.starts_with("postgresql://") || url.starts_with("postgres://"))
        return std::make_unique<PostgresStore>(url, connections, timeout);
    // The URL may hold a password: only its scheme is named.
    const std::size_t colon = url.find(':');
    std::string scheme = colon == std::string::npos || colon > 20 ? std::string() : url.substr(0, colon);
    if (!std::all_of(scheme.begin(), scheme.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
        scheme.clear();
    throw StoreError("the database is neither sqlite:PATH nor postgresql://..." +
                     (scheme.empty() ? std::string() : " (its scheme is " + scheme + ":)"));
}

std::unique_ptr<Store> OpenReplica(const std::string& url, int connections, std::chrono::milliseconds timeout) {
    if (!url.starts_with("postgresql://") && !url.starts_with("postgres://"))
        throw StoreError("a database to read from is postgresql://...");
    return std::make_unique<PostgresStore>(url, connections, timeout, true);
}

}  // namespace board
