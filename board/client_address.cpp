#include "board/client_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace board {

namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<std::string> CanonicalAddress(std::string_view text) {
    if (text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
    const std::string z(text);
    in_addr v4{};
    in6_addr v6{};
    char out[INET6_ADDRSTRLEN];
    if (::inet_pton(AF_INET, z.c_str(), &v4) == 1) return std::string(::inet_ntop(AF_INET, &v4, out, sizeof out));
    if (::inet_pton(AF_INET6, z.c_str(), &v6) != 1) return std::nullopt;
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        std::memcpy(&v4, v6.s6_addr + 12, 4);
        return std::string(::inet_ntop(AF_INET, &v4, out, sizeof out));
    }
    return std::string(::inet_ntop(AF_INET6, &v6, out, sizeof out));
}

std::string AddressKey(std::string_view address) {
    const auto canonical = CanonicalAddress(address);
    if (!canonical) return std::string(address);
    in6_addr v6{};
    if (::inet_pton(AF_INET6, canonical->c_str(), &v6) != 1) return *canonical;
    std::memset(v6.s6_addr + 8, 0, 8);
    char out[INET6_ADDRSTRLEN];
    return std::string(::inet_ntop(AF_INET6, &v6, out, sizeof out)) + "/64";
}

std::string ClientAddress(const std::string& peer, std::optional<std::string_view> forwardedFor,
                          const std::vector<std::string>& trustedProxies) {
    if (!forwardedFor || std::find(trustedProxies.begin(), trustedProxies.end(), peer) == trustedProxies.end())
        return peer;
    const std::size_t comma = forwardedFor->rfind(',');
    const auto hop =
        CanonicalAddress(Trim(comma == std::string_view::npos ? *forwardedFor : forwardedFor->substr(comma + 1)));
    return hop ? *hop : peer;
}

}  // namespace board
