// SPDX-License-Identifier: GPL-3.0-or-later
// TCP on the loopback interface for tests and benchmarks of the rigctl service.
#pragma once

#include <cstdint>
#include <string>

namespace dorvane::testing {

// A socket bound to 127.0.0.1 on a port of the system's choosing; with listening, it also
// listens. The caller closes it. -1 when the system refuses.
int bindLoopback(bool listening);
// The port of a socket bound as above.
std::uint16_t portOf(int fd);
// A port on 127.0.0.1 that was free a moment ago.
std::uint16_t freeLoopbackPort();
// A blocking socket connected to 127.0.0.1:port (with receiveBuffer as SO_RCVBUF when above 0),
// or -1 when nothing accepts there.
int connectLoopback(std::uint16_t port, int receiveBuffer = 0);

// A client of the rigctl service on a blocking loopback socket, as a logging program would hold
// one, or for what the peer programs never do.
class LoopbackClient {
 public:
  explicit LoopbackClient(std::uint16_t port, int receiveBuffer = 0);
  ~LoopbackClient();
  LoopbackClient(const LoopbackClient&) = delete;
  LoopbackClient& operator=(const LoopbackClient&) = delete;

  bool connected() const { return connected_; }
  // Sends what fits without waiting; false once the connection is gone.
  bool send(const std::string& bytes);
  // What has arrived within `ms`, and what follows it with pauses of `pauseMs` at most.
  std::string receive(int ms = 50, int pauseMs = 20);
  // Reads until `wanted` lines have come, the connection ends or `ms` pass.
  std::string lines(std::size_t wanted, int ms = 10000);
  // True once a read found the connection ended.
  bool ended() const { return ended_; }
  // Waits until the server's end has taken in everything sent (nothing left unacknowledged).
  bool delivered();
  // Closes with a reset, throwing away what the server has not taken in.
  void reset();
  void close();

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool ended_ = false;
  std::string got_;  // read by lines beyond the lines it returned
};

}  // namespace dorvane::testing
