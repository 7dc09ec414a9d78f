// What the board takes from a client, however its request is framed: the
// limits on the request line, the fields and the body, and the judgement of
// a parsed head (conflicting lengths, a missing Host, a field too long). The
// transport reads with these; the fuzzer and the tests drive them on bytes.
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

#include "board/http_message.h"

namespace board {

struct HttpLimits {
    std::size_t maxLine = 8 * 1024;        // the request line, and each field's name and value
    std::size_t maxFields = 100;           // fields in one head
    std::size_t maxHeadBytes = 32 * 1024;  // the whole head
    std::size_t maxBodyBytes = 64 * 1024;  // the body, whether it has a length or comes in chunks
};

// A refusal of a request's framing: the status and one line for the client.
// The connection is closed after it: what follows cannot be trusted to be
// the next request.
struct HttpRefusal {
    int status = 400;
    const char* reason = "the request is malformed";
};

// Bytes in as they arrive, requests out in order: pipelined requests in one
// piece come out one after the other. The bytes not yet parsed are kept
// here, never more than a head's worth (a line that does not end is refused).
class RequestParser {
public:
    explicit RequestParser(HttpLimits limits = {});
    ~RequestParser();
    RequestParser(const RequestParser&) = delete;
    RequestParser& operator=(const RequestParser&) = delete;

    enum class State { kNeedMore, kRequest, kRefused };
    // Adds `bytes` (may be empty: parse what is kept) and says what there
    // is: a whole request (Take() it before feeding again), a refusal
    // (final), or a need for more.
    State Feed(std::string_view bytes);
    // The peer closed its side: a request cut short is refused.
    State End();
    // The request parsed; the parser then reads the next one.
    HttpRequest Take(std::string peer);
    const HttpRefusal& Refusal() const { return refusal_; }
    // Its head is in and asks for "100-continue" before its body is sent.
    bool WantsContinue() const;
    // Nothing of a request has arrived (between requests).
    bool Idle() const;

private:
    struct Impl;
    State Parse();
    State Refuse(int status, const char* reason);

    HttpLimits limits_;
    Impl* impl_;
    HttpRefusal refusal_;
    bool refused_ = false;
};

// The judgement of a head once it is whole, before its body is read: the
// limits the byte parser does not know and the framings that two readers
// could take differently. Nothing when it may be served.
std::optional<HttpRefusal> JudgeHead(std::string_view method, std::string_view target, unsigned version,
                                     const HttpFields& fields, const HttpLimits& limits);

}  // namespace board
