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

#include "board/board_options.h"
#include "board/board_server.h"
#include "board/review_command.h"
#include "board/store.h"
#include "board/top_cache.h"
#include "board/verifier_pool.h"
#include "replay/replay_check.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    // A moderator's command, run beside the serving board on its database.
    if (argc > 1 && std::string_view(argv[1]) == "review")
        return board::RunReview(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr);
    std::string error;
    auto options = board::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::cerr << "pikotama-board: " << error << "\n" << board::kUsage;
        return 2;
    }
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
        board::TopCache store(board::OpenStore(options->database, std::min(options->server.httpThreads + 2, 16)),
                              std::chrono::milliseconds(options->topCacheMs));
        const std::string gameDir = options->gameDir;
        const std::uint32_t maxFrames = options->server.maxFrames;
        // Each verifier thread plays its games with text engines of its own
        // (runtime/text/text_engine.h): the verifiers run side by side.
        board::VerifierPool pool(verifiers, queue, [gameDir, maxFrames](const replay::Replay& r) {
            return replay::Check(r, gameDir, maxFrames);
        });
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
