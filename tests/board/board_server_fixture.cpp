#include "tests/board/board_server_fixture.h"

#include "replay/replay_check.h"
#include "tests/board/board_fixture.h"
#include "tests/support/process.h"

namespace board_test {

Board::Board(board::ServerConfig config, board::VerifierPool::Checker check, std::size_t verifiers,
             std::size_t queue)
    : dir_(test_support::ScratchFolder("board-api")),
      store_(board::OpenStore("sqlite:" + (dir_ / "board.db").string(), 1)),
      pool_(
          verifiers, queue, check ? std::move(check) : [maxFrames = config.maxFrames](const replay::Replay& r) {
              return replay::Check(r, GameDir(), maxFrames);
          }) {
    config.nowMs = [this] { return clock_ += 1000; };  // from the threads that commit
    server_ = std::make_unique<board::BoardServer>(std::move(config), *store_, pool_);
    port_ = server_->Bind("127.0.0.1", 0);
    serving_ = std::thread([this] { server_->Listen(); });
}

Board::~Board() {
    server_->Stop();
    serving_.join();
    pool_.Drain();
    std::filesystem::remove_all(dir_);
}

httplib::Client Board::Client() const {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(60);
    return client;
}

}  // namespace board_test
