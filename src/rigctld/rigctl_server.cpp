// SPDX-License-Identifier: GPL-3.0-or-later
// RigctlServer: non-blocking TCP sockets, one input and one output buffer per client.
#include "rigctld/rigctl_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "kenwood/commands.h"
#include "rigctld/rigctl_request.h"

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

// The address and port of a connected socket's peer: "192.168.1.20:50412", "[::1]:50412".
std::string peerText(int fd) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return "?";
  char host[INET6_ADDRSTRLEN] = "?";
  if (peer.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&peer);
    inet_ntop(AF_INET, &v4->sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(v4->sin_port));
  }
  const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&peer);
  inet_ntop(AF_INET6, &v6->sin6_addr, host, sizeof host);
  std::string text = "[";
  text += host;
  text += "]:";
  return text + std::to_string(ntohs(v6->sin6_port));
}

}  // namespace

RigctlServer::RigctlServer(const ListenAddress& address, std::function<Clock::time_point()> now)
    : now_(std::move(now)), address_(listenAddressText(address)) {
  sockaddr_storage storage{};
  socklen_t length = 0;
  if (address.host.find(':') != std::string::npos) {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(address.port);
    if (inet_pton(AF_INET6, address.host.c_str(), &v6->sin6_addr) != 1) {
      failListen(address, "listen on", EINVAL);
    }
    length = sizeof *v6;
  } else {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(address.port);
    if (inet_pton(AF_INET, address.host.c_str(), &v4->sin_addr) != 1) {
      failListen(address, "listen on", EINVAL);
    }
    length = sizeof *v4;
  }
  listenFd_ = socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) failListen(address, "make a socket for", errno);
  const int on = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (bind(listenFd_, reinterpret_cast<const sockaddr*>(&storage), length) != 0 ||
      listen(listenFd_, 16) != 0) {
    const int error = errno;
    close(listenFd_);
    failListen(address, "listen on", error);
  }
  wakeFds_ = {listenFd_};
}

RigctlServer::~RigctlServer() {
  for (const auto& client : clients_) close(client->fd);
  if (listenFd_ >= 0) close(listenFd_);
}

void RigctlServer::accept(Clock::time_point now) {
  for (;;) {
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      // Out of descriptors, say: the connection waits, and the listening socket, which stays
      // readable, wakes nobody until a turn of the tracker tries again.
      acceptStalled_ = errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
      return;
    }
    acceptStalled_ = false;
    if (clients_.size() >= kMaxClients && !makeRoom(now)) {
      close(fd);
      continue;
    }
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    auto client = std::make_unique<Client>();
    client->fd = fd;
    client->id = nextId_++;
    client->lineAt = now;
    notices_.push_back("rigctl client " + std::to_string(client->id) + " connected from " +
                       peerText(fd));
    clients_.push_back(std::move(client));
  }
}

bool RigctlServer::makeRoom(Clock::time_point now) {
  const auto idlest =
      std::min_element(clients_.begin(), clients_.end(),
                       [](const auto& a, const auto& b) { return a->lineAt < b->lineAt; });
  if (idlest == clients_.end() || now - (*idlest)->lineAt < kMakeRoomAfter) return false;
  leaving(**idlest);
  close((*idlest)->fd);
  clients_.erase(idlest);
  return true;
}

bool RigctlServer::roomFor(const Client& client) {
  return !client.readEnded && !client.failed && client.unread.empty() &&
         client.lines.size() < kMaxLines && client.lineBytes + client.input.size() < kMaxInput;
}

void RigctlServer::drop(Client& client) {
  client.failed = true;
  client.unread.clear();
  client.input.clear();
  client.lines.clear();
  client.lineBytes = 0;
  client.setWaiting = false;
  client.output.clear();
}

void RigctlServer::receive(Client& client, Clock::time_point now) {
  // What an earlier call left unlooked at comes before anything new.
  if (!client.unread.empty()) client.unread.erase(0, split(client, client.unread, now));
  char buffer[kMaxTake];
  std::size_t taken = 0;
  while (roomFor(client) && taken < kMaxTake) {
    const std::size_t room =
        std::min(kMaxInput - client.lineBytes - client.input.size(), kMaxTake - taken);
    const ssize_t n = recv(client.fd, buffer, room, MSG_DONTWAIT);
    if (n == 0) {
      client.readEnded = true;
      break;
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) client.failed = true;
      break;
    }
    const auto count = static_cast<std::size_t>(n);
    taken += count;
    const std::size_t used = split(client, std::string_view(buffer, count), now);
    if (used < count) client.unread.assign(buffer + used, count - used);
  }
  // A line the client never ended is dropped with the connection.
  if (client.readEnded) client.input.clear();
  // Nothing of a dropped client runs: not its lines, nor a set that waits for the line.
  if (client.failed) drop(client);
}

std::size_t RigctlServer::split(Client& client, std::string_view bytes, Clock::time_point now) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (client.failed) return bytes.size();
    if (client.lines.size() >= kMaxLines) return i;
    const char c = bytes[i];
    if (c == '\n') {
      if (!client.discarding) takeLine(client, Line{std::move(client.input), false});
      client.input.clear();
      client.discarding = false;
      client.lineAt = now;
    } else if (!client.discarding) {
      if (client.input.empty()) client.partAt = now;
      client.input.push_back(c);
      if (client.input.size() > kMaxLine) {
        // An overlong line gets one error answer; the rest of it, up to its "\n", is dropped.
        // What it began with still tells a header line.
        if (looksLikeHttp(client.input)) client.failed = true;
        takeLine(client, Line{"", true});
        client.input.clear();
        client.discarding = true;
      }
    }
  }
  return bytes.size();
}

void RigctlServer::takeLine(Client& client, Line line) {
  if (!line.overlong && looksLikeHttp(line.text)) client.failed = true;
  // What comes after the request to close is read and dropped.
  if (client.failed || client.closing) return;
  // An empty line has no answer and does nothing: it is not kept.
  if (!line.overlong && parseRequest(line.text).op == Op::none) return;
  client.lineBytes += line.text.size() + 1;
  client.lines.push_back(std::move(line));
}

void RigctlServer::expire(Client& client, Clock::time_point now) {
  const bool partial = !client.input.empty() || client.discarding;
  if (now - client.lineAt >= kIdleLimit || (partial && now - client.partAt >= kPartialLimit)) {
    drop(client);
  }
}

void RigctlServer::process(Client& client, TimePoint now) {
  const bool silent = lastReply_ && now - *lastReply_ > kSilenceAnswered;
  while (!client.setWaiting && !client.closing && !client.failed && !client.lines.empty() &&
         client.output.size() < kMaxOutput) {
    const Line& line = client.lines.front();
    Request request;
    if (line.overlong) {
      request.op = Op::malformed;
    } else {
      request = parseRequest(line.text);
    }
    if (request.op == Op::malformed) {
      ++client.malformedRun;
    } else if (request.op != Op::none) {
      client.malformedRun = 0;
    }
    Outcome outcome =
        client.malformedRun > kMaxMalformedRun ? Outcome{Outcome::Kind::close, "", "", {}}
        : line.overlong ? Outcome{Outcome::Kind::answer, invalidLineAnswer(), "", {}}
        // A radio silent for longer than reads are answered from its last replies has gone.
        : silent && needsView(request.op)
            ? Outcome{Outcome::Kind::answer, errorAnswer(request, kRigTimedOut), "", {}}
            : answerRequest(request, view_);
    if (outcome.kind == Outcome::Kind::wait) {
      if (!client.headWaits) {
        client.headWaits = true;
        client.headSince = now;
      }
      if (now - client.headSince < kAnswerWithin) return;
      // Timed out; the lines sent behind it have waited as long, and are not given more time.
      outcome = Outcome{Outcome::Kind::answer, errorAnswer(request, kRigTimedOut), "", {}};
    } else {
      client.headWaits = false;
    }
    if (outcome.kind == Outcome::Kind::send) client.waitingLine = line.text;
    client.lineBytes -= line.text.size() + 1;
    client.lines.pop_front();
    switch (outcome.kind) {
      case Outcome::Kind::answer:
        client.output += outcome.answer;
        break;
      case Outcome::Kind::send:
        client.waiting = std::move(outcome);
        client.setWaiting = true;
        client.waitingSince = now;
        break;
      case Outcome::Kind::close:
        client.output += outcome.answer;
        client.closing = true;
        client.lines.clear();
        client.lineBytes = 0;
        break;
      case Outcome::Kind::wait:
        break;
    }
  }
  if (client.lines.empty()) client.headWaits = false;
}

void RigctlServer::flush(Client& client) {
  while (!client.output.empty() && !client.failed) {
    const ssize_t n =
        send(client.fd, client.output.data(), client.output.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) client.failed = true;
      break;
    }
    client.output.erase(0, static_cast<std::size_t>(n));
  }
  // A client that does not read its answers is not waited for.
  if (client.output.size() >= kMaxOutput) client.failed = true;
}

bool RigctlServer::finished(const Client& client) const {
  // A client that has gone gets what could be answered at once, and no more.
  if (client.failed || client.readEnded) return true;
  return client.closing && client.output.empty();
}

void RigctlServer::leaving(const Client& client) {
  notices_.push_back("rigctl client " + std::to_string(client.id) + " left");
  if (keyer_ == 0 || client.id != keyer_) return;
  keyer_ = 0;
  unkeyOwed_ = true;  // the transmitter it keyed is unkeyed between the next turns
}

void RigctlServer::textSent(std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = text.find(';');
    if (end == std::string_view::npos) return;
    const std::string_view command = text.substr(0, end + 1);
    text.remove_prefix(end + 1);
    if (command == kenwood::kTransmitCommand) {
      keyer_ = handedOut_;
      unkeyOwed_ = false;
    } else if (command == kenwood::kReceiveCommand) {
      keyer_ = 0;
      unkeyOwed_ = false;
    }
  }
}

void RigctlServer::removeFinished() {
  for (std::size_t i = 0; i < clients_.size();) {
    if (finished(*clients_[i])) {
      leaving(*clients_[i]);
      close(clients_[i]->fd);
      clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

void RigctlServer::sweep() {
  removeFinished();
  wakeFds_.clear();
  if (!acceptStalled_) wakeFds_.push_back(listenFd_);
  for (const auto& client : clients_) {
    if (roomFor(*client)) wakeFds_.push_back(client->fd);
  }
}

void RigctlServer::serveClient(Client& client, Clock::time_point now) {
  receive(client, now);
  expire(client, now);
  process(client, now);
  flush(client);
}

void RigctlServer::lookForDepartures() {
  looks_.clear();
  for (const auto& client : clients_) looks_.push_back(pollfd{client->fd, POLLRDHUP, 0});
  if (looks_.empty() || poll(looks_.data(), looks_.size(), 0) <= 0) return;
  for (std::size_t i = 0; i < looks_.size(); ++i) {
    Client& client = *clients_[i];
    const short seen = looks_[i].revents;
    if ((seen & (POLLHUP | POLLERR)) != 0) {
      // Reset or failed: nothing it sent, read or not, has anyone left to answer.
      drop(client);
    } else if ((seen & POLLRDHUP) != 0 && !roomFor(client)) {
      // It has sent all it will, and what it sent is waiting behind lines it cannot have
      // answered: it has gone.
      client.readEnded = true;
    }
  }
}

void RigctlServer::serve() {
  const Clock::time_point now = now_();
  lookForDepartures();
  // The clients that have gone leave before new ones come, so their places are free.
  for (const auto& client : clients_) serveClient(*client, now);
  removeFinished();
  const std::uint64_t firstNew = nextId_;
  accept(now);
  for (const auto& client : clients_) {
    if (client->id >= firstNew) serveClient(*client, now);
  }
  timeOut(now);
  sweep();
}

// Sets and waiting reads whose time has run out are answered "RPRT -5"; a set that never
// reached the line is dropped with its answer.
void RigctlServer::timeOut(TimePoint now) {
  if (onLine_ && now >= onLine_->deadline) answerSetOnLine(kRigTimedOut);
  for (const auto& client : clients_) {
    const bool onLine = onLine_ && onLine_->client == client->id;
    if (client->setWaiting && !onLine && now - client->waitingSince >= kAnswerWithin) {
      client->output += errorAnswer(client->waiting.request, kRigTimedOut);
      client->setWaiting = false;
      client->waiting = Outcome{};
    }
    process(*client, now);
    flush(*client);
  }
}

std::optional<RigctlServer::TimePoint> RigctlServer::wakeBy() const {
  std::optional<TimePoint> earliest;
  const auto consider = [&earliest](TimePoint at) {
    if (!earliest || at < *earliest) earliest = at;
  };
  if (onLine_) consider(onLine_->deadline);
  for (const auto& client : clients_) {
    if (client->setWaiting) consider(client->waitingSince + kAnswerWithin);
    if (client->headWaits && !client->lines.empty()) consider(client->headSince + kAnswerWithin);
  }
  return earliest;
}

void RigctlServer::answerSetOnLine(int error) {
  const std::uint64_t id = onLine_->client;
  onLine_.reset();
  for (const auto& client : clients_) {
    if (client->id != id || !client->setWaiting) continue;
    client->output +=
        error == kRigOk ? client->waiting.answer : errorAnswer(client->waiting.request, error);
    client->setWaiting = false;
    client->waiting = Outcome{};
    process(*client, now_());
    flush(*client);
  }
}

namespace {

int indexOf(kenwood::ReplyKind kind) {
  switch (kind) {
    case kenwood::ReplyKind::info:
      return 0;
    case kenwood::ReplyKind::vfoA:
      return 1;
    case kenwood::ReplyKind::vfoB:
      return 2;
    case kenwood::ReplyKind::other:
      break;
  }
  return -1;
}

}  // namespace

std::size_t RigctlServer::heldBytes() const {
  std::size_t bytes = 0;
  for (const auto& client : clients_) {
    bytes += sizeof(Client) + client->unread.capacity() + client->input.capacity() +
             client->output.capacity() + client->waiting.answer.capacity() +
             client->waiting.radioCommands.capacity();
    for (const Line& line : client->lines) bytes += sizeof(Line) + line.text.capacity();
  }
  return bytes;
}

void RigctlServer::takeReply(std::string_view reply) {
  lastReply_ = now_();
  if (reply == kenwood::kRefusal) {
    if (onLine_) {
      const auto& before = onLine_->before;
      const auto& since = onLine_->since;
      int asked = 0, heard = 0;
      for (std::size_t i = 0; i < before.size(); ++i) {
        asked += before[i];
        heard += std::min(since[i], before[i]);
      }
      // The replies asked for before the set have all come, or been refused: this is the set's
      // place. Before that, the refusal answers one of the queries sent ahead of the set.
      if (heard + onLine_->refusedAhead >= asked) {
        answerSetOnLine(kRigRejected);
      } else {
        ++onLine_->refusedAhead;
      }
    }
  } else {
    const RadioView::Taken taken = view_.takeReply(reply);
    const int index = indexOf(taken.kind);
    if (onLine_ && index >= 0) {
      const int count = ++onLine_->since[static_cast<std::size_t>(index)];
      // Any reply that shows the set answers it too: one asked for before it, as when replies
      // lost on the line leave fewer to come than were counted in flight, or the IF reply for the
      // VFO on the display.
      if (taken.taken && ((taken.kind == onLine_->carrier &&
                           count > onLine_->before[static_cast<std::size_t>(index)]) ||
                          view_.shows(onLine_->commands))) {
        answerSetOnLine(kRigOk);
      }
    }
  }
  sweep();
}

std::string RigctlServer::nextRadioCommands() {
  handedOut_ = 0;
  unkeying_ = unkeyOwed_;
  if (unkeying_) return std::string(kenwood::kReceiveCommand);
  if (onLine_) return "";  // one set on the line at a time, so that its replies tell its fate
  const std::size_t count = clients_.size();
  for (std::size_t k = 0; k < count; ++k) {
    Client& client = *clients_[(turn_ + k) % count];
    if (!client.setWaiting || client.failed) continue;
    turn_ = (turn_ + k + 1) % count;
    handedOut_ = client.id;
    return client.waiting.radioCommands;
  }
  return "";
}

std::string RigctlServer::commandsSource() const {
  return handedOut_ == 0 ? "" : "rigctl client " + std::to_string(handedOut_);
}

void RigctlServer::radioCommandsSent(QueriesInFlight inFlight) {
  if (unkeying_) {
    unkeying_ = false;
    unkeyOwed_ = false;
    return;
  }
  for (const auto& client : clients_) {
    if (client->id != handedOut_) continue;
    lastSent_ = std::move(client->waitingLine);
    SetOnLine set;
    set.client = client->id;
    set.carrier = kenwood::carryingReply(client->waiting.radioCommands);
    set.commands = client->waiting.radioCommands;
    set.before = {inFlight.info, inFlight.vfoA, inFlight.vfoB};
    set.deadline = std::min(now_() + kConfirmWithin, client->waitingSince + kAnswerWithin);
    onLine_ = set;
  }
  handedOut_ = 0;
  sweep();
}

std::vector<std::string> RigctlServer::takeNotices() {
  return std::exchange(notices_, {});
}

std::string RigctlServer::screenLine() const {
  const std::size_t count = clients_.size();
  std::string line =
      address_ + "  " + std::to_string(count) + (count == 1 ? " client" : " clients");
  if (lastSent_.empty()) return line;
  line += "  last: ";
  // What the client sent is shown as it reads, a character that does not show as "?".
  for (char c : lastSent_) line += c >= ' ' && c < 127 ? c : '?';
  return line;
}

}  // namespace dorvane
