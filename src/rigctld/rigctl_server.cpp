// SPDX-License-Identifier: GPL-3.0-or-later
// RigctlServer: each client's lines answered in order, its sets taken to the line in turn.
#include "rigctld/rigctl_server.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "kenwood/commands.h"
#include "kenwood/reply.h"
#include "rigctld/data_modes.h"
#include "rigctld/rigctl_request.h"

namespace dorvane {

namespace {

// The address and port of a connected socket's peer: "192.168.1.20:50412", "[::1]:50412".
std::string peerText(int fd) {
  // A peer whose address cannot be had, as when it has already gone, is written "?"; the notice is
  // still made.
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return "?";
  // INET6_ADDRSTRLEN has room for the text of either family, so one buffer serves both. The "?"
  // stands if inet_ntop fails.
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
    : now_(std::move(now)),
      listener_(address),
      open_(!isLoopback(address)),
      address_(listenAddressText(address)) {
  // Until the first sweep builds the list, only the listening socket can ask for serve().
  wakeFds_ = {listener_.fd()};
}

RigctlServer::~RigctlServer() = default;

std::string RigctlServer::networkWarning() const {
  if (!open_) return "";
  return "dorvane: the rigctl service at " + address_ +
         " is open to the network: anyone who can reach it can key the transmitter";
}

// Accepts until the listener has no more or accepting fails. Making room can erase a client, so
// this must not run inside a loop over clients_.
void RigctlServer::accept(TimePoint now) {
  for (;;) {
    const Listener::Accepted accepted = listener_.accept();
    switch (accepted.result) {
      case Listener::Accepted::Result::connection:
        break;
      case Listener::Accepted::Result::none:
        acceptStalled_ = false;
        return;
      case Listener::Accepted::Result::outOfDescriptors:
        // The client idle longest gives way, as to a ninth client, and its descriptor is the
        // new one's.
        if (makeRoom(now)) continue;
        [[fallthrough]];
      case Listener::Accepted::Result::failed:
        // The connection waits, and the listening socket, which stays readable, wakes nobody
        // until a turn of the tracker tries again.
        acceptStalled_ = true;
        return;
    }
    acceptStalled_ = false;
    if (clients_.size() >= kMaxClients && !makeRoom(now)) {
      // Turned away before it gets a number or a notice. The descriptor has no Client to own it
      // yet, so it is closed here.
      close(accepted.fd);
      continue;
    }
    notices_.push_back("rigctl client " + std::to_string(nextId_) + " connected from " +
                       peerText(accepted.fd));
    clients_.push_back(std::make_unique<Client>(accepted.fd, nextId_++, now));
  }
}

// Frees one place, or says that it cannot. With the oldest lineAt() at 3 s, a call at 9 s finds 6
// s of idleness and drops that client; at 7 s it finds 4 s, less than kMakeRoomAfter, and drops
// nobody.
bool RigctlServer::makeRoom(TimePoint now) {
  const auto idlest = std::min_element(
      clients_.begin(), clients_.end(),
      [](const auto& a, const auto& b) { return a->connection.lineAt() < b->connection.lineAt(); });
  if (idlest == clients_.end() || now - (*idlest)->connection.lineAt() < kMakeRoomAfter) {
    return false;
  }
  leaving((*idlest)->connection.id());
  clients_.erase(idlest);
  return true;
}

// Answers the client's lines in order until one has to wait. A set that waits for the line stops
// the loop, so a read sent behind it is answered only after the set is. Called again whenever
// something may have changed, it resumes at the same line.
void RigctlServer::process(Client& client, TimePoint now) {
  Connection& connection = client.connection;
  // False until the radio's first reply: before that, a read waits its full time for the view
  // instead of failing at once.
  const bool silent = lastReply_ && now - *lastReply_ > kSilenceAnswered;
  while (!client.setWaiting && connection.answering() && connection.hasLine()) {
    const Connection::Line& line = connection.nextLine();
    // A line that waits is met again by later calls. Keeping its parsed form also keeps a
    // malformed line from being counted twice.
    if (!client.head) {
      if (line.overlong) {
        client.head = Request{};
        client.head->op = Op::malformed;
      } else {
        client.head = parseRequest(line.text);
      }
      // An empty line neither adds to the run nor ends it; a command this radio does not offer
      // ends it.
      if (client.head->op == Op::malformed) {
        ++client.malformedRun;
      } else if (client.head->op != Op::none) {
        client.malformedRun = 0;
      }
    }
    const Request& request = *client.head;
    // The fifth malformed line in a row takes the first branch, which closes with an empty answer
    // whatever the line holds.
    Outcome outcome =
        client.malformedRun > kMaxMalformedRun ? Outcome{Outcome::Kind::close, "", "", {}}
        : line.overlong ? answerWith(invalidLineAnswer())
        // A radio silent for longer than reads are answered from its last replies has gone.
        : silent && needsView(request) ? answerWith(errorAnswer(request, kRigTimedOut))
                                       : answerRequest(request, view_);
    if (outcome.kind == Outcome::Kind::wait) {
      if (!client.headWaits) {
        client.headWaits = true;
        client.headSince = now;
      }
      // At exactly kAnswerWithin the request is timed out, which agrees with wakeBy: a wait begun
      // at 10 s is due at 12 s and answered then. headWaits and headSince stay as they are, so a
      // following line that also has to wait times out in this same pass.
      if (now - client.headSince < kAnswerWithin) return;
      // Timed out; the lines sent behind it have waited as long, and are not given more time.
      outcome = answerWith(errorAnswer(request, kRigTimedOut));
    } else {
      // A request that need not wait ends the shared wait; a later one that must wait starts its
      // own time.
      client.headWaits = false;
    }
    if (outcome.kind == Outcome::Kind::send) client.waitingLine = line.text;
    connection.popLine();
    // `request` refers into head and is gone from here on; what is needed later has to be in
    // `outcome`.
    client.head.reset();
    switch (outcome.kind) {
      case Outcome::Kind::answer:
        connection.answer(outcome.answer);
        break;
      case Outcome::Kind::send:
        client.waiting = std::move(outcome);
        client.setWaiting = true;
        client.waitingSince = now;
        break;
      case Outcome::Kind::close:
        connection.answerAndClose(outcome.answer);
        break;
      case Outcome::Kind::wait:
        break;
    }
  }
  // With no line left, an old headSince must not count against a line that comes later, nor an old
  // head be taken for it.
  if (!connection.hasLine()) {
    client.headWaits = false;
    client.head.reset();
  }
}

void RigctlServer::leaving(std::uint64_t id) {
  notices_.push_back("rigctl client " + std::to_string(id) + " left");
  keyer_.leaving(id);
}

// The text is credited to the client in handedOut_, so this has to come after nextRadioCommands
// and before radioCommandsSent, which clears it.
void RigctlServer::textSent(std::string_view text) {
  keyer_.sent(text, handedOut_);
}

void RigctlServer::removeFinished() {
  std::erase_if(clients_, [this](const std::unique_ptr<Client>& client) {
    if (!client->connection.finished()) return false;
    leaving(client->connection.id());
    return true;
  });
}

// Rebuilds the wake list from the clients that remain. It ends serve, takeReply and
// radioCommandsSent, since answering lines there can finish a connection or give it room again.
void RigctlServer::sweep() {
  removeFinished();
  wakeFds_.clear();
  if (!acceptStalled_) wakeFds_.push_back(listener_.fd());
  for (const auto& client : clients_) {
    if (client->connection.hasRoom()) wakeFds_.push_back(client->connection.fd());
  }
}

void RigctlServer::serveClient(Client& client, TimePoint now) {
  client.connection.receive(now);
  client.connection.expire(now);
  process(client, now);
  client.connection.flush();
}

// Notices clients that have gone even when their full queues keep them from being read. The poll
// has a timeout of 0 and never waits. looks_[i] belongs to clients_[i], so clients_ must not
// change between the two loops.
void RigctlServer::lookForDepartures() {
  looks_.clear();
  for (const auto& client : clients_) {
    looks_.push_back(pollfd{client->connection.fd(), POLLRDHUP, 0});
  }
  if (looks_.empty() || poll(looks_.data(), looks_.size(), 0) <= 0) return;
  for (std::size_t i = 0; i < looks_.size(); ++i) {
    clients_[i]->connection.sawEvents(looks_[i].revents);
  }
}

void RigctlServer::serve() {
  const TimePoint now = now_();
  lookForDepartures();
  // The clients that have gone leave before new ones come, so their places are free.
  for (const auto& client : clients_) serveClient(*client, now);
  removeFinished();
  // Numbers only grow, so those from here on mark the newcomers. If nextId_ is 5 and two clients
  // come, 5 and 6 are served below and the earlier ones are not served twice.
  const std::uint64_t firstNew = nextId_;
  accept(now);
  for (const auto& client : clients_) {
    if (client->connection.id() >= firstNew) serveClient(*client, now);
  }
  timeOut(now);
  sweep();
}

// Sets and waiting reads whose time has run out are answered "RPRT -5"; a set that never
// reached the line is dropped with its answer.
void RigctlServer::timeOut(TimePoint now) {
  if (onLine_ && now >= onLine_->deadline()) answerSetOnLine(kRigTimedOut);
  for (const auto& client : clients_) {
    // The set on the line is judged by its own deadline above; this test is for sets still waiting
    // to be sent.
    const bool onLine = onLine_ && onLine_->client() == client->connection.id();
    if (client->setWaiting && !onLine && now - client->waitingSince >= kAnswerWithin) {
      client->connection.answer(errorAnswer(client->waiting.request, kRigTimedOut));
      client->setWaiting = false;
      client->waiting = Outcome{};
    }
    // Run for every client, since this is also what times out a waiting read.
    process(*client, now);
    client->connection.flush();
  }
}

std::optional<RigctlServer::TimePoint> RigctlServer::wakeBy() const {
  std::optional<TimePoint> earliest;
  const auto consider = [&earliest](TimePoint at) {
    if (!earliest || at < *earliest) earliest = at;
  };
  if (onLine_) consider(onLine_->deadline());
  for (const auto& client : clients_) {
    // This also counts the set on the line, harmlessly: its deadline is never later than this
    // time.
    if (client->setWaiting) consider(client->waitingSince + kAnswerWithin);
    if (client->headWaits && client->connection.hasLine()) {
      consider(client->headSince + kAnswerWithin);
    }
  }
  return earliest;
}

// Needs a set on the line. Clearing onLine_ first lets the next set go out even if the client has
// left and nobody is there to answer.
void RigctlServer::answerSetOnLine(int error) {
  const std::uint64_t id = onLine_->client();
  onLine_.reset();
  for (const auto& client : clients_) {
    if (client->connection.id() != id || !client->setWaiting) continue;
    // Comes before process, so that a read queued behind the set is answered from the view with
    // the new data mode.
    if (error == kRigOk) followDataMode(client->waiting.request);
    client->connection.answer(error == kRigOk ? client->waiting.answer
                                              : errorAnswer(client->waiting.request, error));
    client->setWaiting = false;
    client->waiting = Outcome{};
    process(*client, now_());
    client->connection.flush();
  }
}

// A mode set the radio has shown it took: on a radio that cannot tell its data modes, a PKT
// mode stands on its plain mode; any other mode ends what stood.
void RigctlServer::followDataMode(const Request& request) {
  if (request.op != Op::setMode && request.op != Op::setSplitMode) return;
  const std::optional<DataModeSet> set = dataModeSet(request.args[0], view_.model());
  if (set && set->standsOnPlainMode) {
    view_.standDataMode(set->plainDigit, request.args[0]);
  } else {
    view_.dropDataMode();
  }
}

std::size_t RigctlServer::heldBytes() const {
  std::size_t bytes = 0;
  for (const auto& client : clients_) {
    bytes += sizeof(Client) + client->connection.heldBytes() + client->waiting.answer.capacity() +
             client->waiting.radioCommands.capacity() + client->waitingLine.capacity();
    if (client->head) {
      bytes += client->head->name.capacity();
      for (const std::string& arg : client->head->args) bytes += sizeof arg + arg.capacity();
    }
  }
  return bytes;
}

void RigctlServer::takeReply(std::string_view reply) {
  const TimePoint now = now_();
  // Compared before lastReply_ is overwritten. After a reply at 10 s, one at 12.5 s ends a silence
  // of 2.5 s, and "ID;" is owed again.
  if (lastReply_ && now - *lastReply_ > kSilenceAnswered) idOwed_ = true;  // another radio?
  lastReply_ = now;
  SetOnLine::Verdict verdict = SetOnLine::Verdict::pending;
  if (reply == kenwood::kRefusal) {
    if (onLine_) verdict = onLine_->refusal();
  } else {
    const std::string modelBefore = view_.identified() ? view_.model().name : "";
    const RadioView::Taken taken = view_.takeReply(reply);
    // The view takes the reply first, because the verdict depends on what the view now shows.
    if (onLine_) verdict = onLine_->reply(taken.kind, taken.taken, view_);
    // The radio's model, told once it is known and again when another answers.
    if (view_.identified() && view_.model().name != modelBefore) {
      notices_.push_back("the radio is a " + view_.model().name);
    }
  }
  if (verdict == SetOnLine::Verdict::shown) answerSetOnLine(kRigOk);
  if (verdict == SetOnLine::Verdict::refused) answerSetOnLine(kRigRejected);
  sweep();
}

std::string RigctlServer::nextRadioCommands() {
  handedOut_ = 0;
  if (onLine_) return "";  // one set on the line at a time, so that its replies tell its fate
  // idOwed_ stays set until radioCommandsSent, so an "ID;" that was not sent is offered again.
  asking_ = idOwed_;
  if (asking_) return std::string(kenwood::kIdQuery);
  const std::size_t count = clients_.size();
  for (std::size_t k = 0; k < count; ++k) {
    // With three clients and turn_ at 2, the search goes 2, 0, 1. If client 0 has the set, turn_
    // becomes 1, so the one just served comes last next time.
    Client& client = *clients_[(turn_ + k) % count];
    if (!client.setWaiting || client.connection.failed()) continue;
    turn_ = (turn_ + k + 1) % count;
    handedOut_ = client.connection.id();
    // A copy: radioCommandsSent needs the commands again to follow the set.
    return client.waiting.radioCommands;
  }
  return "";
}

std::string RigctlServer::commandsSource() const {
  if (asking_) return "rigctl service";
  return handedOut_ == 0 ? "" : "rigctl client " + std::to_string(handedOut_);
}

void RigctlServer::radioCommandsSent(QueriesInFlight inFlight) {
  if (asking_) {
    asking_ = false;
    idOwed_ = false;
    return;
  }
  for (const auto& client : clients_) {
    if (client->connection.id() != handedOut_) continue;
    lastSent_ = std::move(client->waitingLine);
    // A set that became next at 10 s and is sent at 10.4 s has until 11.4 s; sent at 11.5 s, it
    // has only until 12 s, the end of its kAnswerWithin.
    onLine_.emplace(client->connection.id(), client->waiting.radioCommands, inFlight,
                    std::min(now_() + kConfirmWithin, client->waitingSince + kAnswerWithin));
  }
  handedOut_ = 0;
  sweep();
}

std::vector<std::string> RigctlServer::takeNotices() {
  // Leaves the list empty, so each notice is told once.
  return std::exchange(notices_, {});
}

std::string RigctlServer::screenLine() const {
  const std::size_t count = clients_.size();
  std::string line = (open_ ? "OPEN " : "") + address_ + "  ";
  if (view_.identified()) line += view_.model().name + "  ";
  line += std::to_string(count) + (count == 1 ? " client" : " clients");
  if (lastSent_.empty()) return line;
  line += "  last: ";
  // What the client sent is shown as it reads, a character that does not show as "?".
  for (char c : lastSent_) line += c >= ' ' && c < 127 ? c : '?';
  return line;
}

}  // namespace dorvane
