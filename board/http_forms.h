// What the routes read out of a request: the query's parameters, a path's
// percent escapes, and the parts of a multipart/form-data body (the page's
// form). All of it is outside input, bounded by the body's limit.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace board {

// "%41b" -> "Ab"; '+' kept (a path's meaning). Nothing when an escape is
// malformed or decodes to a NUL: no file or name holds one.
std::optional<std::string> PercentDecode(std::string_view text);

// "a=1&b=x%20y" -> {a: 1, b: "x y"} ('+' is a space here); the first of a
// repeated name wins. Nothing when an escape is malformed.
std::optional<std::map<std::string, std::string>> ParseQuery(std::string_view query);

// The fields of a multipart/form-data body by name, each its content (a
// file's bytes). Nothing when `contentType` is not multipart/form-data with
// a boundary or the body is not made of its parts.
std::optional<std::map<std::string, std::string>> ParseMultipart(std::string_view contentType,
                                                                 std::string_view body);

}  // namespace board
