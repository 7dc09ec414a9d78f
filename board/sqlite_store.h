// The board in one SQLite file: the embedded default. One connection,
// serialised: SQLite writes one transaction at a time anyway, and a board's
// reads take microseconds. WAL keeps readers of other processes off the
// writer's path; every commit is synced before Insert returns.
#pragma once
#include <memory>
#include <mutex>
#include <string>

#include "board/store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace board {

class SqliteStore : public Store {
public:
    // Opens or creates the file and its table.
    explicit SqliteStore(const std::string& path);
    ~SqliteStore() override;

    Inserted Insert(const NewGame& game) override;
    std::vector<BoardGame> Board(std::int64_t offset, int limit) override;
    bool Contains(const std::string& digest) override;
    std::optional<std::string> ReplayOf(std::int64_t id) override;
    void CheckWritable() override;

private:
    struct CloseDb {
        void operator()(sqlite3* db) const;
    };
    struct Finalize {
        void operator()(sqlite3_stmt* stmt) const;
    };
    using Statement = std::unique_ptr<sqlite3_stmt, Finalize>;

    Statement Prepare(const char* sql);
    void Exec(const char* sql);
    [[noreturn]] void Fail(const char* what);

    std::string path_;
    std::mutex mutex_;
    std::unique_ptr<sqlite3, CloseDb> db_;
    Statement insert_, rank_, board_, contains_, replay_;
};

}  // namespace board
