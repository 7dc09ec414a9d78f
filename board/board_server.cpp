/*
 * Answers the board's HTTP requests, as JSON under /api/v1 and as a page at /board. Each request
 * first passes a check of its encoding and origin, then its route, and leaves with the common
 * headers added. Games sent through either door meet in Submit, which limits, checks, replays and
 * stores them, and reports an Outcome that the route turns into JSON or a page. Handlers run side
 * by side on httplib's threads and share the store, the verifiers and the limiter. Bind must
 * succeed before Listen, which blocks until Stop is called from another thread.
 */
#include "board/board_server.h"

#include <httplib.h>

#include <charconv>
#include <nlohmann/json.hpp>

#include "board/board_page.h"
#include "board/submission.h"
#include "game/form.h"

namespace board {

// An hour is 3,600,000 ms, divided by the length of a frame; the integer division drops a partial
// frame.
const std::uint32_t kHourOfFrames = 60 * 60 * 1000 / game::kFrameInterval;

namespace {

using nlohmann::json;

// Both the default and the largest per_page, and the number of rows on the HTML page. The 400 text
// in the board route spells out the same limit.
constexpr int kPageSize = 100;
// Bounds the offset computed from it: 999,999 pages of 100 rows give 99,999,900, far inside 64
// bits.
constexpr std::int64_t kMaxPage = 1'000'000;

// The API's and the page's own headers: nothing may run a script, frame the
// page or guess a type.
constexpr const char* kPagePolicy =
    "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; frame-ancestors 'none'; "
    "base-uri 'none'";

// With the replace handler, bytes that are not valid UTF-8 become a replacement character; the
// default handler would throw and turn the answer into a 500.
std::string Dump(const json& doc) { return doc.dump(-1, ' ', false, json::error_handler_t::replace); }

void SendJson(httplib::Response& res, int status, const json& doc) {
    res.status = status;
    res.set_content(Dump(doc), "application/json");
}

void SendError(httplib::Response& res, int status, const std::string& reason) {
    SendJson(res, status, json{{"error", reason}});
}

json GameJson(const BoardGame& g) {
    return json{{"rank", g.rank},
                {"id", g.id},
                {"name", g.name},
                {"score", g.score},
                {"frames", g.frames},
                {"date", IsoDate(g.createdAtMs)},
                {"replay", "/api/v1/games/" + std::to_string(g.id) + "/replay"}};
}

// A positive number in a query parameter: `fallback` when absent, nothing
// when malformed or past `max`.
std::optional<std::int64_t> Param(const httplib::Request& req, const char* name, std::int64_t fallback,
                                  std::int64_t max) {
    if (!req.has_param(name)) return fallback;
    const std::string text = req.get_param_value(name);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Refuses "", "2x", 0 and anything over the limit instead of clamping, so per_page=101 is
    // answered with a 400. An absent parameter has already returned the fallback.
    if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > max) return std::nullopt;
    return value;
}

}  // namespace

// What Submit decided, free of any answer format. `game` is filled in only when the status stays
// 201; otherwise `reason` says why.
struct BoardServer::Outcome {
    int status = 201;
    std::string reason;
    BoardGame game;
    bool retry = false;  // a Retry-After goes with it
};

// Members are initialised in the order the class declares them, so config_ has to be declared
// ahead of limiter_, which reads it. The parameter itself has been moved from by then.
BoardServer::BoardServer(ServerConfig config, Store& store, VerifierPool& verifiers)
    : config_(std::move(config)),
      store_(store),
      verifiers_(verifiers),
      limiter_(config_.submitsPerMinute, config_.submitBurst),
      http_(std::make_unique<httplib::Server>()) {
    // Repeats the option parser's minimum of 2 for a config that was filled in some other way.
    const int threads = std::max(config_.httpThreads, 2);
    // httplib's own interface hands the queue over as a raw pointer it owns.
    http_->new_task_queue = [threads] { return new httplib::ThreadPool(std::size_t(threads)); };
    // httplib answers a larger body with 413, and the error handler in Routes adds the reason.
    http_->set_payload_max_length(kMaxBodyBytes);
    // An answer goes out as headers then body: with Nagle's algorithm the
    // body waits for the client's delayed ACK, 40 ms on Linux.
    http_->set_tcp_nodelay(true);
    http_->set_read_timeout(config_.readTimeout);
    http_->set_write_timeout(config_.writeTimeout);
    // httplib takes this timeout as a bare number of seconds, hence count().
    http_->set_keep_alive_timeout(config_.keepAlive.count());
    if (!config_.site.empty()) http_->set_mount_point("/", config_.site);
    Routes();
}

// Defined here because the unique_ptr needs the complete httplib::Server type to delete it.
BoardServer::~BoardServer() = default;

// Both branches give the port in use or a negative number: bind_to_any_port reports the port it
// found, while bind_to_port only reports success.
int BoardServer::Bind(const std::string& host, int port) {
    if (port == 0) return http_->bind_to_any_port(host);
    return http_->bind_to_port(host, port) ? port : -1;
}

bool BoardServer::Listen() { return http_->listen_after_bind(); }
void BoardServer::Stop() { http_->stop(); }

// An exact text match, scheme and port included, so an entry with a trailing slash does not match
// the Origin a browser sends.
bool BoardServer::Allowed(const std::string& origin) const {
    return std::find(config_.allowOrigins.begin(), config_.allowOrigins.end(), origin) !=
           config_.allowOrigins.end();
}

// The Origin a browser sends names the page's scheme, host and port; the
// board's own is the host the request was sent to (whatever scheme a proxy
// in front terminates).
bool BoardServer::SameOrigin(const httplib::Request& req) const {
    const std::string origin = req.get_header_value("Origin");
    // An Origin of "null", which browsers send for opaque origins, has no "://" and so never
    // counts as the board's own. The + 3 below skips those three characters to leave host and
    // port.
    const std::size_t scheme = origin.find("://");
    return scheme != std::string::npos && req.has_header("Host") &&
           origin.substr(scheme + 3) == req.get_header_value("Host");
}

// Runs the checks from cheap to costly: the address's allowance, the file's form, the digest
// lookup, then the full replay. Waits for the verdict on the calling HTTP thread. StoreError is
// turned into an outcome here; other exceptions go on to the server's exception handler.
BoardServer::Outcome BoardServer::Submit(const Submission& submission, const std::string& address) {
    Outcome out;
    const auto refuse = [&out](int status, std::string reason, bool retry = false) {
        out.status = status;
        out.reason = std::move(reason);
        out.retry = retry;
        return out;
    };
    // Taken before Prepare, so a malformed replay uses up allowance too. A JSON body that fails to
    // parse never gets this far and costs none.
    if (!limiter_.Take(address, config_.now()))
        return refuse(429, "too many games from this address; wait a while", true);
    auto prepared = Prepare(submission, config_.maxFrames);
    if (auto* refusal = std::get_if<Refusal>(&prepared)) return refuse(refusal->status, refusal->reason);
    // Refers into `prepared`, which must therefore outlive every use of the candidate.
    Candidate& candidate = std::get<Candidate>(prepared);
    try {
        // Spares the verifiers a game already stored. It cannot settle a race: two equal games
        // sent together may both pass here.
        if (store_.Contains(candidate.digest)) return refuse(409, "this game is already on the board");
        // An empty result means the queue would not take the game; the sender is told to retry,
        // and no HTTP thread waits for a place.
        auto verdict = verifiers_.TrySubmit(candidate.game);
        if (!verdict) return refuse(503, "every verifier is busy; send the game again later", true);
        const replay::Verdict v = verdict->get();
        if (!v.ok) return refuse(422, v.reason);
        // A replay that plays correctly must also end as it claims: a file that says 80 points for
        // a game ending on 79 is refused with 422.
        if (v.score != candidate.game.score || v.frames != candidate.game.frames)
            return refuse(422, "the game does not end where the replay says");
        NewGame game{candidate.name,  candidate.game.score, candidate.game.frames,
                     config_.nowMs(), candidate.digest,     candidate.file};
        const Inserted inserted = store_.Insert(game);
        // The insert has the last word on duplicates, for an equal game stored while this one was
        // being played.
        if (inserted.duplicate) return refuse(409, "this game is already on the board");
        out.game = inserted.game;
        return out;
    } catch (const StoreError&) {
        return refuse(503, "the board's database is unavailable", true);
    }
}

void BoardServer::Routes() {
    using httplib::Request;
    using httplib::Response;
    // The handlers below capture `this`, so the BoardServer must stay at its address for as long
    // as http_ serves.
    auto& http = *http_;

    // Cross-origin calls only from origins named with --allow-origin: a page
    // elsewhere neither reads the board through a visitor's browser nor
    // sends games in their name.
    http.set_pre_routing_handler([this](const Request& req, Response& res) {
        // Runs before the body is read. A compressed body would be inflated
        // past the size limit (a few KiB can hold megabytes): none is taken.
        const std::string encoding = req.get_header_value("Content-Encoding");
        if (!encoding.empty() && encoding != "identity") {
            SendError(res, 415, "compressed request bodies are not taken");
            return httplib::Server::HandlerResponse::Handled;
        }
        // Requests without an Origin, as from command-line tools, and those from the board's own
        // pages go on without cross-origin headers.
        if (!req.has_header("Origin") || SameOrigin(req)) return httplib::Server::HandlerResponse::Unhandled;
        const std::string origin = req.get_header_value("Origin");
        if (!Allowed(origin)) {
            SendError(res, 403, "cross-origin requests are not allowed");
            return httplib::Server::HandlerResponse::Handled;
        }
        // Set before routing, so that error answers carry it as well and the calling page can read
        // their reason.
        res.set_header("Access-Control-Allow-Origin", origin);
        // Keeps a cache from giving an answer made for one origin to a page of another.
        res.set_header("Vary", "Origin");
        // The browser's preflight is answered here, with no route involved, and may be remembered
        // for 600 seconds, ten minutes.
        if (req.method == "OPTIONS") {
            res.status = 204;
            res.set_header("Access-Control-Allow-Methods", "GET, POST");
            res.set_header("Access-Control-Allow-Headers", "Content-Type");
            res.set_header("Access-Control-Max-Age", "600");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    http.set_post_routing_handler([](const Request& req, Response& res) {
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Referrer-Policy", "no-referrer");
        // How the game's page learns that a board serves it: it asks for its
        // own address (HEAD) and finds the API here. Asking the API itself
        // would cost every page on a plain static server a 404 on its console.
        res.set_header("X-Pikotama-Board", "/api/v1/board");
        const bool own = req.path == "/board" || req.path == "/board.css" || req.path.starts_with("/api/") ||
                         req.path == "/healthz";
        // Only the board's own answers get this policy. Files of the mounted site do not, since
        // default-src 'none' would stop the game's page from running its scripts.
        if (own) {
            res.set_header("Content-Security-Policy", kPagePolicy);
            res.set_header("X-Frame-Options", "DENY");
        }
    });
    http.set_error_handler([](const Request&, Response& res) {
        // httplib calls this for every error status, including those sent through SendError; a
        // body already there has the more exact reason and is kept.
        if (!res.body.empty()) return;
        const char* reason = res.status == 413   ? "the request is larger than the board takes"
                             : res.status == 404 ? "no such page"
                             : res.status == 400 ? "the request is malformed"
                                                 : "the request cannot be served";
        SendError(res, res.status, reason);
    });
    http.set_exception_handler([this](const Request&, Response& res, std::exception_ptr failure) {
        try {
            // Rethrowing is how the type of a stored exception is found. Routes that read the
            // store without a try block rely on this for their 503.
            std::rethrow_exception(failure);
        } catch (const StoreError&) {
            res.set_header("Retry-After", std::to_string(config_.retryAfterSeconds));
            SendError(res, 503, "the board's database is unavailable");
        } catch (...) {
            SendError(res, 500, "the board failed to answer");
        }
    });

    http.Post("/api/v1/games", [this](const Request& req, Response& res) {
        std::variant<Submission, Refusal> parsed;
        if (req.is_multipart_form_data()) {
            // httplib keeps plain form fields among the files, so has_file finds the typed name as
            // well as the upload.
            if (!req.has_file("name") || !req.has_file("replay")) {
                SendError(res, 400, "the form needs \"name\" and \"replay\"");
                return;
            }
            parsed = Submission{req.get_file_value("name").content, req.get_file_value("replay").content};
        } else {
            parsed = ParseJsonSubmission(req.body);
        }
        // Both body formats meet here: a multipart form always yields a Submission, while JSON may
        // yield a Refusal.
        if (auto* refusal = std::get_if<Refusal>(&parsed)) {
            SendError(res, refusal->status, refusal->reason);
            return;
        }
        const Outcome out = Submit(std::get<Submission>(parsed), req.remote_addr);
        if (out.retry) res.set_header("Retry-After", std::to_string(config_.retryAfterSeconds));
        if (out.status != 201) {
            SendError(res, out.status, out.reason);
            return;
        }
        res.set_header("Location", "/api/v1/games/" + std::to_string(out.game.id) + "/replay");
        SendJson(res, 201, GameJson(out.game));
    });

    http.Get("/api/v1/board", [this](const Request& req, Response& res) {
        const auto page = Param(req, "page", 1, kMaxPage);
        const auto perPage = Param(req, "per_page", kPageSize, kPageSize);
        if (!page || !perPage) {
            SendError(res, 400, "page is 1 or more, per_page 1 to 100");
            return;
        }
        // One more than asked tells whether a next page exists without
        // counting the table.
        std::vector<BoardGame> games = store_.Board((*page - 1) * *perPage, int(*perPage + 1));
        // For page 3 with per_page 20, the offset is 40 and 21 rows are asked for. If 21 come back
        // there is a next page and the extra row is dropped; 20 or fewer make this the last page.
        const bool more = std::int64_t(games.size()) > *perPage;
        if (more) games.pop_back();
        json list = json::array();
        for (const BoardGame& g : games) list.push_back(GameJson(g));
        // `next` starts as null, so the key is present on the last page too.
        json doc{{"page", *page}, {"per_page", *perPage}, {"games", std::move(list)}, {"next", nullptr}};
        if (more)
            doc["next"] =
                "/api/v1/board?page=" + std::to_string(*page + 1) + "&per_page=" + std::to_string(*perPage);
        res.set_header("Cache-Control", "no-cache");
        SendJson(res, 200, doc);
    });

    // Eighteen digits always fit a signed 64-bit number, so the conversion below cannot overflow
    // and its result needs no check. Longer ids do not match the route and get a 404.
    http.Get(R"(/api/v1/games/(\d{1,18})/replay)", [this](const Request& req, Response& res) {
        std::int64_t id = 0;
        const std::string text = req.matches[1];
        std::from_chars(text.data(), text.data() + text.size(), id);
        const auto file = store_.ReplayOf(id);
        if (!file) {
            SendError(res, 404, "no such game");
            return;
        }
        // A game on the board never changes.
        res.set_header("Cache-Control", "public, max-age=31536000, immutable");
        // The pattern lets only digits into `text`, so it can go into the header without quoting.
        res.set_header("Content-Disposition", "attachment; filename=\"pikotama-" + text + ".pkr\"");
        res.set_content(*file, "application/octet-stream");
    });

    // Captured by value in the two handlers below, because this local is gone once Routes returns.
    // The board is read again for every answer, refusals included.
    const auto page = [this](Response& res, int status, const std::string& message) {
        res.status = status;
        res.set_header("Cache-Control", "no-cache");
        res.set_content(BoardPage(store_.Board(0, kPageSize), message), "text/html; charset=utf-8");
    };
    http.Get("/board", [page](const Request&, Response& res) { page(res, 200, ""); });
    // The page's form: the same checks as the API, answered as a page.
    http.Post("/board", [this, page](const Request& req, Response& res) {
        if (!req.is_multipart_form_data() || !req.has_file("name") || !req.has_file("replay")) {
            page(res, 400, "Send a name and a replay file.");
            return;
        }
        const Outcome out =
            Submit({req.get_file_value("name").content, req.get_file_value("replay").content}, req.remote_addr);
        if (out.retry) res.set_header("Retry-After", std::to_string(config_.retryAfterSeconds));
        // The page carries the outcome's own status, so a refused form is an error to HTTP clients
        // as well. BoardPage escapes the message.
        page(res, out.status,
             out.status == 201 ? "Your game is on the board at rank " + std::to_string(out.game.rank) + " with " +
                                     std::to_string(out.game.score) + " points."
                               : "Not accepted: " + out.reason);
    });
    // Has an address of its own because the page's policy accepts styles from the same origin but
    // none written inline.
    http.Get("/board.css", [](const Request&, Response& res) { res.set_content(kBoardCss, "text/css"); });

    // A load balancer's question: is this process up and its database there?
    http.Get("/healthz", [this](const Request&, Response& res) {
        // Catches StoreError itself so that the 503 has the same `status` field as the healthy
        // answer; the shared exception handler would send `error` and a Retry-After.
        try {
            store_.Board(0, 1);
            SendJson(res, 200, json{{"status", "ok"}});
        } catch (const StoreError&) {
            SendJson(res, 503, json{{"status", "the database is unavailable"}});
        }
    });
}

}  // namespace board
