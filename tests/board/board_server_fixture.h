// A board served in this process on a free port of the loopback, over a
// SQLite board of its own, stopped at the end: what the API's and the
// transport's tests talk to.
#pragma once
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "board/board_server.h"
#include "board/store.h"
#include "board/verifier_pool.h"

namespace board_test {

class Board {
public:
    // `check` plays the games (the real check when null).
    explicit Board(board::ServerConfig config = {}, board::VerifierPool::Checker check = nullptr,
                   std::size_t verifiers = 2, std::size_t queue = 4);
    ~Board();
    httplib::Client Client() const;
    board::Store& Store() { return *store_; }
    board::VerifierPool& Pool() { return pool_; }
    std::string DatabasePath() const { return (dir_ / "board.db").string(); }
    int Port() const { return port_; }

private:
    std::filesystem::path dir_;
    std::unique_ptr<board::Store> store_;
    board::VerifierPool pool_;
    std::unique_ptr<board::BoardServer> server_;
    std::atomic<std::int64_t> clock_ = 1'700'000'000'000;
    int port_ = 0;
    std::thread serving_;
};

}  // namespace board_test
