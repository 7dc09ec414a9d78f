// What the board's tests share: true games to send, and a PostgreSQL
// database of their own on the throwaway server the ctest fixture started.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "replay/replay_file.h"

namespace board_test {

// The folder holding dat/ (the build's bin/).
std::string GameDir();

// A game played to its end: seed `seed`, space and left held from the first
// frame on. Made by playing it once, then kept for the process (any thread
// may ask).
replay::Replay FinishedGame(std::uint32_t seed);

// A new empty database of one kind ("sqlite" or "postgresql", the store
// tests' parameter) for one test, removed when this ends: a file in a
// scratch folder, or a database on the throwaway PostgreSQL server the ctest
// fixture started.
class TestDatabase {
public:
    // None for PostgreSQL when PIKOTAMA_TEST_POSTGRES_HOST is not set (the
    // test binary run outside ctest): the test skips.
    static std::unique_ptr<TestDatabase> Create(const std::string& kind);
    ~TestDatabase();
    const std::string& Url() const { return url_; }
    // PostgreSQL's: the processes serving this database's connections but
    // the asker's, which a test may stop (SIGSTOP) as a frozen server.
    std::vector<int> Backends() const;

private:
    TestDatabase() = default;
    std::filesystem::path folder_;     // SQLite's
    std::string postgresHost_, name_;  // PostgreSQL's
    std::string url_;
};

}  // namespace board_test
