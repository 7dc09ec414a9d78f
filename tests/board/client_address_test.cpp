// Who a request is counted as: an address in its canonical text, an IPv6
// address by its /64, and X-Forwarded-For believed only from a proxy the
// board trusts, and then only its last hop.
#include "board/client_address.h"

#include <gtest/gtest.h>

namespace {

TEST(ClientAddress, CountsIPv4WholeAndIPv6ByItsSlash64) {
    const struct {
        const char* address;
        const char* key;
    } cases[] = {
        {"203.0.113.7", "203.0.113.7"},
        {"::ffff:203.0.113.7", "203.0.113.7"},
        {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
        {"2001:0db8:0001:0002:0000:0000:0000:0001", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"::1", "::/64"},
        {"not an address", "not an address"},
    };
    for (const auto& c : cases) EXPECT_EQ(board::AddressKey(c.address), c.key) << c.address;
}

TEST(ClientAddress, BelievesForwardedForOnlyFromATrustedProxyAndOnlyItsLastHop) {
    const std::vector<std::string> proxies{"10.0.0.1", "::1"};
    const struct {
        const char* what;
        const char* peer;
        std::optional<std::string_view> forwarded;
        const char* client;
    } cases[] = {
        {"no proxy: the peer, whatever it says", "198.51.100.9", "203.0.113.7", "198.51.100.9"},
        {"the proxy's own hop", "10.0.0.1", "203.0.113.7", "203.0.113.7"},
        {"a hop the client wrote before it", "10.0.0.1", "1.2.3.4, 203.0.113.7", "203.0.113.7"},
        {"spaces and an IPv6 hop", "::1", " 1.2.3.4 ,  2001:db8::5 ", "2001:db8::5"},
        {"the proxy sends none", "10.0.0.1", std::nullopt, "10.0.0.1"},
        {"the proxy's hop is no address", "10.0.0.1", "1.2.3.4, unknown", "10.0.0.1"},
    };
    for (const auto& c : cases) EXPECT_EQ(board::ClientAddress(c.peer, c.forwarded, proxies), c.client) << c.what;
}

}  // namespace
