// pikotama-board: the world score board. Serves until SIGTERM or SIGINT,
// then answers what it has taken in and stops.
#include <signal.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>

#include "board/access_log.h"
#include "board/board_options.h"
#include "board/board_server.h"
#include "board/command_line.h"
#include "board/metrics.h"
#include "board/read_replica.h"
#include "board/review_command.h"
#include "board/store.h"
#include "board/top_cache.h"
#include "board/verifier_pool.h"
#include "replay/replay_check.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const std::vector<std::string> args(argv + 1, argv + argc);
    // A moderator's command, run beside the serving board on its database.
    if (!args.empty() && args.front() == "review")
        return board::RunReview(std::vector<std::string>(args.begin() + 1, args.end()), std::cout, std::cerr);
    if (const auto subcommand = board::SubcommandOf(args)) {
        std::cerr << "pikotama-board: no such command: " << *subcommand << "\n" << board::kUsage;
        return 2;
    }
    board::CommandLine commandLine = board::ParseCommandLine(args, board::ProcessEnvironment());
    std::cout << commandLine.out << std::flush;
    std::cerr << commandLine.err;
    auto& options = commandLine.options;
    if (!options) return commandLine.exitCode;
    if (options->gameDir.empty()) options->gameDir = fs::canonical("/proc/self/exe").parent_path().string();
    if (!fs::is_directory(fs::path(options->gameDir) / "dat")) {
        std::cerr << "pikotama-board: no dat/ folder in " << options->gameDir << " (see --game-dir)\n";
        return 1;
    }
    if (!options->server.site.empty() && !fs::is_directory(options->server.site)) {
        std::cerr << "pikotama-board: the site folder " << options->server.site << " does not exist\n";
        return 1;
    }

    // Each connection is a descriptor; the loop holds thousands where the
    // default soft limit is 1024.
    if (rlimit files{}; getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    // A client that hangs up before its answer is written must cost the
    // write an error, not the process its life.
    std::signal(SIGPIPE, SIG_IGN);
    // Every thread started from here on inherits the mask: the signals are
    // taken by sigwait below, never by a handler in the middle of a request.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    const std::size_t verifiers =
        options->verifiers ? options->verifiers : std::max(1u, std::thread::hardware_concurrency());
    const std::size_t queue = options->queue ? options->queue : 2 * verifiers;
    try {
        // The log's own thread writes each line whole, however many threads log at once.
        board::LogWriter log([](const std::string& line) {
            const std::string whole = line + "\n";
            std::fwrite(whole.data(), 1, whole.size(), stderr);
        });
        options->server.log = [&log](std::string line) { log.Post(std::move(line)); };
        auto metrics = std::make_shared<board::Metrics>();
        options->server.metrics = metrics;
        const int connections = std::min(options->server.httpThreads + 2, 16);
        std::unique_ptr<board::Store> database = board::OpenStore(options->database, connections);
        std::unique_ptr<board::ReplicaLag> replicaLag;
        if (!options->readDatabase.empty()) {
            database = std::make_unique<board::ReplicaReads>(
                std::move(database), board::OpenReplica(options->readDatabase, connections));
            replicaLag = std::make_unique<board::ReplicaLag>(options->readDatabase);
        }
        board::TopCache store(std::move(database), std::chrono::milliseconds(options->topCacheMs));
        const std::string gameDir = options->gameDir;
        const std::uint32_t maxFrames = options->server.maxFrames;
        // Each verifier thread plays its games with text engines of its own
        // (runtime/text/text_engine.h): the verifiers run side by side.
        board::VerifierPool pool(verifiers, queue, [gameDir, maxFrames, metrics](const replay::Replay& r) {
            const auto started = std::chrono::steady_clock::now();
            replay::Verdict verdict = replay::Check(r, gameDir, maxFrames);
            metrics->Verified(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
            return verdict;
        });
        options->server.moreMetrics = [&store, &log, &replicaLag] {
            std::string lag;
            if (replicaLag)
                if (const auto seconds = replicaLag->Seconds())
                    lag = board::MetricText("pikotama_board_replica_lag_seconds", "gauge",
                                            "How far the replica read from is behind its primary.", *seconds);
            return lag +
                   board::MetricText("pikotama_board_top_cache_hits_total", "counter",
                                     "Reads of the best games answered from memory.", double(store.Hits())) +
                   board::MetricText("pikotama_board_top_cache_misses_total", "counter",
                                     "Reads of the best games that asked the database.", double(store.Misses())) +
                   board::MetricText("pikotama_board_log_lines_dropped_total", "counter",
                                     "Log lines dropped while the log's output was stalled.",
                                     double(log.Dropped()));
        };
        board::BoardServer server(options->server, store, pool);
        const int port = server.Bind(options->host, options->port);
        if (port < 0) {
            std::cerr << "pikotama-board: cannot listen on " << options->host << ":" << options->port << "\n";
            return 1;
        }
        // Scripts and tests wait for this line: the port is open from here on.
        std::printf("pikotama-board: listening on http://%s:%d/\n", options->host.c_str(), port);
        std::fflush(stdout);
        std::thread serving([&server] { server.Listen(); });
        int signal = 0;
        sigwait(&stopSignals, &signal);
        std::fprintf(stderr, "pikotama-board: stopping (signal %d): answering the requests under way\n", signal);
        server.Stop();
        serving.join();
        pool.Drain();
        std::fprintf(stderr, "pikotama-board: stopped\n");
    } catch (const board::StoreError& e) {
        std::cerr << "pikotama-board: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
