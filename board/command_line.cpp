#include "board/command_line.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "board/client_address.h"

#ifndef PIKOTAMA_VERSION
#define PIKOTAMA_VERSION "unknown"
#endif

namespace board {

namespace {

template <typename T>
bool Number(const std::string& text, T& out, T min, T max = std::numeric_limits<T>::max()) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) return false;
    out = value;
    return true;
}

bool Milliseconds(const std::string& text, std::chrono::milliseconds& out) {
    int ms = 0;
    if (!Number(text, ms, 1)) return false;
    out = std::chrono::milliseconds(ms);
    return true;
}

// The URL a file holds: its first line, so a file written by `echo` serves.
bool UrlFromFile(const std::string& path, std::string& url) {
    std::ifstream in(path);
    if (!in || !std::getline(in, url)) return false;
    while (!url.empty() && std::isspace(static_cast<unsigned char>(url.back()))) url.pop_back();
    return !url.empty();
}

struct Option {
    const char* name;   // "--port"
    const char* value;  // what the help calls its value, "N"
    const char* help;
    bool repeatable;
    // False when `text` is no value of the option.
    bool (*set)(Options&, const std::string& text);
};

// The database's two options are one setting: whichever the command line
// gives, the environment's other is not read.
constexpr std::string_view kDatabaseOptions[] = {"--database", "--database-file"};

const Option kOptions[] = {
    {"--database", "URL", "sqlite:PATH (default sqlite:board.db) or postgresql://...", false,
     [](Options& o, const std::string& v) { return o.database = v, true; }},
    {"--database-file", "PATH", "a file whose first line is the database's URL (instead of --database)", false,
     [](Options& o, const std::string& v) { return UrlFromFile(v, o.database); }},
    {"--read-database", "URL", "a PostgreSQL replica the board's pages are read from (postgresql://...)", false,
     [](Options& o, const std::string& v) { return o.readDatabase = v, true; }},
    {"--listen", "HOST", "address to listen on (default 127.0.0.1)", false,
     [](Options& o, const std::string& v) { return o.host = v, true; }},
    {"--port", "N", "port (default 8080; 0 picks a free one)", false,
     [](Options& o, const std::string& v) { return Number(v, o.port, 0, 65535); }},
    {"--site", "DIR", "also serve the built site (build-web/site) at /", false,
     [](Options& o, const std::string& v) { return o.server.site = v, true; }},
    {"--game-dir", "DIR", "the folder holding the game's dat/ (default: beside this program)", false,
     [](Options& o, const std::string& v) { return o.gameDir = v, true; }},
    {"--allow-origin", "O", "let the page at origin O call the API (repeatable)", true,
     [](Options& o, const std::string& v) { return o.server.allowOrigins.push_back(v), true; }},
    {"--public-origin", "O",
     "the board's own origin as visitors see it, https://board.example\n"
     "(repeatable; default: the Host a request names)",
     true, [](Options& o, const std::string& v) { return o.server.publicOrigins.push_back(v), true; }},
    {"--trusted-proxy", "A", "a proxy at address A names its client in X-Forwarded-For (repeatable)", true,
     [](Options& o, const std::string& v) {
         const auto address = CanonicalAddress(v);
         if (address) o.server.trustedProxies.push_back(*address);
         return address.has_value();
     }},
    {"--verifiers", "N", "threads playing sent games (default: one per core)", false,
     [](Options& o, const std::string& v) { return Number(v, o.verifiers, std::size_t(1)); }},
    {"--queue", "N", "games waiting for a verifier before 503 (default: twice the verifiers)", false,
     [](Options& o, const std::string& v) { return Number(v, o.queue, std::size_t(1)); }},
    {"--max-frames", "N", "longest game taken (default: an hour of play)", false,
     [](Options& o, const std::string& v) { return Number(v, o.server.maxFrames, std::uint32_t(1)); }},
    {"--rate", "N", "games a minute from one address (default 30)", false,
     [](Options& o, const std::string& v) { return Number(v, o.server.submitsPerMinute, 0.0); }},
    {"--burst", "N", "games one address may send at once (default 10)", false,
     [](Options& o, const std::string& v) { return Number(v, o.server.submitBurst, 1.0); }},
    {"--frames-per-minute", "N", "frames of play a minute from one address (default 1000000)", false,
     [](Options& o, const std::string& v) { return Number(v, o.server.framesPerMinute, 1.0); }},
    {"--http-threads", "N", "threads reading the database and the site (default 8)", false,
     [](Options& o, const std::string& v) { return Number(v, o.server.httpThreads, 2); }},
    {"--max-connections", "N", "connections open at once (default 4096)", false,
     [](Options& o, const std::string& v) {
         return Number(v, o.server.transport.maxConnections, std::size_t(1));
     }},
    {"--connections-per-address", "N", "connections open at once from one address (default 64)", false,
     [](Options& o, const std::string& v) { return Number(v, o.server.transport.maxPerAddress, std::size_t(1)); }},
    {"--request-timeout-ms", "N", "a request from its first byte to its last (default 10000)", false,
     [](Options& o, const std::string& v) { return Milliseconds(v, o.server.transport.requestTimeout); }},
    {"--idle-timeout-ms", "N", "a connection with no request under way (default 5000)", false,
     [](Options& o, const std::string& v) { return Milliseconds(v, o.server.transport.idleTimeout); }},
    {"--review-top", "N", "a game entering the people's top N waits for a moderator (default 10; 0: none waits)",
     false, [](Options& o, const std::string& v) { return Number(v, o.server.reviewTop, 0); }},
    {"--top-cache-ms", "N",
     "how long the best games are read from memory (default 1000;\n0: every read asks the database)", false,
     [](Options& o, const std::string& v) { return Number(v, o.topCacheMs, 0); }},
    {"--log-address", "off|truncated|full",
     "the client's address in the access log: none, its /24 or /48 (default), or all of it", false,
     [](Options& o, const std::string& v) {
         const auto mode = ParseLogAddress(v);
         if (mode) o.server.logAddress = *mode;
         return mode.has_value();
     }},
};

const Option* Find(std::string_view name) {
    for (const Option& option : kOptions)
        if (name == option.name) return &option;
    return nullptr;
}

std::string Help() {
    std::ostringstream out;
    out << "usage: pikotama-board [options]\n"
           "       pikotama-board review [--database URL] [approve ID | reject ID --reason TEXT | remove ID "
           "--reason TEXT]\n"
           "The world score board: plays every game sent to it and keeps the true ones; review lists\n"
           "the games awaiting a moderator and takes a moderator's decisions (docs/board.md).\n\n"
           "  --help              print this help and exit\n"
           "  --version           print the version and exit\n";
    for (const Option& option : kOptions) {
        std::string head = std::string("  ") + option.name + " " + option.value;
        head.resize(std::max<std::size_t>(head.size() + 2, 22), ' ');
        std::string_view help = option.help;
        out << head;
        for (std::size_t line = 0; !help.empty(); ++line) {
            const std::size_t end = help.find('\n');
            if (line) out << std::string(head.size(), ' ');
            out << help.substr(0, end) << "\n";
            help = end == std::string_view::npos ? std::string_view() : help.substr(end + 1);
        }
    }
    out << "\nAn option is written --opt value or --opt=value. Each may be set in the environment\n"
           "instead, --port as PIKOTAMA_BOARD_PORT, --database as PIKOTAMA_BOARD_DATABASE\n"
           "(a repeatable one as a comma-separated list); the command line wins.\n\n"
           "Keep the database's password out of the URL: libpq reads it from ~/.pgpass or the\n"
           "file PGPASSFILE names, and a service file (PGSERVICEFILE; postgresql:///?service=board)\n"
           "holds a whole connection. Or name a file only the board may read with --database-file.\n";
    return out.str();
}

CommandLine Failed(const std::string& message) {
    CommandLine result;
    result.exitCode = 2;
    result.err = "pikotama-board: " + message + "\n" + kUsage;
    return result;
}

}  // namespace

std::optional<LogAddress> ParseLogAddress(std::string_view text) {
    if (text == "off") return LogAddress::Off;
    if (text == "truncated") return LogAddress::Truncated;
    if (text == "full") return LogAddress::Full;
    return std::nullopt;
}

Environment ProcessEnvironment() {
    return [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        if (!value) return std::nullopt;
        return std::string(value);
    };
}

std::string EnvironmentName(std::string_view option) {
    while (option.starts_with('-')) option.remove_prefix(1);
    std::string name = "PIKOTAMA_BOARD_";
    for (const char c : option) name += c == '-' ? '_' : char(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

std::optional<std::string> SubcommandOf(const std::vector<std::string>& args) {
    if (args.empty() || args.front().starts_with('-')) return std::nullopt;
    return args.front();
}

CommandLine ParseCommandLine(const std::vector<std::string>& args, const Environment& env) {
    // What the command line gives, in its order, checked before any is set.
    std::vector<std::pair<const Option*, std::string>> given;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") return CommandLine{std::nullopt, 0, Help(), ""};
        if (arg == "--version") return CommandLine{std::nullopt, 0, "pikotama-board " PIKOTAMA_VERSION "\n", ""};
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const Option* option = Find(name);
        if (!option) return Failed("unknown option: " + name);
        if (equals != std::string::npos) {
            given.emplace_back(option, arg.substr(equals + 1));
        } else if (i + 1 < args.size()) {
            given.emplace_back(option, args[++i]);
        } else {
            return Failed("missing value for " + name);
        }
    }
    const auto onCommandLine = [&given](std::string_view name) {
        for (const auto& [option, value] : given)
            if (name == option->name) return true;
        return false;
    };
    Options o;
    // The environment first, so that what the command line gives is set last.
    for (const Option& option : kOptions) {
        bool overridden = onCommandLine(option.name);
        if (std::find(std::begin(kDatabaseOptions), std::end(kDatabaseOptions), option.name) !=
            std::end(kDatabaseOptions))
            overridden = std::any_of(std::begin(kDatabaseOptions), std::end(kDatabaseOptions), onCommandLine);
        if (overridden || !env) continue;
        const std::string variable = EnvironmentName(option.name);
        const auto value = env(variable);
        if (!value) continue;
        std::vector<std::string> values{*value};
        if (option.repeatable) {
            values.clear();
            std::istringstream list(*value);
            for (std::string item; std::getline(list, item, ',');)
                if (!item.empty()) values.push_back(item);
        }
        for (const std::string& v : values)
            if (!option.set(o, v)) return Failed("bad value in " + variable + " for " + option.name);
    }
    for (const auto& [option, value] : given) {
        // A database's URL may hold a password: its value is never repeated
        // (the file's name is no secret).
        const std::string_view name = option->name;
        const bool secret = name == "--database" || name == "--read-database";
        if (!option->set(o, value))
            return Failed(name == "--database-file"
                              ? "cannot read a URL from the --database-file " + value
                              : "bad value for " + std::string(name) + (secret ? "" : ": " + value));
    }
    if (onCommandLine("--database") && onCommandLine("--database-file"))
        return Failed("--database and --database-file name the same thing: give one");
    CommandLine result;
    result.options = std::move(o);
    return result;
}

}  // namespace board
