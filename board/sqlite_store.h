// The board in one SQLite file: the embedded default. One connection,
// serialised: SQLite writes one transaction at a time anyway, and a board's
// reads take microseconds. WAL keeps readers of other processes off the
// writer's path; every commit is synced before Insert returns.
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "board/schema.h"
#include "board/store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace board {

class SqliteStore : public Store {
public:
    // Opens or creates the file, and brings its schema to this code's.
    explicit SqliteStore(const std::string& path);
    ~SqliteStore() override;

    Inserted Insert(const NewGame& game) override;
    std::vector<BoardGame> Board(const std::string& category, std::int64_t offset, int limit) override;
    std::vector<PendingGame> Pending(int limit) override;
    bool Contains(const std::string& fileDigest) override;
    std::optional<ReplayFile> ReplayOf(std::int64_t id) override;
    Decided Decide(const Decision& decision) override;
    std::vector<Decision> DecisionsOn(std::int64_t gameId) override;
    void CheckWritable() override;

private:
    struct CloseDb {
        void operator()(sqlite3* db) const;
    };
    struct Finalize {
        void operator()(sqlite3_stmt* stmt) const;
    };
    using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;
    class Session;
    class Transaction;

    // `work` on the connection, outside a transaction.
    template <typename Work>
    auto Read(Work work);
    sqlite3_stmt* Prepared(const std::string& sql);
    void Exec(const char* sql);
    [[noreturn]] void Fail(const char* what);

    std::string path_;
    std::mutex mutex_;
    std::unique_ptr<sqlite3, CloseDb> db_;
    StoreSql sql_;
    std::map<std::string, Statement> statements_;  // prepared once, by their text
};

}  // namespace board
