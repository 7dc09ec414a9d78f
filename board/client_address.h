// Who is asking: the address a request is judged by (its rate, its share of
// the connections). Behind a proxy every connection comes from the proxy;
// only a proxy the board was told to trust may say who its client is, in
// the X-Forwarded-For it appends to. An IPv6 client holds a /64 of its own
// at no cost, so one is counted as a /64.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace board {

// The canonical text of an IPv4 or IPv6 address ("::ffff:1.2.3.4" is
// "1.2.3.4"); nothing when `text` is not one.
std::optional<std::string> CanonicalAddress(std::string_view text);

// What limits count an address by: an IPv4 address whole, an IPv6 address's
// /64 ("2001:db8:1:2::/64"). Text that is no address counts as itself.
std::string AddressKey(std::string_view address);

// The client's address: the connection's `peer`, or, when the peer is one
// of `trustedProxies`, the last hop of the last X-Forwarded-For (what that
// proxy wrote; the hops before it are whatever the client said).
std::string ClientAddress(const std::string& peer, std::optional<std::string_view> forwardedFor,
                          const std::vector<std::string>& trustedProxies);

}  // namespace board
