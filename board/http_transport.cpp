#include "board/http_transport.h"

#include <array>
#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <map>
#include <optional>
#include <set>

namespace board {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

const char* StatusText(int status) {
    switch (status) {
        case 100: return "Continue";
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 304: return "Not Modified";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 413: return "Content Too Large";
        case 414: return "URI Too Long";
        case 415: return "Unsupported Media Type";
        case 422: return "Unprocessable Content";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        default: return "Unknown";
    }
}

namespace {

class Session;

}  // namespace

struct HttpTransport::Impl {
    TransportConfig config;
    Handler handler;
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    bool stopping = false;
    // Only the event loop's thread touches these.
    std::set<Session*> sessions;
    std::map<std::string, std::size_t> perAddress;
    std::atomic<std::size_t> open{0};  // sessions.size(), for other threads to read
    asio::steady_timer pause{io};      // before accepting again, when accepting failed

    void Accept();
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(HttpTransport::Impl& t, tcp::socket socket, std::string peer, std::string key)
        : t_(t),
          socket_(std::move(socket)),
          timer_(t.io),
          parser_(t.config.limits),
          peer_(std::move(peer)),
          key_(std::move(key)) {}

    void Start() {
        t_.sessions.insert(this);
        t_.open = t_.sessions.size();
        if (!key_.empty()) ++t_.perAddress[key_];
        Read();
    }

    // On the event loop only.
    void Close() {
        if (closed_) return;
        closed_ = true;
        t_.sessions.erase(this);
        t_.open = t_.sessions.size();
        if (!key_.empty())
            if (auto it = t_.perAddress.find(key_); it != t_.perAddress.end() && --it->second == 0)
                t_.perAddress.erase(it);
        boost::system::error_code ignored;
        timer_.cancel();
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
    }

    // The board stops: an idle connection ends now, a busy one after its answer.
    void Stop() {
        stopping_ = true;
        if (!busy_) Close();
    }

private:
    void Arm(std::chrono::steady_clock::time_point deadline) {
        timer_.expires_at(deadline);
        timer_.async_wait([self = weak_from_this()](boost::system::error_code ec) {
            if (ec) return;
            if (auto s = self.lock()) s->Close();
        });
    }

    void Read() {
        if (closed_) return;
        // Between requests the idle limit; once a request has begun, its
        // own deadline, however slowly its bytes come.
        if (parser_.Idle()) {
            Arm(std::chrono::steady_clock::now() + t_.config.idleTimeout);
            started_ = false;
        } else {
            Begin();
            Arm(deadline_);  // again after a 100 Continue was written
        }
        socket_.async_read_some(
            asio::buffer(buffer_),
            [self = shared_from_this()](boost::system::error_code ec, std::size_t n) { self->OnRead(ec, n); });
    }

    // A request's first bytes are here: its deadline starts.
    void Begin() {
        if (started_) return;
        started_ = true;
        deadline_ = std::chrono::steady_clock::now() + t_.config.requestTimeout;
    }

    void OnRead(boost::system::error_code ec, std::size_t n) {
        if (closed_) return;
        if (ec == asio::error::eof) return Step(parser_.End(), true);
        if (ec) return Close();
        if (!started_) {
            Begin();
            Arm(deadline_);
        }
        Step(parser_.Feed(std::string_view(buffer_.data(), n)), false);
    }

    void Step(RequestParser::State state, bool ended) {
        using State = RequestParser::State;
        if (state == State::kRefused) {
            HttpResponse refusal;
            refusal.status = parser_.Refusal().status;
            refusal.Set("Content-Type", "application/json");
            refusal.body = std::string("{\"error\":\"") + parser_.Refusal().reason + "\"}";
            refusal.close = true;
            if (t_.config.refused) t_.config.refused(peer_, refusal.status, refusal.body.size());
            return Write(std::move(refusal), false);
        }
        if (state == State::kNeedMore) {
            if (ended) return Close();
            if (parser_.WantsContinue() && !continued_) {
                continued_ = true;
                return Send("HTTP/1.1 100 Continue\r\n\r\n", false, [](Session& s) { s.Read(); });
            }
            return Read();
        }
        continued_ = false;
        started_ = false;
        busy_ = true;
        timer_.cancel();
        HttpRequest request = parser_.Take(peer_);
        const bool head = request.method == "HEAD";
        const bool keep = request.keepAlive && !ended;
        // The answer may come from any thread; it is written from the loop.
        // Until it is, the guard keeps Run() going; a handler that drops
        // its Respond unanswered still costs the client only a 500.
        auto pending = std::make_shared<Pending>(shared_from_this(), head, keep);
        Respond respond = [pending](HttpResponse response) { pending->Deliver(std::move(response)); };
        t_.handler(std::move(request), std::move(respond));
    }

    struct Pending {
        Pending(std::shared_ptr<Session> s, bool h, bool k)
            : session(std::move(s)), guard(asio::make_work_guard(session->t_.io)), head(h), keep(k) {}
        ~Pending() {
            if (session)
                Deliver(HttpResponse{500, {}, "{\"error\":\"the board failed to answer\"}", nullptr, true});
        }
        void Deliver(HttpResponse response) {
            if (!session) return;
            if (!keep) response.close = true;
            asio::io_context& io = session->t_.io;
            asio::post(io, [s = std::move(session), response = std::move(response), h = head]() mutable {
                s->Write(std::move(response), h);
            });
            session.reset();
            guard.reset();
        }
        std::shared_ptr<Session> session;
        asio::executor_work_guard<asio::io_context::executor_type> guard;
        bool head, keep;
    };

    void Write(HttpResponse response, bool head) {
        if (closed_) return;
        if (stopping_) response.close = true;
        std::string out =
            "HTTP/1.1 " + std::to_string(response.status) + " " + StatusText(response.status) + "\r\n";
        for (const auto& [name, value] : response.fields) out += name + ": " + value + "\r\n";
        if (response.shared) response.body.clear();
        const std::size_t length = response.shared ? response.shared->size() : response.body.size();
        if (response.status != 204 && response.status != 304)
            out += "Content-Length: " + std::to_string(length) + "\r\n";
        if (response.close) out += "Connection: close\r\n";
        out += "\r\n";
        if (!head) out += response.body;
        if (!head) shared_ = std::move(response.shared);
        Send(std::move(out), response.close, [](Session& s) {
            s.busy_ = false;
            if (s.stopping_) return s.Close();
            // Bytes of a pipelined request may already be here.
            s.Step(s.parser_.Feed({}), false);
        });
    }

    // Writes `bytes` and then the shared body, if any. The deadline is for
    // progress: a client must take some of the answer every writeTimeout,
    // however long the whole takes it.
    void Send(std::string bytes, bool thenClose, void (*next)(Session&)) {
        out_ = std::move(bytes);
        sent_ = 0;
        WriteSome(thenClose, next);
    }

    void WriteSome(bool thenClose, void (*next)(Session&)) {
        const std::size_t total = out_.size() + (shared_ ? shared_->size() : 0);
        if (sent_ >= total) {
            timer_.cancel();
            shared_.reset();
            if (thenClose) return Linger();
            return next(*this);
        }
        std::array<asio::const_buffer, 2> pieces{asio::buffer(out_), asio::buffer(shared_ ? *shared_ : out_)};
        if (!shared_) pieces[1] = asio::const_buffer();
        const std::size_t head = std::min(sent_, out_.size());
        pieces[0] += head;
        pieces[1] += sent_ - head;
        Arm(std::chrono::steady_clock::now() + t_.config.writeTimeout);
        socket_.async_write_some(
            pieces, [self = shared_from_this(), thenClose, next](boost::system::error_code ec, std::size_t n) {
                if (self->closed_) return;
                if (ec) return self->Close();
                self->sent_ += n;
                self->WriteSome(thenClose, next);
            });
    }

    // The answer is out and the connection ends: what the client still
    // sends (the rest of a body refused) is read and dropped for a moment,
    // so that closing does not reset the connection before the client has
    // read its answer.
    void Linger() {
        boost::system::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        if (!lingerUntil_) lingerUntil_ = std::chrono::steady_clock::now() + kLinger;
        Arm(*lingerUntil_);
        socket_.async_read_some(asio::buffer(buffer_),
                                [self = shared_from_this()](boost::system::error_code ec, std::size_t n) {
                                    if (self->closed_) return;
                                    self->lingered_ += n;
                                    if (ec || self->lingered_ > kLingerBytes) return self->Close();
                                    self->Linger();
                                });
    }

    HttpTransport::Impl& t_;
    tcp::socket socket_;
    asio::steady_timer timer_;
    RequestParser parser_;
    std::string peer_, key_;
    std::array<char, 16 * 1024> buffer_;
    static constexpr std::chrono::milliseconds kLinger{1000};
    static constexpr std::size_t kLingerBytes = 1 << 20;
    std::string out_;
    std::shared_ptr<const std::string> shared_;
    std::size_t sent_ = 0, lingered_ = 0;
    std::optional<std::chrono::steady_clock::time_point> lingerUntil_;
    std::chrono::steady_clock::time_point deadline_;  // of the request under way
    bool busy_ = false, closed_ = false, stopping_ = false, started_ = false, continued_ = false;
};

}  // namespace

void HttpTransport::Impl::Accept() {
    acceptor.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
        if (stopping) return;
        if (ec) {
            if (ec == asio::error::operation_aborted) return;
            // Out of descriptors, say: the connections open now go on, and
            // the next is taken a moment later rather than in a busy loop.
            pause.expires_after(std::chrono::milliseconds(100));
            pause.async_wait([this](boost::system::error_code waited) {
                if (!waited && !stopping) Accept();
            });
            return;
        }
        boost::system::error_code failed;
        const auto endpoint = socket.remote_endpoint(failed);
        if (failed) return Accept();
        auto address = endpoint.address();
        if (address.is_v6() && address.to_v6().is_v4_mapped())
            address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
        std::string peer = address.to_string();
        std::string key = config.addressKey ? config.addressKey(peer) : peer;
        const bool full = sessions.size() >= config.maxConnections ||
                          (!key.empty() && perAddress.count(key) && perAddress[key] >= config.maxPerAddress);
        if (full) {
            socket.close(failed);
        } else {
            socket.set_option(tcp::no_delay(true), failed);
            std::make_shared<Session>(*this, std::move(socket), std::move(peer), std::move(key))->Start();
        }
        Accept();
    });
}

HttpTransport::HttpTransport(TransportConfig config, Handler handler) : impl_(std::make_unique<Impl>()) {
    impl_->config = std::move(config);
    impl_->handler = std::move(handler);
}

HttpTransport::~HttpTransport() = default;

int HttpTransport::Bind(const std::string& host, int port) {
    boost::system::error_code ec;
    tcp::resolver resolver(impl_->io);
    const auto found = resolver.resolve(host, std::to_string(port), tcp::resolver::passive, ec);
    if (ec || found.empty()) return -1;
    const tcp::endpoint endpoint = found.begin()->endpoint();
    auto& a = impl_->acceptor;
    a.open(endpoint.protocol(), ec);
    if (!ec) a.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) a.bind(endpoint, ec);
    if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        a.close(ec);
        return -1;
    }
    return a.local_endpoint().port();
}

void HttpTransport::Run() {
    asio::post(impl_->io, [this] { impl_->Accept(); });
    impl_->io.run();
}

std::size_t HttpTransport::OpenConnections() const { return impl_->open; }

void HttpTransport::Stop() {
    asio::post(impl_->io, [this] {
        impl_->stopping = true;
        boost::system::error_code ignored;
        impl_->acceptor.close(ignored);
        impl_->pause.cancel();
        // Stop() can end a session, which leaves the set: go over a copy.
        const std::vector<Session*> open(impl_->sessions.begin(), impl_->sessions.end());
        for (Session* s : open) s->Stop();
    });
}

}  // namespace board
