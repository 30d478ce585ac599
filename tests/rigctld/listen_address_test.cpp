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
    ASSERT_EQ(address.has_value(), row.valid) << "'" << row.text << "'";
    if (!address) continue;
    EXPECT_EQ(address->host, row.host) << row.text;
    EXPECT_EQ(address->port, row.port) << row.text;
  }
}

TEST(ListenAddress, TextBracketsIpv6) {
  EXPECT_EQ(listenAddressText({"127.0.0.1", 4532}), "127.0.0.1:4532");
  EXPECT_EQ(listenAddressText({"::1", 4534}), "[::1]:4534");
}

}  // namespace
}  // namespace dorvane
