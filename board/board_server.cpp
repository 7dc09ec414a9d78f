#include "board/board_server.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "board/board_page.h"
#include "board/client_address.h"
#include "board/game_identity.h"
#include "board/http_forms.h"
#include "board/site_files.h"
#include "board/submission.h"
#include "board/work_queue.h"
#include "game/form.h"

namespace board {

const std::uint32_t kHourOfFrames = 60 * 60 * 1000 / game::kFrameInterval;
const std::uint32_t kFiveMinutesOfFrames = 5 * 60 * 1000 / game::kFrameInterval;

namespace {

using nlohmann::json;

constexpr int kPageSize = 100;
// How deep the board is shown: a page's cost grows with its depth (the
// database walks the index to it), so a read costs at most this many rows.
constexpr std::int64_t kMaxDepth = 10'000;
// Requests waiting for a thread that may wait on the database, beyond the
// threads themselves: past this a request is answered 503 at once.
constexpr std::size_t kStoreQueue = 1024;

// The API's and the page's own headers: nothing may run a script, frame the
// page or guess a type.
constexpr const char* kPagePolicy =
    "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; frame-ancestors 'none'; "
    "base-uri 'none'";

// With the replace handler, bytes that are not valid UTF-8 become a replacement character; the
// default handler would throw and turn the answer into a 500.
std::string Dump(const json& doc) { return doc.dump(-1, ' ', false, json::error_handler_t::replace); }

HttpResponse Json(int status, const json& doc) {
    HttpResponse res;
    res.status = status;
    res.Set("Content-Type", "application/json");
    res.body = Dump(doc);
    return res;
}

HttpResponse Error(int status, const std::string& reason) { return Json(status, json{{"error", reason}}); }

const char* StatusOf(Standing standing) {
    switch (standing) {
        case Standing::kPending: return "pending";
        case Standing::kUnranked: return "unranked";
        default: return "ranked";
    }
}

json GameJson(const BoardGame& g, Standing standing = Standing::kRanked) {
    return json{{"rank", standing == Standing::kUnranked ? json(nullptr) : json(g.rank)},
                {"status", StatusOf(standing)},
                {"id", g.id},
                {"name", g.name},
                {"score", g.score},
                {"frames", g.frames},
                {"date", IsoDate(g.createdAtMs)},
                {"replay", "/api/v1/games/" + std::to_string(g.id) + "/replay"}};
}

// A positive number in a query parameter: `fallback` when absent, nothing
// when malformed or past `max`.
std::optional<std::int64_t> Param(const std::map<std::string, std::string>& query, const char* name,
                                  std::int64_t fallback, std::int64_t max) {
    const auto found = query.find(name);
    if (found == query.end()) return fallback;
    const std::string& text = found->second;
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > max) return std::nullopt;
    return value;
}

// "/api/v1/games/123/replay" -> 123.
std::optional<std::int64_t> ReplayId(std::string_view path) {
    constexpr std::string_view kHead = "/api/v1/games/", kTail = "/replay";
    if (!path.starts_with(kHead) || !path.ends_with(kTail) || path.size() <= kHead.size() + kTail.size())
        return std::nullopt;
    const std::string_view digits = path.substr(kHead.size(), path.size() - kHead.size() - kTail.size());
    if (digits.size() > 18) return std::nullopt;
    std::int64_t id = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return id;
}

// The transport counts connections by the same key as the rate limit, and
// not those of a trusted proxy: they carry everybody's requests.
TransportConfig TransportFor(const ServerConfig& config,
                             std::function<void(const std::string&, int, std::size_t)> refused) {
    TransportConfig transport = config.transport;
    transport.refused = std::move(refused);
    transport.addressKey = [proxies = config.trustedProxies](const std::string& peer) {
        return std::find(proxies.begin(), proxies.end(), peer) != proxies.end() ? std::string() : AddressKey(peer);
    };
    return transport;
}

HttpResponse NotAllowed(const char* allow) {
    HttpResponse res = Error(405, "this address does not take that method");
    res.Set("Allow", allow);
    return res;
}

// The board a request names: the people's when it names none.
std::optional<std::string> CategoryOf(const std::map<std::string, std::string>& query) {
    const auto found = query.find("category");
    if (found == query.end() || found->second == kPeople) return std::string(kPeople);
    if (found->second == kToolAssisted) return found->second;
    return std::nullopt;
}

}  // namespace

struct BoardServer::Outcome {
    int status = 201;
    std::string reason;
    BoardGame game;
    Standing standing = Standing::kRanked;
    bool retry = false;  // a Retry-After goes with it
};

BoardServer::BoardServer(ServerConfig config, Store& store, VerifierPool& verifiers)
    : config_(std::move(config)),
      store_(store),
      verifiers_(verifiers),
      limiter_(config_.submitsPerMinute, config_.submitBurst),
      frameLimiter_(config_.framesPerMinute,
                    config_.frameBurst > 0 ? config_.frameBurst : 2.0 * config_.maxFrames),
      metrics_(config_.metrics ? config_.metrics : std::make_shared<Metrics>()),
      site_(config_.site.empty() ? nullptr : std::make_unique<SiteFiles>(config_.site)),
      reads_(std::make_unique<WorkQueue>(std::size_t(std::max(config_.httpThreads, 2)), kStoreQueue)),
      writes_(std::make_unique<WorkQueue>(2, kStoreQueue)),
      http_(std::make_unique<HttpTransport>(
          TransportFor(config_,
                       [this](const std::string& peer, int status, std::size_t bytes) {
                           // Refused before its headers were read: its address is the peer's.
                           metrics_->Request("other", status);
                           AccessEntry entry;
                           entry.atMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::system_clock::now().time_since_epoch())
                                            .count();
                           entry.method = "-";
                           entry.path = "-";
                           entry.status = status;
                           entry.bytes = bytes;
                           entry.client = LoggedAddress(peer, config_.logAddress);
                           Log(AccessLine(entry));
                       }),
          [this](const HttpRequest& req, Respond respond) { Handle(req, std::move(respond)); })) {}

BoardServer::~BoardServer() {
    // The queues' last work answers through the transport: they go first.
    writes_.reset();
    reads_.reset();
}

int BoardServer::Bind(const std::string& host, int port) { return http_->Bind(host, port); }

bool BoardServer::Listen() {
    http_->Run();
    return true;
}

void BoardServer::Stop() { http_->Stop(); }

// An exact text match, scheme and port included, so an entry with a trailing slash does not match
// the Origin a browser sends.
bool BoardServer::Allowed(const std::string& origin) const {
    return std::find(config_.allowOrigins.begin(), config_.allowOrigins.end(), origin) !=
           config_.allowOrigins.end();
}

// The Origin a browser sends names the page's scheme, host and port. The
// board's own are the ones it was told; else the host the request was sent
// to (whatever scheme a proxy in front terminates).
bool BoardServer::SameOrigin(const HttpRequest& req) const {
    const std::string origin(req.Field("Origin").value_or(""));
    if (!config_.publicOrigins.empty())
        return std::find(config_.publicOrigins.begin(), config_.publicOrigins.end(), origin) !=
               config_.publicOrigins.end();
    const std::size_t scheme = origin.find("://");
    const auto host = req.Field("Host");
    return scheme != std::string::npos && host && origin.substr(scheme + 3) == *host;
}

// A browser names the page a form was sent from in Origin, or, where its
// referrer policy hides it ("null"), says in Sec-Fetch-Site whether it was
// the board's own. A program that is no browser sends neither, and has no
// visitor's name to borrow.
bool BoardServer::FromOwnPage(const HttpRequest& req) const {
    const auto origin = req.Field("Origin");
    const auto site = req.Field("Sec-Fetch-Site");
    if (origin && *origin != "null") return SameOrigin(req);
    if (origin || site) return site && *site == "same-origin";
    return true;
}

HttpResponse BoardServer::Unavailable(const std::string& reason) const {
    HttpResponse res = Error(503, reason);
    res.Set("Retry-After", std::to_string(config_.retryAfterSeconds));
    return res;
}

void BoardServer::Log(std::string line) const {
    if (config_.log) config_.log(std::move(line));
}

void BoardServer::StoreFailed(const StoreError& e) {
    metrics_->DatabaseError();
    Log("pikotama-board: database error: " + LogText(e.what()));
}

void BoardServer::Counted(int status, const std::string& reason) {
    const char* outcome = status == 201   ? "accepted"
                          : status == 409 ? "duplicate"
                          : status == 422 ? "refused"
                          : status == 429 ? "rate_limited"
                          : status == 503 ? "busy"
                          : status >= 500 ? "failed"
                                          : "invalid";
    metrics_->Game(outcome);
    if (status != 201) Log("pikotama-board: game refused: " + std::to_string(status) + " " + LogText(reason));
}

void BoardServer::OnStore(WorkQueue& queue, const Respond& respond, std::function<HttpResponse()> work) {
    const bool taken = queue.TryPost([this, respond, work = std::move(work)] {
        HttpResponse res;
        try {
            res = work();
        } catch (const StoreError& e) {
            StoreFailed(e);
            res = Unavailable("the board's database is unavailable");
        } catch (...) {
            res = Error(500, "the board failed to answer");
        }
        respond(std::move(res));
    });
    if (!taken) respond(Unavailable("the board is busy; ask again later"));
}

std::string BoardServer::Client(const HttpRequest& req) const {
    // The last X-Forwarded-For: a proxy appends to the one it was sent.
    std::optional<std::string_view> forwarded;
    for (const auto& [name, value] : req.fields)
        if (EqualsNoCase(name, "X-Forwarded-For")) forwarded = value;
    return AddressKey(ClientAddress(req.peer, forwarded, config_.trustedProxies));
}

void BoardServer::Submit(const Submission& submission, const std::string& client, Finish answer) {
    const Finish finish = [this, answer = std::move(answer)](Outcome out) {
        Counted(out.status, out.reason);
        answer(std::move(out));
    };
    const auto refuse = [](int status, std::string reason, bool retry = false) {
        Outcome out;
        out.status = status;
        out.reason = std::move(reason);
        out.retry = retry;
        return out;
    };
    if (!limiter_.Take(client, config_.now()))
        return finish(refuse(429, "too many games from this address; wait a while", true));
    auto prepared = Prepare(submission, config_.maxFrames, config_.maxTitleFrames);
    if (auto* refusal = std::get_if<Refusal>(&prepared)) return finish(refuse(refusal->status, refusal->reason));
    // What the game may cost a verifier, charged before it is played.
    if (!frameLimiter_.Take(client, config_.now(), std::get<Candidate>(prepared).game.frames))
        return finish(refuse(429, "too many frames to play from this address; wait a while", true));
    auto candidate = std::make_shared<Candidate>(std::move(std::get<Candidate>(prepared)));
    const auto unavailable = [this, refuse](const StoreError& e) {
        StoreFailed(e);
        return refuse(503, "the board's database is unavailable", true);
    };
    const bool taken = writes_->TryPost([this, candidate, finish, refuse, unavailable] {
        try {
            if (store_.Contains(candidate->fileDigest))
                return finish(refuse(409, "this game is already on the board"));
        } catch (const StoreError& e) {
            return finish(unavailable(e));
        }
        // The verdict comes on a verifier's thread; its commit goes back to
        // the threads that may wait on the database.
        const bool playing = verifiers_.TrySubmit(
            candidate->game, [this, candidate, finish, refuse, unavailable](std::optional<replay::Verdict> v,
                                                                            const std::exception_ptr&) {
                if (!v) return finish(refuse(500, "the board failed to play the game"));
                if (!v->ok) return finish(refuse(422, v->reason));
                if (v->score != candidate->game.score || v->frames != candidate->game.frames)
                    return finish(refuse(422, "the game does not end where the replay says"));
                // The game is known by its frames of play, however its title ran.
                std::string identity = GameIdentity(candidate->game, v->start, v->gameOver);
                const bool committing =
                    writes_->TryPost([this, candidate, finish, refuse, unavailable, identity = std::move(identity),
                                      start = v->start, gameOver = v->gameOver] {
                        try {
                            NewGame game{candidate->name,
                                         candidate->game.score,
                                         candidate->game.frames,
                                         config_.nowMs(),
                                         identity,
                                         candidate->file,
                                         candidate->fileDigest,
                                         candidate->category,
                                         config_.reviewTop,
                                         start,
                                         gameOver};
                            const Inserted inserted = store_.Insert(game);
                            if (inserted.duplicate)
                                return finish(refuse(409, "this game is already on the board"));
                            Outcome out;
                            out.game = inserted.game;
                            out.standing = inserted.standing;
                            finish(std::move(out));
                        } catch (const StoreError& e) {
                            finish(unavailable(e));
                        }
                    });
                if (!committing) finish(refuse(503, "the board is busy; send the game again later", true));
            });
        if (!playing) finish(refuse(503, "every verifier is busy; send the game again later", true));
    });
    if (!taken) finish(refuse(503, "the board is busy; send the game again later", true));
}

void BoardServer::Handle(const HttpRequest& req, Respond respond) {
    // The headers every answer carries, whoever makes it.
    const bool form = req.path == "/board";
    bool own = form || req.path == "/board.css" || req.path == "/board-icon.svg" ||
               req.path.starts_with("/api/") || req.path == "/healthz" || req.path == "/readyz";
    // The form judges its own posts (below) and answers as a page.
    std::string cors = !form && req.Field("Origin") && !SameOrigin(req) ? std::string(*req.Field("Origin")) : "";
    // The access log's line and the request's count, once its answer is made.
    const auto started = std::chrono::steady_clock::now();
    using std::chrono::system_clock;
    AccessEntry entry;
    entry.atMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(system_clock::now().time_since_epoch()).count();
    if (config_.log) {
        std::optional<std::string_view> forwarded;
        for (const auto& [name, value] : req.fields)
            if (EqualsNoCase(name, "X-Forwarded-For")) forwarded = value;
        entry.client =
            LoggedAddress(ClientAddress(req.peer, forwarded, config_.trustedProxies), config_.logAddress);
    }
    const auto record = [this, entry = std::move(entry), started, method = req.method, path = req.path,
                         query = req.query](const HttpResponse& res) {
        metrics_->Request(RouteOf(path, site_ != nullptr), res.status);
        if (!config_.log) return;
        AccessEntry line = entry;
        line.method = method;
        line.path = path;
        line.query = query;
        line.status = res.status;
        line.bytes = res.shared ? res.shared->size() : res.body.size();
        line.micros =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started)
                .count();
        config_.log(AccessLine(line));
    };
    own = own || req.path == "/metrics";
    Respond finish = [respond = std::move(respond), own, form, cors, record](HttpResponse res) {
        record(res);
        res.Set("X-Content-Type-Options", "nosniff");
        // The board page's form post must carry its origin for the board to
        // know it as its own; nothing leaves for another site either way.
        res.Set("Referrer-Policy", form ? "same-origin" : "no-referrer");
        // How the game's page learns that a board serves it: it asks for its
        // own address (HEAD) and finds the API here. Asking the API itself
        // would cost every page on a plain static server a 404 on its console.
        res.Set("X-Pikotama-Board", "/api/v1/board");
        if (own) {
            res.Set("Content-Security-Policy", kPagePolicy);
            res.Set("X-Frame-Options", "DENY");
        }
        if (!cors.empty() && res.status != 403) {
            res.Set("Access-Control-Allow-Origin", cors);
            res.Set("Vary", "Origin");
        }
        respond(std::move(res));
    };
    // A compressed body would be inflated past the size limit (a few KiB can
    // hold megabytes): none is taken.
    if (const auto encoding = req.Field("Content-Encoding");
        encoding && *encoding != "identity" && !encoding->empty())
        return finish(Error(415, "compressed request bodies are not taken"));
    // Cross-origin calls only from origins named with --allow-origin: a page
    // elsewhere neither reads the board through a visitor's browser nor
    // sends games in their name.
    if (!cors.empty()) {
        if (!Allowed(cors)) return finish(Error(403, "cross-origin requests are not allowed"));
        if (req.method == "OPTIONS") {
            HttpResponse res;
            res.status = 204;
            res.Set("Access-Control-Allow-Methods", "GET, POST");
            res.Set("Access-Control-Allow-Headers", "Content-Type");
            res.Set("Access-Control-Max-Age", "600");
            return finish(std::move(res));
        }
    }
    Route(req, finish);
}

void BoardServer::Route(const HttpRequest& req, const Respond& respond) {
    const bool get = req.method == "GET" || req.method == "HEAD";
    const bool post = req.method == "POST";
    const auto query = ParseQuery(req.query);
    if (!query) return respond(Error(400, "the query is malformed"));

    const auto page = [this, respond](int status, std::string message, bool retry,
                                      const std::string& category = kPeople) {
        OnStore(*reads_, respond, [this, status, message = std::move(message), retry, category] {
            HttpResponse res;
            res.status = status;
            res.Set("Content-Type", "text/html; charset=utf-8");
            res.Set("Cache-Control", "no-cache");
            if (retry) res.Set("Retry-After", std::to_string(config_.retryAfterSeconds));
            std::vector<PendingGame> pending;
            if (category == kPeople) pending = store_.Pending(kPageSize);
            res.body = BoardPage(store_.Board(category, 0, kPageSize), message, status == 201, pending, category);
            return res;
        });
    };

    if (req.path == "/api/v1/games") {
        if (!post) return respond(NotAllowed("POST"));
        std::variant<Submission, Refusal> parsed;
        const std::string_view type = req.Field("Content-Type").value_or("");
        if (type.starts_with("multipart/")) {
            const auto form = ParseMultipart(type, req.body);
            if (!form || !form->count("name") || !form->count("replay")) {
                Counted(400, "the form needs \"name\" and \"replay\"");
                return respond(Error(400, "the form needs \"name\" and \"replay\""));
            }
            parsed = Submission{form->at("name"), form->at("replay"),
                                form->count("category") ? form->at("category") : ""};
        } else {
            parsed = ParseJsonSubmission(req.body);
        }
        if (auto* refusal = std::get_if<Refusal>(&parsed)) {
            Counted(refusal->status, refusal->reason);
            return respond(Error(refusal->status, refusal->reason));
        }
        return Submit(std::get<Submission>(parsed), Client(req), [this, respond](const Outcome& out) {
            HttpResponse res =
                out.status == 201 ? Json(201, GameJson(out.game, out.standing)) : Error(out.status, out.reason);
            if (out.retry) res.Set("Retry-After", std::to_string(config_.retryAfterSeconds));
            if (out.status == 201) res.Set("Location", "/api/v1/games/" + std::to_string(out.game.id) + "/replay");
            respond(std::move(res));
        });
    }
    if (req.path == "/board") {
        if (get) {
            const auto category = CategoryOf(*query);
            if (!category) return page(400, "There is no such board.", false);
            return page(200, "", false, *category);
        }
        if (!post) return respond(NotAllowed("GET, HEAD, POST"));
        // The page's form: the same checks as the API, answered as a page.
        if (!FromOwnPage(req)) return page(403, "Not accepted: the form was sent from another site.", false);
        const auto form = ParseMultipart(req.Field("Content-Type").value_or(""), req.body);
        if (!form || !form->count("name") || !form->count("replay")) {
            Counted(400, "the form needs a name and a replay file");
            return page(400, "Send a name and a replay file.", false);
        }
        const std::string category = form->count("category") ? form->at("category") : "";
        return Submit(
            {form->at("name"), form->at("replay"), category}, Client(req), [page, category](const Outcome& out) {
                std::string message = "Not accepted: " + out.reason;
                const std::string points = std::to_string(out.game.score) + " points";
                if (out.status == 201 && out.standing == Standing::kRanked)
                    message = "Your game is on the board at rank " + std::to_string(out.game.rank) + " with " +
                              points + ".";
                else if (out.status == 201 && out.standing == Standing::kPending)
                    message = "Your game of " + points + " would be at rank " + std::to_string(out.game.rank) +
                              ": it is kept and shown once a moderator has reviewed it.";
                else if (out.status == 201)
                    message = "Your game of " + points + " is kept; the board shows this name's better game.";
                page(out.status, message, out.retry, category == kToolAssisted ? kToolAssisted : kPeople);
            });
    }
    if (req.path == "/api/v1/board") {
        if (!get) return respond(NotAllowed("GET, HEAD"));
        const auto perPage = Param(*query, "per_page", kPageSize, kPageSize);
        const auto pageNumber = Param(*query, "page", 1, kMaxDepth / perPage.value_or(kPageSize));
        if (!pageNumber || !perPage)
            return respond(Error(400, "page is 1 or more, per_page 1 to 100, and the board shows its best " +
                                          std::to_string(kMaxDepth) + " games"));
        const auto category = CategoryOf(*query);
        if (!category) return respond(Error(400, "the category is \"people\" (the default) or \"tool-assisted\""));
        return OnStore(*reads_, respond, [this, p = *pageNumber, n = *perPage, category = *category] {
            // One more than asked tells whether a next page exists without
            // counting the table.
            std::vector<BoardGame> games = store_.Board(category, (p - 1) * n, int(n + 1));
            const bool more = std::int64_t(games.size()) > n;
            if (more) games.pop_back();
            json list = json::array();
            for (const BoardGame& g : games) list.push_back(GameJson(g));
            // The games awaiting review go with the first page, apart.
            json pending = json::array();
            if (p == 1 && category == kPeople)
                for (const PendingGame& g : store_.Pending(kPageSize))
                    pending.push_back(GameJson(g.game, Standing::kPending));
            json doc{
                {"category", category},          {"page", p},      {"per_page", n}, {"games", std::move(list)},
                {"pending", std::move(pending)}, {"next", nullptr}};
            const std::string board = category == kPeople ? "" : "category=" + category + "&";
            if (more && p * n < kMaxDepth)
                doc["next"] =
                    "/api/v1/board?" + board + "page=" + std::to_string(p + 1) + "&per_page=" + std::to_string(n);
            HttpResponse res = Json(200, doc);
            res.Set("Cache-Control", "no-cache");
            return res;
        });
    }
    if (req.path.starts_with("/api/v1/games/")) {
        const auto id = ReplayId(req.path);
        if (!id) return respond(Error(404, "no such game"));
        if (!get) return respond(NotAllowed("GET, HEAD"));
        return OnStore(*reads_, respond, [this, id = *id] {
            const auto file = store_.ReplayOf(id);
            if (!file) return Error(404, "no such game");
            if (file->withdrawn) return Error(410, "a moderator took this game off the board");
            HttpResponse res;
            res.Set("Content-Type", "application/octet-stream");
            // A game's file never changes, but a moderator may withdraw it:
            // caches hold it for a day, not for ever.
            res.Set("Cache-Control", "public, max-age=86400");
            res.Set("Content-Disposition", "attachment; filename=\"pikotama-" + std::to_string(id) + ".pkr\"");
            res.body = file->bytes;
            return res;
        });
    }
    // The page's style and icon: made with the board, the same for a day.
    for (const auto& [path, type, body] : {std::tuple{"/board.css", "text/css", kBoardCss},
                                           std::tuple{"/board-icon.svg", "image/svg+xml", kBoardIcon}}) {
        if (req.path != path) continue;
        if (!get) return respond(NotAllowed("GET, HEAD"));
        HttpResponse res;
        res.Set("Content-Type", type);
        res.Set("Cache-Control", "public, max-age=86400");
        res.body = body;
        return respond(std::move(res));
    }
    if (req.path == "/metrics") {
        if (!get) return respond(NotAllowed("GET, HEAD"));
        // The parts' own figures may ask the database: off the event loop.
        return OnStore(*reads_, respond, [this] {
            HttpResponse res;
            res.Set("Content-Type", "text/plain; version=0.0.4; charset=utf-8");
            res.Set("Cache-Control", "no-store");
            res.body = metrics_->Text() +
                       MetricText("pikotama_board_connections_open", "gauge", "Connections open now.",
                                  double(http_->OpenConnections())) +
                       MetricText("pikotama_board_verifier_queue", "gauge", "Games waiting for a verifier.",
                                  double(verifiers_.Queued())) +
                       (config_.moreMetrics ? config_.moreMetrics() : "");
            return res;
        });
    }
    if (req.path == "/healthz") {
        if (!get) return respond(NotAllowed("GET, HEAD"));
        // A load balancer's question: is this process up and its database there?
        return OnStore(*reads_, respond, [this] {
            try {
                store_.Board(kPeople, 0, 1);
                return Json(200, json{{"status", "ok"}});
            } catch (const StoreError&) {
                metrics_->DatabaseError();
                return Json(503, json{{"status", "the database is unavailable"}});
            }
        });
    }
    if (req.path == "/readyz") {
        if (!get) return respond(NotAllowed("GET, HEAD"));
        // A load balancer's other question: would a game sent here be kept now?
        return OnStore(*reads_, respond, [this] {
            try {
                store_.CheckWritable();
                return Json(200, json{{"status", "ready"}});
            } catch (const StoreError& e) {
                HttpResponse res = Json(503, json{{"status", e.what()}});
                res.Set("Retry-After", std::to_string(config_.retryAfterSeconds));
                return res;
            }
        });
    }
    if (!site_) return respond(Error(404, "no such page"));
    if (!get) return respond(NotAllowed("GET, HEAD"));
    OnStore(*reads_, respond,
            [this, path = req.path, query = req.query,
             accept = std::string(req.Field("Accept-Encoding").value_or(""))] {
                auto file = site_->Read(path, accept);
                if (!file) return Error(404, "no such page");
                HttpResponse res;
                res.Set("Content-Type", file->type);
                res.Set("Cache-Control", site_->CacheControl(path, query));
                if (!file->encoding.empty()) res.Set("Content-Encoding", file->encoding);
                if (file->negotiated) res.Set("Vary", "Accept-Encoding");
                res.shared = std::move(file->bytes);
                return res;
            });
}

}  // namespace board
