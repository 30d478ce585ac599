// SPDX-License-Identifier: GPL-3.0-or-later
// The tracker and the rigctl service together in process: the tracker on a real pseudo-terminal
// with the test playing the radio, the service on a loopback socket as its guest.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "rigctld/rigctl_server.h"
#include "support/gtest/tracker_fixture.h"
#include "support/loopback.h"

namespace dorvane {
namespace {

const std::string kInfo = "IF00014195000     +00000000002000000000;";

class TrackerServiceTest : public testing::TrackerTest {
 protected:
  TrackerServiceTest()
      : port(testing::freeLoopbackPort()),
        server(ListenAddress{"127.0.0.1", port}, &std::chrono::steady_clock::now) {
    guests = {&server};
  }
  std::string wire(std::size_t count) { return radio.readMaster(count, 5000); }
  // What the client has been answered within `ms`.
  std::string answered(int fd, int ms) {
    std::string got;
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, got.empty() ? ms : 50) > 0) {
      char buffer[256];
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

  std::uint16_t port;
  RigctlServer server;
};

// A client's set goes out as soon as the IF reply shows the VFO on the display, while the FA
// and FB queries are in flight: the FA reply asked for before it still carries the old frequency
// and answers nothing; the next one shows the set and answers it.
TEST_F(TrackerServiceTest, ASetIsAnsweredByTheReplyAskedForAfterIt) {
  startRun();
  ASSERT_EQ(wire(16), "AI0;ID;IF;FA;FB;");
  // The set waits for the radio's first IF reply: the service needs to know what is on display.
  const int client = testing::connectLoopback(port);
  ASSERT_GE(client, 0);
  const std::string request = "F 14100000\nf\n";
  ASSERT_EQ(send(client, request.data(), request.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(request.size()));
  radio.writeMaster(kInfo);
  EXPECT_EQ(wire(17), "FA00014100000;IF;");  // the set goes out with FA and FB in flight
  EXPECT_EQ(answered(client, 200), "");
  radio.writeMaster("FA00014195000;");  // asked for before the set
  EXPECT_EQ(wire(3), "FA;");
  EXPECT_EQ(answered(client, 200), "");
  radio.writeMaster("FB00014200000;");
  EXPECT_EQ(wire(3), "FB;");
  EXPECT_EQ(answered(client, 200), "");
  radio.writeMaster(kInfo);
  EXPECT_EQ(wire(3), "IF;");
  radio.writeMaster("FA00014100000;");
  EXPECT_EQ(answered(client, 5000), "RPRT 0\n14100000\n");
  close(client);
}

}  // namespace
}  // namespace dorvane
