// A board read from a replica: the board's pages (the reads nearly all of a
// board's traffic is) go to a streaming replica of the database, and what
// must see every commit goes to the primary: a game's commit, the question
// whether it is already there, whether a game could be committed now. A
// game's file a replica does not have yet is asked of the primary.
#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "board/store.h"

namespace board {

class ReplicaReads : public Store {
public:
    ReplicaReads(std::unique_ptr<Store> primary, std::unique_ptr<Store> replica);

    Inserted Insert(const NewGame& game) override { return primary_->Insert(game); }
    std::vector<BoardGame> Board(std::int64_t offset, int limit) override {
        return replica_->Board(offset, limit);
    }
    bool Contains(const std::string& digest) override { return primary_->Contains(digest); }
    std::optional<std::string> ReplayOf(std::int64_t id) override;
    void CheckWritable() override { primary_->CheckWritable(); }

private:
    std::unique_ptr<Store> primary_, replica_;
};

// How far a PostgreSQL replica is behind its primary, in seconds: 0 when it
// has replayed all it received, else the age of the last commit it
// replayed. Its own connection, made again after a failure.
class ReplicaLag {
public:
    explicit ReplicaLag(std::string url);
    ~ReplicaLag();
    // Nothing when the replica cannot be asked (or is no replica).
    std::optional<double> Seconds();

private:
    struct Conn;
    std::string url_;
    std::mutex mutex_;
    std::unique_ptr<Conn> conn_;
};

}  // namespace board
