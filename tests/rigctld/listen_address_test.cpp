// SPDX-License-Identifier: GPL-3.0-or-later
// parseListenAddress: the operator's [ADDR:]PORT, loopback unless an address is given.
#include "rigctld/listen_address.h"

#include <gtest/gtest.h>

namespace dorvane {
namespace {

TEST(ListenAddress, ReadsPortAndOptionalAddress) {
  struct Row {
    const char* text;
    bool valid;
    const char* host;
    int port;
  };
  const Row rows[] = {
      {"4532", true, "127.0.0.1", 4532},
      {"127.0.0.1:4534", true, "127.0.0.1", 4534},
      {"localhost:4532", true, "127.0.0.1", 4532},
      {"0.0.0.0:4532", true, "0.0.0.0", 4532},
      {"*:4532", true, "0.0.0.0", 4532},
      {"192.168.1.10:1", true, "192.168.1.10", 1},
      {"[::1]:4532", true, "::1", 4532},
      {"65535", true, "127.0.0.1", 65535},
      {"", false, "", 0},
      {"0", false, "", 0},
      {"65536", false, "", 0},
      {"45x2", false, "", 0},
      {"-1", false, "", 0},
      {":4532", false, "", 0},
      {"127.0.0.1:", false, "", 0},
      {"example.org:4532", false, "", 0},
      {"300.1.1.1:4532", false, "", 0},
      {"::1:4532", false, "", 0},
      {"[::1]4532", false, "", 0},
      {"[nonsense]:4532", false, "", 0},
      {"4532 ", false, "", 0},
  };
  for (const Row& row : rows) {
    const auto address = parseListenAddress(row.text);
    // The check is fatal, so the first row whose validity differs ends the test and later rows go
    // unchecked.
    ASSERT_EQ(address.has_value(), row.valid) << "'" << row.text << "'";
    // A refused row has no address to dereference, so its empty host and port 0 are only fillers
    // and are not compared.
    if (!address) continue;
    EXPECT_EQ(address->host, row.host) << row.text;
    EXPECT_EQ(address->port, row.port) << row.text;
  }
}

// An empty problem means the text is accepted. Text without a colon is judged as a port, hence
// 'radio' is a bad port; ::1:4532 is split at its last colon, so the complaint is about '::1' and
// not the port.
TEST(ListenAddress, AProblemNamesThePartAtFault) {
  const struct {
    const char* text;
    const char* problem;
  } rows[] = {
      {"4532", ""},
      {"localhost:4532", ""},
      {"99999", "port '99999' is not a number from 1 to 65535"},
      {"127.0.0.1:0", "port '0' is not a number from 1 to 65535"},
      {"127.0.0.1:", "port '' is not a number from 1 to 65535"},
      {"[::1]:http", "port 'http' is not a number from 1 to 65535"},
      {"radio", "port 'radio' is not a number from 1 to 65535"},
      {"example.org:4532",
       "'example.org' is not an address (a numeric IPv4 address, [IPv6 address], localhost or *)"},
      {"::1:4532",
       "'::1' is not an address (a numeric IPv4 address, [IPv6 address], localhost or *)"},
      {"[nonsense]:4532", "'nonsense' is not a numeric IPv6 address"},
      {"[::1]4532", "an IPv6 address is written [ADDR]:PORT"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(listenAddressProblem(row.text), row.problem) << row.text;
  }
}

TEST(ListenAddress, OnlyLoopbackStaysOnThisMachine) {
  const struct {
    const char* host;
    bool loopback;
  } rows[] = {
      {"127.0.0.1", true},   {"127.255.0.9", true}, {"::1", true},
      {"::ffff:127.0.0.1", true}, {"0.0.0.0", false}, {"::", false},
      {"192.168.1.20", false}, {"128.0.0.1", false}, {"::ffff:10.0.0.1", false},
      {"fe80::1", false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(isLoopback({row.host, 4532}), row.loopback) << row.host;
  }
}

// Without brackets, ::1 and port 4534 would run together as ::1:4534, which reads as an IPv6
// address itself.
TEST(ListenAddress, TextBracketsIpv6) {
  EXPECT_EQ(listenAddressText({"127.0.0.1", 4532}), "127.0.0.1:4532");
  EXPECT_EQ(listenAddressText({"::1", 4534}), "[::1]:4534");
}

}  // namespace
}  // namespace dorvane
