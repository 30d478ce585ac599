// SPDX-License-Identifier: GPL-3.0-or-later
// TCP on the loopback interface for tests and benchmarks of the rigctl service.
#include "support/loopback.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

namespace dorvane::testing {

namespace {

sockaddr_in loopbackAddress(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

int bindLoopback(bool listening) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // Port 0 asks the system to choose, and portOf() finds out what it chose.
  sockaddr_in address = loopbackAddress(0);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      (listening && listen(fd, 1) != 0)) {
    close(fd);
    return -1;
  }
  return fd;
}

std::uint16_t portOf(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  // The address holds the port in network byte order. The 0 returned on failure is never the port
  // of a bound socket.
  return ntohs(address.sin_port);
}

std::uint16_t freeLoopbackPort() {
  const int fd = bindLoopback(false);
  if (fd < 0) return 0;
  const std::uint16_t port = portOf(fd);
  // Nothing holds the port after this, so another program can take it before the caller does.
  close(fd);
  return port;
}

int connectLoopback(std::uint16_t port, int receiveBuffer) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // The buffer size is set before connect because TCP settles its window scaling during the
  // handshake.
  if (receiveBuffer > 0)
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  const sockaddr_in address = loopbackAddress(port);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

LoopbackClient::LoopbackClient(std::uint16_t port, int receiveBuffer)
    : fd_(connectLoopback(port, receiveBuffer)), connected_(fd_ >= 0) {}

LoopbackClient::~LoopbackClient() {
  if (fd_ >= 0) ::close(fd_);
}

bool LoopbackClient::send(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a closed connection into an error instead of SIGPIPE. When the socket's
    // buffer is full the result is still true, and the bytes that did not fit are not sent.
    const ssize_t n =
        ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::string LoopbackClient::receive(int ms, int pauseMs) {
  std::string got;
  pollfd p{fd_, POLLIN, 0};
  // The longer wait applies only until the first bytes come. With 50 and 20, data arriving after
  // 40 ms is followed by waits of up to 20 ms each, so the whole call can outlast ms.
  while (poll(&p, 1, got.empty() ? ms : pauseMs) > 0) {
    char buffer[65536];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) {
      ended_ = true;
      break;
    }
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

std::string LoopbackClient::lines(std::size_t wanted, int ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // Newlines are counted over all the text gathered so far. Whatever came along with the wanted
  // lines is returned too: asking for 1 line when "a\nb" arrives gives "a\nb".
  while (std::count(got_.begin(), got_.end(), '\n') < static_cast<long>(wanted) && !ended_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    // Leaving here keeps the timeout above 0; a negative one would make poll wait without limit.
    if (left <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[4096];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) {
      ended_ = true;
      break;
    }
    got_.append(buffer, static_cast<std::size_t>(n));
  }
  return std::exchange(got_, "");
}

bool LoopbackClient::delivered() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Starting at 1 makes the result false if the first ioctl fails. SIOCOUTQ counts bytes not yet
  // acknowledged, so 0 means the other end's kernel has them, not that its program has read them.
  int queued = 1;
  while (ioctl(fd_, SIOCOUTQ, &queued) == 0 && queued > 0 &&
         std::chrono::steady_clock::now() < deadline) {
    poll(nullptr, 0, 1);
  }
  return queued == 0;
}

void LoopbackClient::reset() {
  // Lingering for zero seconds makes close send a reset and drop unsent data, so it must be set
  // before closing.
  const linger abort{1, 0};
  setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  close();
}

void LoopbackClient::close() {
  ::close(fd_);
  // The destructor would otherwise close the number again, which by then may belong to another
  // file.
  fd_ = -1;
}

}  // namespace dorvane::testing
