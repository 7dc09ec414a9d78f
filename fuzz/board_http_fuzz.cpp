// Bytes a client sends the board, as its transport takes them: cut into
// pieces (the first byte says where), fed to the request parser as they
// would arrive, each request taken out and read as the routes read it (its
// query, its form, its path). Nothing crashes or grows past the limits; a
// refusal is final and has a client's status; every request taken keeps
// within the bounds however it was framed.
#include <string>
#include <string_view>

#include "board/http_forms.h"
#include "board/http_parse.h"
#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // Small limits, so the fuzzer meets them in short inputs.
    board::HttpLimits limits;
    limits.maxLine = 256;
    limits.maxFields = 8;
    limits.maxHeadBytes = 1024;
    limits.maxBodyBytes = 2048;
    const std::size_t piece = std::size_t(data[0] % 64) + 1;
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    board::RequestParser parser(limits);
    const auto take = [&](board::RequestParser::State state) {
        using State = board::RequestParser::State;
        while (state == State::kRequest) {
            const board::HttpRequest req = parser.Take("127.0.0.1");
            fuzz::Require(req.body.size() <= limits.maxBodyBytes);
            fuzz::Require(req.fields.size() <= limits.maxFields);
            fuzz::Require(req.target.size() <= limits.maxLine);
            board::ParseQuery(req.query);
            board::PercentDecode(req.path);
            board::ParseMultipart(req.Field("Content-Type").value_or(""), req.body);
            state = parser.Feed({});
        }
        if (state == State::kRefused) {
            const int status = parser.Refusal().status;
            fuzz::Require(status >= 400 && status < 500);
            fuzz::Require(parser.Feed("GET / HTTP/1.1\r\nHost: x\r\n\r\n") == State::kRefused);
            return false;
        }
        return true;
    };
    while (!bytes.empty()) {
        if (!take(parser.Feed(bytes.substr(0, piece)))) return 0;
        bytes.remove_prefix(std::min(piece, bytes.size()));
    }
    take(parser.End());
    return 0;
}
