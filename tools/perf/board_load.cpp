// board_load: sends true games to a running pikotama-board on the loopback
// and times the answers (board_load.sh runs it beside wrk for the reads).
//
//   board_load PORT GAMES CLIENTS GAME_DIR [ACKED]
//
// The games are played once before the clock starts (seeds 1..GAMES, space
// and left held), so the figure is the server's work alone. Prints one line:
// games sent, answers by status, games a second, p50 and p99 in ms. With
// ACKED, each kept game's id is written to that file as its 201 arrives.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "replay/replay_check.h"

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: board_load PORT GAMES CLIENTS GAME_DIR [ACKED]\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const int games = std::clamp(std::atoi(argv[2]), 1, 10'000);
    const int clients = std::clamp(std::atoi(argv[3]), 1, 64);
    const std::string gameDir = argv[4];

    std::vector<std::string> bodies;
    for (int seed = 1; seed <= games; ++seed) {
        replay::Replay r;
        r.seed = std::uint32_t(seed);
        r.frames = 20'000;
        r.changes = {{0, replay::kKeySpace | replay::kKeyLeft}};
        const replay::Verdict v = replay::Check(r, gameDir, r.frames);
        r.frames = v.frames;
        r.score = v.score;
        bodies.push_back(
            nlohmann::json{{"name", "load " + std::to_string(seed)}, {"replay", replay::Write(r)}}.dump());
    }

    std::FILE* acked = argc == 6 ? std::fopen(argv[5], "w") : nullptr;
    if (argc == 6 && !acked) {
        std::fprintf(stderr, "board_load: cannot write %s\n", argv[5]);
        return 1;
    }
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::vector<double> latencies;
    std::map<int, int> statuses;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&] {
            httplib::Client client("127.0.0.1", port);
            client.set_read_timeout(120);
            for (std::size_t i; (i = next++) < bodies.size();) {
                const auto sent = std::chrono::steady_clock::now();
                const auto res = client.Post("/api/v1/games", bodies[i], "application/json");
                const double ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count();
                std::lock_guard lock(mutex);
                latencies.push_back(ms);
                ++statuses[res ? res->status : 0];
                if (acked && res && res->status == 201) {
                    std::fprintf(acked, "%lld\n", nlohmann::json::parse(res->body).at("id").get<long long>());
                    std::fflush(acked);
                }
            }
        });
    for (auto& t : threads) t.join();
    if (acked) std::fclose(acked);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double q) {
        return latencies[std::min(latencies.size() - 1, std::size_t(q * latencies.size()))];
    };
    std::string codes;
    for (const auto& [code, count] : statuses) codes += " " + std::to_string(code) + ":" + std::to_string(count);
    std::printf("games %d, answers%s, %.1f games/s, p50 %.0f ms, p99 %.0f ms\n", games, codes.c_str(),
                double(games) / seconds, at(0.5), at(0.99));
    return 0;
}
