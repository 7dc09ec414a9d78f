#include "board/http_parse.h"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

namespace board {

namespace http = boost::beast::http;

bool EqualsNoCase(std::string_view a, std::string_view b) { return boost::beast::iequals(a, b); }

std::optional<std::string_view> FieldValue(const HttpFields& fields, std::string_view name) {
    for (const auto& [n, v] : fields)
        if (boost::beast::iequals(n, name)) return std::string_view(v);
    return std::nullopt;
}

std::optional<HttpRefusal> JudgeHead(std::string_view method, std::string_view target, unsigned version,
                                     const HttpFields& fields, const HttpLimits& limits) {
    if (method.size() + target.size() + 10 > limits.maxLine)
        return HttpRefusal{414, "the request line is too long"};
    if (fields.size() > limits.maxFields) return HttpRefusal{431, "the request has too many header fields"};
    int lengths = 0, hosts = 0;
    bool encoded = false;
    std::size_t headBytes = method.size() + target.size() + 12;
    for (const auto& [name, value] : fields) {
        // Beast's own limit counts only what one read left unparsed.
        headBytes += name.size() + value.size() + 4;
        if (headBytes > limits.maxHeadBytes) return HttpRefusal{431, "the request's head is too large"};
        if (name.size() + value.size() + 4 > limits.maxLine) return HttpRefusal{431, "a header field is too long"};
        if (boost::beast::iequals(name, "Content-Length")) {
            // One length, said once: a list or a second field is how two
            // readers (a proxy, the board) come to frame the body apart.
            if (++lengths > 1 || value.find(',') != std::string::npos)
                return HttpRefusal{400, "the request has a bad or more than one Content-Length"};
        } else if (boost::beast::iequals(name, "Transfer-Encoding")) {
            encoded = true;
            if (!boost::beast::iequals(value, "chunked"))
                return HttpRefusal{400, "the only transfer encoding taken is chunked"};
        } else if (boost::beast::iequals(name, "Host")) {
            ++hosts;
        }
    }
    if (encoded && lengths) return HttpRefusal{400, "a request has one Content-Length or is chunked, not both"};
    if (hosts > 1 || (version >= 11 && hosts == 0)) return HttpRefusal{400, "HTTP/1.1 needs one Host"};
    return std::nullopt;
}

struct RequestParser::Impl {
    std::optional<http::request_parser<http::string_body>> parser;
    std::string pending;  // received, not yet parsed
    bool judged = false;
};

RequestParser::RequestParser(HttpLimits limits) : limits_(limits), impl_(new Impl) {}
RequestParser::~RequestParser() { delete impl_; }

RequestParser::State RequestParser::Refuse(int status, const char* reason) {
    refusal_ = {status, reason};
    refused_ = true;
    impl_->parser.reset();
    impl_->pending.clear();
    return State::kRefused;
}

RequestParser::State RequestParser::Feed(std::string_view bytes) {
    if (refused_) return State::kRefused;
    impl_->pending.append(bytes);
    return Parse();
}

RequestParser::State RequestParser::Parse() {
    Impl& m = *impl_;
    if (!m.parser) {
        m.parser.emplace();
        m.parser->header_limit(std::uint32_t(limits_.maxHeadBytes));
        m.parser->body_limit(limits_.maxBodyBytes);
        m.parser->eager(true);
        m.judged = false;
    }
    auto& p = *m.parser;
    std::size_t used = 0;
    while (!p.is_done()) {
        boost::beast::error_code ec;
        const std::size_t n = p.put(boost::asio::buffer(m.pending.data() + used, m.pending.size() - used), ec);
        used += n;
        if (ec == http::error::need_more) break;
        if (ec == http::error::header_limit) return Refuse(431, "the request's head is too large");
        if (ec == http::error::body_limit) return Refuse(413, "the request is larger than the board takes");
        // Beast judges the framing fields as they come; the reasons are ours.
        if (ec == http::error::bad_content_length)
            return Refuse(400, "the request has a bad or more than one Content-Length");
        if (ec == http::error::bad_transfer_encoding)
            return Refuse(400, "a request has one Content-Length or is chunked, not both");
        if (ec) return Refuse(400, "the request is malformed");
        if (p.is_header_done() && !m.judged) {
            m.judged = true;
            HttpFields fields;
            for (const auto& f : p.get())
                fields.emplace_back(std::string(f.name_string()), std::string(f.value()));
            if (auto refusal =
                    JudgeHead(p.get().method_string(), p.get().target(), p.get().version(), fields, limits_))
                return Refuse(refusal->status, refusal->reason);
        }
        if (n == 0 && used == m.pending.size()) break;
    }
    m.pending.erase(0, used);
    if (p.is_done()) return State::kRequest;
    // What is kept waits for the end of a line (a head's, a chunk's): one
    // that never ends is refused before it costs more than a head.
    if (m.pending.size() > limits_.maxHeadBytes)
        return Refuse(p.is_header_done() ? 400 : 431, "a line of the request is too long");
    return State::kNeedMore;
}

RequestParser::State RequestParser::End() {
    if (refused_) return State::kRefused;
    if (Idle()) return State::kNeedMore;
    boost::beast::error_code ec;
    if (impl_->parser) impl_->parser->put_eof(ec);
    if (impl_->parser && impl_->parser->is_done() && !ec) return State::kRequest;
    return Refuse(400, "the request was cut short");
}

HttpRequest RequestParser::Take(std::string peer) {
    auto message = impl_->parser->release();
    impl_->parser.reset();
    HttpRequest req;
    req.method = std::string(message.method_string());
    req.target = std::string(message.target());
    const std::size_t q = req.target.find('?');
    req.path = req.target.substr(0, q);
    if (q != std::string::npos) req.query = req.target.substr(q + 1);
    for (const auto& f : message) req.fields.emplace_back(std::string(f.name_string()), std::string(f.value()));
    req.body = std::move(message.body());
    req.peer = std::move(peer);
    req.keepAlive = message.keep_alive();
    return req;
}

bool RequestParser::WantsContinue() const {
    if (!impl_->parser || !impl_->parser->is_header_done() || impl_->parser->is_done()) return false;
    const auto expect = impl_->parser->get().find(http::field::expect);
    return expect != impl_->parser->get().end() && boost::beast::iequals(expect->value(), "100-continue");
}

bool RequestParser::Idle() const {
    return impl_->pending.empty() && (!impl_->parser || !impl_->parser->got_some());
}

}  // namespace board
