// A request and its answer as the board's routes see them: plain values,
// nothing of the transport, so the routes can be read and tested without a
// socket. The transport (http_transport.*) turns bytes into these and back.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace board {

using HttpFields = std::vector<std::pair<std::string, std::string>>;

// ASCII letters compared without case, as field names are.
bool EqualsNoCase(std::string_view a, std::string_view b);

// The value of the first field called `name` (any case), or nothing.
std::optional<std::string_view> FieldValue(const HttpFields& fields, std::string_view name);

struct HttpRequest {
    std::string method;  // as sent: "GET", "POST"...
    std::string target;  // the path and the query, as sent
    std::string path;    // the target before '?', still percent-encoded
    std::string query;   // after '?', empty when none
    HttpFields fields;
    std::string body;
    std::string peer;       // the connection's address ("127.0.0.1", "::1")
    bool keepAlive = true;  // what its version and Connection field ask for

    std::optional<std::string_view> Field(std::string_view name) const { return FieldValue(fields, name); }
};

struct HttpResponse {
    int status = 200;
    HttpFields fields;
    std::string body;
    // Or a body shared by every answer that sends it (a file of the site):
    // a thousand clients reading it slowly hold one copy, not a thousand.
    std::shared_ptr<const std::string> shared;
    bool close = false;  // the connection ends after this answer

    void Set(std::string name, std::string value) { fields.emplace_back(std::move(name), std::move(value)); }
    bool Has(std::string_view name) const { return FieldValue(fields, name).has_value(); }
};

}  // namespace board
