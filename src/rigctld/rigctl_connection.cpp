// SPDX-License-Identifier: GPL-3.0-or-later
// Listener and Connection: non-blocking TCP sockets, one input and one output buffer a client.
#include "rigctld/rigctl_connection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

namespace dorvane {

namespace {

// The --rigctld value of the next port: the usual 4532 is often a rigctld's own.
std::string nextPortOption(const ListenAddress& address) {
  ListenAddress next = address;
  next.port = address.port == 65535 ? 65534 : static_cast<std::uint16_t>(address.port + 1);
  return address.host == ListenAddress{}.host ? std::to_string(next.port) : listenAddressText(next);
}

[[noreturn]] void failListen(const ListenAddress& address, const char* what, int error) {
  std::string message = "cannot " + std::string(what) + " " + listenAddressText(address) + ": " +
                        std::strerror(error);
  if (error == EADDRINUSE) {
    message += " (is rigctld or another dorvane already serving it? try --rigctld " +
               nextPortOption(address) + ")";
  }
  throw ListenError(message);
}

// The socket address of the host and port in `storage` (zeroed), and its length; nothing for a
// host that is no numeric address.
std::optional<socklen_t> socketAddress(const ListenAddress& address, sockaddr_storage& storage) {
  if (address.host.find(':') != std::string::npos) {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(address.port);
    if (inet_pton(AF_INET6, address.host.c_str(), &v6->sin6_addr) != 1) return std::nullopt;
    return sizeof *v6;
  }
  auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
  v4->sin_family = AF_INET;
  v4->sin_port = htons(address.port);
  if (inet_pton(AF_INET, address.host.c_str(), &v4->sin_addr) != 1) return std::nullopt;
  return sizeof *v4;
}

}  // namespace

Listener::Listener(const ListenAddress& address) {
  sockaddr_storage storage{};
  const std::optional<socklen_t> length = socketAddress(address, storage);
  if (!length) failListen(address, "listen on", EINVAL);
  fd_ = socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0) failListen(address, "make a socket for", errno);
  const int on = 1;
  setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (bind(fd_, reinterpret_cast<const sockaddr*>(&storage), *length) != 0 ||
      listen(fd_, 16) != 0) {
    const int error = errno;
    close(fd_);
    failListen(address, "listen on", error);
  }
}

Listener::~Listener() {
  if (fd_ >= 0) close(fd_);
}

Listener::Accepted Listener::accept() {
  for (;;) {
    const int fd = accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      const int on = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      return {Accepted::Result::connection, fd};
    }
    switch (errno) {
      case EINTR:
        continue;
      case EAGAIN:
#if EWOULDBLOCK != EAGAIN
      case EWOULDBLOCK:
#endif
        return {Accepted::Result::none, -1};
      case EMFILE:
      case ENFILE:
        return {Accepted::Result::outOfDescriptors, -1};
      default:
        return {Accepted::Result::failed, -1};
    }
  }
}

Connection::Connection(int fd, std::uint64_t id, TimePoint now)
    : fd_(fd), id_(id), lineAt_(now), partAt_(now) {}

Connection::~Connection() {
  close(fd_);
}

bool Connection::hasRoom() const {
  return !readEnded_ && !failed_ && unread_.empty() && lines_.size() < kMaxLines &&
         lineBytes_ + input_.size() < kMaxInput;
}

bool Connection::finished() const {
  // A client that has gone gets what could be answered at once, and no more.
  if (failed_ || readEnded_) return true;
  return closing_ && output_.empty();
}

bool Connection::answering() const {
  return !closing_ && !failed_ && output_.size() < kMaxOutput;
}

void Connection::drop() {
  failed_ = true;
  unread_.clear();
  input_.clear();
  lines_.clear();
  lineBytes_ = 0;
  output_.clear();
}

void Connection::popLine() {
  lineBytes_ -= lines_.front().text.size() + 1;
  lines_.pop_front();
}

void Connection::answerAndClose(std::string_view text) {
  output_ += text;
  closing_ = true;
  lines_.clear();
  lineBytes_ = 0;
}

void Connection::receive(TimePoint now) {
  // What an earlier call left unlooked at comes before anything new.
  if (!unread_.empty()) unread_.erase(0, split(unread_, now));
  char buffer[kMaxTake];
  std::size_t taken = 0;
  while (hasRoom() && taken < kMaxTake) {
    const std::size_t room = std::min(kMaxInput - lineBytes_ - input_.size(), kMaxTake - taken);
    const ssize_t n = recv(fd_, buffer, room, MSG_DONTWAIT);
    if (n == 0) {
      readEnded_ = true;
      break;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) failed_ = true;
      break;
    }
    const auto count = static_cast<std::size_t>(n);
    taken += count;
    const std::size_t used = split(std::string_view(buffer, count), now);
    if (used < count) unread_.assign(buffer + used, count - used);
  }
  // A line the client never ended is dropped with the connection.
  if (readEnded_) input_.clear();
  // Nothing of a dropped client runs: not its lines, nor a set that waits for the line.
  if (failed_) drop();
}

std::size_t Connection::split(std::string_view bytes, TimePoint now) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (failed_) return bytes.size();
    if (lines_.size() >= kMaxLines) return i;
    const char c = bytes[i];
    if (c == '\n') {
      if (!discarding_) takeLine(Line{std::move(input_), false});
      input_.clear();
      discarding_ = false;
      lineAt_ = now;
    } else if (!discarding_) {
      if (input_.empty()) partAt_ = now;
      input_.push_back(c);
      if (input_.size() > kMaxLine) {
        // An overlong line gets one error answer; the rest of it, up to its "\n", is dropped.
        // What it began with still tells a header line.
        if (looksLikeHttp(input_)) failed_ = true;
        takeLine(Line{"", true});
        input_.clear();
        discarding_ = true;
      }
    }
  }
  return bytes.size();
}

void Connection::takeLine(Line line) {
  if (!line.overlong && looksLikeHttp(line.text)) failed_ = true;
  // What comes after the request to close is read and dropped.
  if (failed_ || closing_) return;
  // An empty line has no answer and does nothing: it is not kept.
  if (!line.overlong && blankLine(line.text)) return;
  lineBytes_ += line.text.size() + 1;
  lines_.push_back(std::move(line));
}

void Connection::expire(TimePoint now) {
  const bool partial = !input_.empty() || discarding_;
  if (now - lineAt_ >= kIdleLimit || (partial && now - partAt_ >= kPartialLimit)) drop();
}

void Connection::sawEvents(short revents) {
  if ((revents & (POLLHUP | POLLERR)) != 0) {
    // Reset or failed: nothing it sent, read or not, has anyone left to answer.
    drop();
  } else if ((revents & POLLRDHUP) != 0 && !hasRoom()) {
    // It has sent all it will, and what it sent is waiting behind lines it cannot have
    // answered: it has gone.
    readEnded_ = true;
  }
}

void Connection::flush() {
  while (!output_.empty() && !failed_) {
    const ssize_t n = send(fd_, output_.data(), output_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) failed_ = true;
      break;
    }
    output_.erase(0, static_cast<std::size_t>(n));
  }
  // A client that does not read its answers is not waited for.
  if (output_.size() >= kMaxOutput) failed_ = true;
}

std::size_t Connection::heldBytes() const {
  std::size_t bytes = sizeof(Connection) + unread_.capacity() + input_.capacity() +
                      output_.capacity();
  for (const Line& line : lines_) bytes += sizeof(Line) + line.text.capacity();
  return bytes;
}

}  // namespace dorvane
