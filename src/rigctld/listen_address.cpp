// SPDX-License-Identifier: GPL-3.0-or-later
// parseListenAddress: the operator's [ADDR:]PORT.
#include "rigctld/listen_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace dorvane {

namespace {

// Turns the operator's text into a host and port, or into a sentence saying what is wrong with it.
// One reader, read, does both: parseListenAddress keeps its address and listenAddressProblem its
// problem, so the two cannot disagree about a text. The host is settled first and must pass
// inet_pton, so no name is looked up; the port is read last.
std::optional<std::uint16_t> parsePort(std::string_view text) {
  // Five digits at most keep the value at 99999 or below, so it cannot overflow; "00080" still
  // reads as 80.
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value < 1 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

bool isIpv4(const std::string& host) {
  in_addr address{};
  return inet_pton(AF_INET, host.c_str(), &address) == 1;
}

bool isIpv6(const std::string& host) {
  in6_addr address{};
  return inet_pton(AF_INET6, host.c_str(), &address) == 1;
}

// The address, or what is wrong with the text.
struct Reading {
  std::optional<ListenAddress> address;
  std::string problem;
};

std::string quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

Reading read(std::string_view text) {
  // Starts from the defaults, so a bare "4532" keeps the host 127.0.0.1.
  ListenAddress address;
  std::string_view portText = text;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    // "[::1]" stops here, while "[::1]:" passes and fails later on its empty port.
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      return {std::nullopt, "an IPv6 address is written [ADDR]:PORT"};
    }
    address.host = std::string(text.substr(1, close - 1));
    if (!isIpv6(address.host)) {
      return {std::nullopt, quoted(address.host) + " is not a numeric IPv6 address"};
    }
    portText = text.substr(close + 2);
  } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    // The last colon splits the text, so an unbracketed "::1" leaves the host ":" and is refused.
    std::string host(text.substr(0, colon));
    if (host == "localhost") host = "127.0.0.1";
    if (host == "*") host = "0.0.0.0";
    if (!isIpv4(host)) {
      return {std::nullopt, quoted(text.substr(0, colon)) +
                                " is not an address (a numeric IPv4 address, [IPv6 address], "
                                "localhost or *)"};
    }
    address.host = host;
    portText = text.substr(colon + 1);
  }
  const auto port = parsePort(portText);
  if (!port) {
    return {std::nullopt, "port " + quoted(portText) + " is not a number from 1 to 65535"};
  }
  address.port = *port;
  return {address, ""};
}

}  // namespace

std::optional<ListenAddress> parseListenAddress(std::string_view text) {
  return read(text).address;
}

std::string listenAddressProblem(std::string_view text) {
  return read(text).problem;
}

bool isLoopback(const ListenAddress& address) {
  in_addr v4{};
  if (inet_pton(AF_INET, address.host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, address.host.c_str(), &v6) != 1) return false;
  if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
  // A mapped address holds its IPv4 bytes at 12 to 15, so byte 12 is that first number.
  return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

std::string listenAddressText(const ListenAddress& address) {
  // A numeric IPv6 address has a colon and an IPv4 one has none; the brackets keep the port's
  // colon apart.
  const bool v6 = address.host.find(':') != std::string::npos;
  return (v6 ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.port);
}

}  // namespace dorvane
