// SPDX-License-Identifier: GPL-3.0-or-later
// The rigctl service on real loopback sockets, played by the input: clients come (a ninth and a
// tenth too), send any bytes cut into any pieces or a flood of one pattern, read their answers or
// not, shut their sending side or reset; the tracker's side serves, hands the sets to "the line",
// takes replies; the server's clock jumps ahead. Whatever comes: nothing crashes, at most 8
// clients are kept, what the server holds stays within a few hundred KiB a client, only
// well-formed FA, FB, FR, FT, MD, TX, RX or ID commands reach the line, and a client whose first
// line is one of HTTP never gets a byte.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "rigctl_commands.h"
#include "rigctld/rigctl_request.h"
#include "rigctld/rigctl_server.h"
#include "support/loopback.h"

using dorvane::RigctlServer;
using dorvane::fuzzing::fuzzCheck;
using dorvane::fuzzing::printable;

namespace {

constexpr std::size_t kMostPerClient = 256 * 1024;

// A client: its socket and what the properties need of what it sent and got.
class Peer {
 public:
  DORVANE_FUZZ_HARNESS explicit Peer(std::uint16_t port)
      : fd_(dorvane::testing::connectLoopback(port)) {}
  DORVANE_FUZZ_HARNESS ~Peer() {
    // A reset leaves no connection waiting out its time on either side.
    const linger abort{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(fd_);
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  DORVANE_FUZZ_HARNESS void send(const std::string& bytes) {
    if (fd_ < 0 || bytes.empty()) return;
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n <= 0 || firstLineDone_) return;
    for (ssize_t i = 0; i < n && !firstLineDone_; ++i) {
      if (bytes[static_cast<std::size_t>(i)] == '\n') {
        firstLineDone_ = true;
        http_ = firstLine_.size() <= RigctlServer::kMaxLine && dorvane::looksLikeHttp(firstLine_);
      } else if (firstLine_.size() <= RigctlServer::kMaxLine) {
        firstLine_.push_back(bytes[static_cast<std::size_t>(i)]);
      }
    }
  }
  // Takes what has come.
  DORVANE_FUZZ_HARNESS void read() {
    char buffer[65536];
    while (fd_ >= 0) {
      const ssize_t n = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) break;
      received_ += static_cast<std::size_t>(n);
    }
  }
  DORVANE_FUZZ_HARNESS void endSending() { shutdown(fd_, SHUT_WR); }
  DORVANE_FUZZ_HARNESS void check() const {
    fuzzCheck(!http_ || received_ == 0, [&] {
      return "a client whose first line was '" + printable(firstLine_) + "' got " +
             std::to_string(received_) + " bytes";
    });
  }

 private:
  int fd_ = -1;
  std::string firstLine_;
  bool firstLineDone_ = false;
  bool http_ = false;
  std::size_t received_ = 0;
};

DORVANE_FUZZ_HARNESS std::string reply(FuzzedDataProvider& input) {
  static const std::string kShapes[] = {"IF00014195000     +000000000020000000;", "FA00014195000;",
                                        "FB00014200000;"};
  if (input.ConsumeBool()) return input.ConsumeRandomLengthString(48);
  std::string shaped = kShapes[input.ConsumeIntegralInRange<int>(0, 2)];
  const int changes = input.ConsumeIntegralInRange<int>(0, 3);
  for (int i = 0; i < changes; ++i) {
    shaped[input.ConsumeIntegralInRange<std::size_t>(2, shaped.size() - 2)] =
        input.ConsumeIntegral<char>();
  }
  return shaped;
}

DORVANE_FUZZ_HARNESS void checkServer(const RigctlServer& server) {
  fuzzCheck(server.clientCount() <= RigctlServer::kMaxClients, "more than 8 clients kept");
  fuzzCheck(server.heldBytes() <= (server.clientCount() + 1) * kMostPerClient, [&] {
    return "the server holds " + std::to_string(server.heldBytes()) + " bytes for " +
           std::to_string(server.clientCount()) + " clients";
  });
}

// A server on a free loopback port, on the input's clock. A port free a moment ago may have been
// taken since by another program on the machine: then another is tried.
struct Listening {
  std::unique_ptr<RigctlServer> server;
  std::uint16_t port = 0;
};

DORVANE_FUZZ_HARNESS Listening listen(RigctlServer::Clock::time_point& now) {
  for (int attempt = 0;; ++attempt) {
    const std::uint16_t port = dorvane::testing::freeLoopbackPort();
    try {
      return {std::make_unique<RigctlServer>(dorvane::ListenAddress{"127.0.0.1", port},
                                             [&now] { return now; }),
              port};
    } catch (const dorvane::ListenError&) {
      fuzzCheck(attempt < 100, "no loopback port to listen on");
    }
  }
}

}  // namespace

extern "C" DORVANE_FUZZ_HARNESS int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                                           std::size_t size) {
  FuzzedDataProvider input(data, size);
  RigctlServer::Clock::time_point now{std::chrono::hours(1)};
  const Listening listening = listen(now);
  RigctlServer& server = *listening.server;
  const std::uint16_t port = listening.port;
  std::vector<std::unique_ptr<Peer>> peers;
  int connectedSinceServe = 0;
  const auto peer = [&]() -> Peer& {
    return *peers[input.ConsumeIntegralInRange<std::size_t>(0, peers.size() - 1)];
  };
  while (input.remaining_bytes() > 0) {
    const int step = input.ConsumeIntegralInRange<int>(0, 8);
    if (peers.empty() || step == 0) {
      // The listening socket's queue never fills: a connection beyond it would wait seconds.
      if (connectedSinceServe == 8) {
        server.serve();
        connectedSinceServe = 0;
      }
      if (peers.size() < 10) {
        peers.push_back(std::make_unique<Peer>(port));
        ++connectedSinceServe;
      }
      continue;
    }
    if (step == 3 || step == 4) connectedSinceServe = 0;
    switch (step) {
      case 1:
        peer().send(input.ConsumeRandomLengthString(512));
        break;
      case 2: {
        Peer& flooder = peer();
        const std::string pattern = input.ConsumeRandomLengthString(16);
        const auto bytes = input.ConsumeIntegralInRange<std::size_t>(1, 64 * 1024);
        std::string flood;
        while (!pattern.empty() && flood.size() < bytes) flood += pattern;
        flooder.send(flood);
        break;
      }
      case 3:
        server.serve();
        checkServer(server);
        break;
      case 4: {
        server.serve();
        checkServer(server);
        const std::string commands = server.nextRadioCommands();
        if (commands.empty()) break;
        fuzzCheck(dorvane::fuzzing::wellFormedRadioCommands(commands),
                  [&] { return "'" + printable(commands) + "' reached the line"; });
        server.radioCommandsSent({input.ConsumeIntegralInRange<int>(0, 3),
                                  input.ConsumeIntegralInRange<int>(0, 3),
                                  input.ConsumeIntegralInRange<int>(0, 3)});
        checkServer(server);
        break;
      }
      case 5:
        server.takeReply(reply(input));
        break;
      case 6:
        now += std::chrono::milliseconds(input.ConsumeIntegralInRange<int>(0, 40000));
        break;
      case 7:
        if (input.ConsumeBool()) {
          peer().endSending();
        } else {
          const auto gone = peers.begin() + input.ConsumeIntegralInRange<std::ptrdiff_t>(
                                                0, static_cast<std::ptrdiff_t>(peers.size()) - 1);
          (*gone)->read();
          (*gone)->check();
          peers.erase(gone);
        }
        break;
      default:
        peer().read();
        break;
    }
  }
  server.serve();
  checkServer(server);
  for (const auto& each : peers) {
    each->read();
    each->check();
  }
  return 0;
}
