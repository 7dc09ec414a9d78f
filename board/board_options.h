// pikotama-board's command line.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "board/board_server.h"

namespace board {

struct Options {
    std::string database = "sqlite:board.db";
    std::string readDatabase;  // a replica the board's pages are read from; empty: the database
    std::string host = "127.0.0.1";
    int port = 8080;            // 0: any free port (the one chosen is printed)
    std::string gameDir;        // where dat/ is: beside the executable by default
    std::size_t verifiers = 0;  // 0: one per core
    std::size_t queue = 0;      // 0: twice the verifiers
    int topCacheMs = 1000;      // how long the best games are served from memory (top_cache.h)
    ServerConfig server;
};

extern const char* const kUsage;

// Nothing, with `error` set, when the arguments are not understood.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

}  // namespace board
