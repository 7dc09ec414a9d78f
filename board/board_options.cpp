#include "board/board_options.h"

#include <charconv>

#include "board/client_address.h"

namespace board {

const char* const kUsage =
    "usage: pikotama-board [options]\n"
    "       pikotama-board review [--database URL] [approve ID | reject ID --reason TEXT | remove ID --reason TEXT]\n"
    "                      (the games awaiting review, and a moderator's decisions: docs/board.md)\n"
    "  --database URL      sqlite:PATH (default sqlite:board.db) or postgresql://...\n"
    "  --listen HOST       address to listen on (default 127.0.0.1)\n"
    "  --port N            port (default 8080; 0 picks a free one)\n"
    "  --site DIR          also serve the built site (build-web/site) at /\n"
    "  --game-dir DIR      the folder holding the game's dat/ (default: beside this program)\n"
    "  --allow-origin O    let the page at origin O call the API (repeatable)\n"
    "  --public-origin O   the board's own origin as visitors see it, https://board.example\n"
    "                      (repeatable; default: the Host a request names)\n"
    "  --verifiers N       threads playing sent games (default: one per core)\n"
    "  --queue N           games waiting for a verifier before 503 (default: twice the verifiers)\n"
    "  --max-frames N      longest game taken (default: an hour of play)\n"
    "  --rate N            games a minute from one address (default 30)\n"
    "  --frames-per-minute N  frames of play a minute from one address (default 1000000)\n"
    "  --trusted-proxy A   a proxy at address A names its client in X-Forwarded-For (repeatable)\n"
    "  --burst N           games one address may send at once (default 10)\n"
    "  --http-threads N    threads reading the database and the site (default 8)\n"
    "  --max-connections N connections open at once (default 4096)\n"
    "  --connections-per-address N  at once from one address (default 64)\n"
    "  --request-timeout-ms N  a request from its first byte to its last (default 10000)\n"
    "  --idle-timeout-ms N     a connection with no request under way (default 5000)\n"
    "  --review-top N      a game entering the people's top N waits for a moderator\n"
    "                      (default 10; 0: none waits)\n"
    "  --top-cache-ms N    how long the best games are read from memory (default 1000;\n"
    "                      0: every read asks the database)\n";

namespace {

template <typename T>
bool Number(const std::string& text, T& out, T min) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < min) return false;
    out = value;
    return true;
}

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (i + 1 >= args.size()) {
            error = "unknown option or missing value: " + arg;
            return std::nullopt;
        }
        const std::string& value = args[++i];
        bool ok = true;
        if (arg == "--database") {
            o.database = value;
        } else if (arg == "--listen") {
            o.host = value;
        } else if (arg == "--port") {
            ok = Number(value, o.port, 0) && o.port <= 65535;
        } else if (arg == "--site") {
            o.server.site = value;
        } else if (arg == "--game-dir") {
            o.gameDir = value;
        } else if (arg == "--allow-origin") {
            o.server.allowOrigins.push_back(value);
        } else if (arg == "--trusted-proxy") {
            const auto address = CanonicalAddress(value);
            ok = address.has_value();
            if (ok) o.server.trustedProxies.push_back(*address);
        } else if (arg == "--frames-per-minute") {
            ok = Number(value, o.server.framesPerMinute, 1.0);
        } else if (arg == "--public-origin") {
            o.server.publicOrigins.push_back(value);
        } else if (arg == "--verifiers") {
            ok = Number(value, o.verifiers, std::size_t(1));
        } else if (arg == "--queue") {
            ok = Number(value, o.queue, std::size_t(1));
        } else if (arg == "--max-frames") {
            ok = Number(value, o.server.maxFrames, std::uint32_t(1));
        } else if (arg == "--rate") {
            ok = Number(value, o.server.submitsPerMinute, 0.0);
        } else if (arg == "--burst") {
            ok = Number(value, o.server.submitBurst, 1.0);
        } else if (arg == "--http-threads") {
            ok = Number(value, o.server.httpThreads, 2);
        } else if (arg == "--max-connections") {
            ok = Number(value, o.server.transport.maxConnections, std::size_t(1));
        } else if (arg == "--connections-per-address") {
            ok = Number(value, o.server.transport.maxPerAddress, std::size_t(1));
        } else if (arg == "--request-timeout-ms" || arg == "--idle-timeout-ms") {
            int ms = 0;
            ok = Number(value, ms, 1);
            (arg == "--request-timeout-ms" ? o.server.transport.requestTimeout : o.server.transport.idleTimeout) =
                std::chrono::milliseconds(ms);
        } else if (arg == "--review-top") {
            ok = Number(value, o.server.reviewTop, 0);
        } else if (arg == "--top-cache-ms") {
            ok = Number(value, o.topCacheMs, 0);
        } else {
            error = "unknown option: " + arg;
            return std::nullopt;
        }
        if (!ok) {
            error = "bad value for " + arg + ": " + value;
            return std::nullopt;
        }
    }
    return o;
}

}  // namespace board
