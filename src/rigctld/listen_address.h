// SPDX-License-Identifier: GPL-3.0-or-later
// ListenAddress: where the rigctl service listens, as the operator writes it: [ADDR:]PORT.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dorvane {

struct ListenAddress {
  std::string host = "127.0.0.1";  // a numeric IPv4 or IPv6 address
  std::uint16_t port = 4532;
};

// Reads "PORT", "ADDR:PORT" or "[IPV6]:PORT": ADDR a numeric IPv4 address, "localhost"
// (127.0.0.1) or "*" (every address); PORT 1 to 65535. Nothing for anything else.
std::optional<ListenAddress> parseListenAddress(std::string_view text);

// What is wrong with the text as [ADDR:]PORT, naming the part at fault ("port '99999' is not a
// number from 1 to 65535"); "" when parseListenAddress reads it.
std::string listenAddressProblem(std::string_view text);

// "127.0.0.1:4532" or "[::1]:4532".
std::string listenAddressText(const ListenAddress& address);

// The address reaches this machine alone: 127.0.0.0/8, ::1, or an IPv4 loopback address in
// IPv6 form (::ffff:127.0.0.1). Every other one, 0.0.0.0 and :: above all, is open to the network.
bool isLoopback(const ListenAddress& address);

}  // namespace dorvane
