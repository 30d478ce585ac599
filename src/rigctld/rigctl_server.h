// SPDX-License-Identifier: GPL-3.0-or-later
// RigctlServer: the TCP service of Hamlib's NET rigctl protocol, a guest of the tracker's line.
// It accepts clients (Listener, Connection), answers their reads from the radio view through
// the command table, holds their sets until the tracker hands them to the line between its
// turns, and follows each there (SetOnLine). It never waits.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rigctld/keyer.h"
#include "rigctld/listen_address.h"
#include "rigctld/radio_view.h"
#include "rigctld/rigctl_answer.h"
#include "rigctld/rigctl_connection.h"
#include "rigctld/set_on_line.h"
#include "tracker/line_guest.h"

namespace dorvane {

class RigctlServer : public LineGuest {
 public:
  using Clock = std::chrono::steady_clock;
  using TimePoint = Clock::time_point;

  static constexpr std::size_t kMaxClients = 8;
  // Each client's budgets and idle limits are its Connection's.
  static constexpr std::size_t kMaxLine = Connection::kMaxLine;
  static constexpr std::size_t kMaxLines = Connection::kMaxLines;
  // Malformed or overlong lines in a row that are answered; the next one ends the connection.
  static constexpr int kMaxMalformedRun = 4;
  // A client idle for kMakeRoomAfter gives its place to a ninth client, or its descriptor to a
  // client that cannot be accepted for want of descriptors.
  static constexpr Clock::duration kMakeRoomAfter = std::chrono::seconds(5);
  // A request is answered within kAnswerWithin of becoming the next of its client: a set the
  // radio has not shown it took, or a read the view cannot answer, gets "RPRT -5". A set on the
  // line waits at most kConfirmWithin for the reply that shows what became of it. Reads are
  // answered from the latest replies for kSilenceAnswered after the radio's last one.
  static constexpr Clock::duration kAnswerWithin = std::chrono::seconds(2);
  static constexpr Clock::duration kConfirmWithin = std::chrono::seconds(1);
  static constexpr Clock::duration kSilenceAnswered = std::chrono::seconds(2);

  // Listens on the address; `now` tells the time, on the clock of the line the service shares.
  // ListenError when the socket cannot be made, bound or listened on.
  RigctlServer(const ListenAddress& address, std::function<Clock::time_point()> now);
  ~RigctlServer() override;
  RigctlServer(const RigctlServer&) = delete;
  RigctlServer& operator=(const RigctlServer&) = delete;

  // The descriptors whose readability asks for serve(): the listening socket and every client
  // the server is ready to take more from. Valid until the next call of any other member.
  std::span<const int> wakeFds() const override { return wakeFds_; }

  // Does everything that needs no serial line, without waiting and with a bounded amount of
  // work: accepts clients, takes in what they sent (at most Connection::kMaxTake bytes each),
  // answers what the view can answer, sends the answers, and closes the clients that are done.
  // - A ninth client takes the place of the one idle longest, if one has been idle for
  //   kMakeRoomAfter; otherwise it is closed at once. So does a client that cannot be accepted
  //   because the process or the system is out of descriptors; otherwise it waits to be
  //   accepted.
  // - A client that sends a line of HTTP is dropped at once with everything it sent, answered or
  //   not: a web page must not reach the radio. One that sends more than kMaxMalformedRun
  //   malformed lines in a row gets the answers before them, and nothing after.
  // - A client is not read while Connection::kMaxInput bytes or kMaxLines lines of it wait for
  //   answers.
  // - A client that has gone, failed, stopped reading with a full buffer, or kept silent or
  //   half a line too long, is closed, and whatever of it waits is dropped: a set not yet sent
  //   is never sent.
  // - A request waits only for the radio's reports its command needs (the command table); one
  //   past its time (kAnswerWithin, kConfirmWithin) is answered "RPRT -5"; a set that waited
  //   that long for the line is dropped unsent.
  void serve() override;

  // When serve() is next due to answer a request whose time runs out.
  std::optional<TimePoint> wakeBy() const override;

  // Takes a reply the tracker has collected into the view, and answers the set on the line when
  // the reply shows what became of it: the first reply of the kind that carries what was set
  // (kenwood::carryingReply) among those asked for after it confirms it ("RPRT 0"); "?;" in the
  // set's place, after the replies asked for before it, refuses it ("RPRT -9").
  void takeReply(std::string_view reply) override;

  // The radio commands of the next client whose set waits for the line, taking the clients in
  // turn; "" when none waits or a set on the line has not yet been answered. Each client's sets
  // come in the order it sent them. First the service's own "ID;", which asks the
  // radio what it is: once at the start, and again when the radio talks after a silence of
  // kSilenceAnswered; its answer comes to takeReply as any reply does, and sets the model.
  std::string nextRadioCommands() override;

  // The client whose commands nextRadioCommands returned: "rigctl client N", N counting the
  // clients from 1 in the order they came; "rigctl service" for its own "ID;".
  std::string commandsSource() const override;

  // Says the commands nextRadioCommands returned have been handed to the line, with the
  // tracker's queries then in flight, whose replies were asked for before them.
  void radioCommandsSent(QueriesInFlight inFlight) override;

  // Follows "TX;" and "RX;" on the line: which client keyed the transmitter, if one did and
  // nothing has unkeyed it since.
  void textSent(std::string_view text) override;
  // The client that keyed the transmitter has gone and nothing has unkeyed it since: the
  // transmitter stays keyed, for the tracker's transmit limit to end.
  bool keyerGone() const override { return keyer_.keyerGone(); }

  // "127.0.0.1:4532  TS-590SG  2 clients  last: F 14074000": the address served, the radio's
  // model once it has said what it is, the clients connected and the latest request whose
  // commands went to the radio, as the client wrote it. An address beyond this machine stands
  // behind "OPEN ".
  std::string screenLine() const override;

  // "dorvane: the rigctl service at ADDR is open to the network: anyone who can reach it can key
  // the transmitter" for an address beyond this machine; "" for a loopback address.
  std::string networkWarning() const;
  // "rigctl client 3 connected from 192.168.1.20:50412", "rigctl client 3 left": a line for
  // each client that came or went since the last call; "the radio is a TS-2000" when the
  // radio's answer to "ID;" names a model other than the one known.
  std::vector<std::string> takeNotices() override;

  std::size_t clientCount() const { return clients_.size(); }
  // What the clients' buffers and queues take, in bytes.
  std::size_t heldBytes() const;
  const RadioView& view() const { return view_; }

 private:
  // A client's connection and its requests: the next line, parsed once, while it waits for the
  // view, and the set that waits for the line.
  struct Client {
    Client(int fd, std::uint64_t id, TimePoint now) : connection(fd, id, now) {}
    Connection connection;
    std::optional<Request> head;  // the next line, parsed
    bool headWaits = false;       // it waits for the view
    TimePoint headSince;          // since when
    int malformedRun = 0;         // malformed or overlong lines since the last command
    bool setWaiting = false;      // `waiting` is a set whose commands wait for the line
    Outcome waiting;
    std::string waitingLine;  // the request line `waiting` answers
    TimePoint waitingSince;   // when the set became the client's next request
  };

  void accept(TimePoint now);
  bool makeRoom(TimePoint now);
  void process(Client& client, TimePoint now);
  void serveClient(Client& client, TimePoint now);
  void removeFinished();
  // A client goes: its notice, and the keyer hears of it.
  void leaving(std::uint64_t id);
  void lookForDepartures();
  void sweep();
  void timeOut(TimePoint now);
  void answerSetOnLine(int error);
  void followDataMode(const Request& request);

  std::function<TimePoint()> now_;
  Listener listener_;
  bool open_ = false;           // the address reaches beyond this machine
  bool acceptStalled_ = false;  // accepting failed, and no client gave way
  std::vector<std::unique_ptr<Client>> clients_;
  std::vector<int> wakeFds_;
  std::vector<pollfd> looks_;  // one for each client, to see which have gone
  RadioView view_;
  std::string address_;   // where it listens, as listenAddressText writes it
  std::string lastSent_;  // the latest request line whose commands went to the line
  std::uint64_t nextId_ = 1;
  std::size_t turn_ = 0;         // where the search for the next waiting set starts
  std::uint64_t handedOut_ = 0;  // the client whose commands nextRadioCommands returned
  Keyer keyer_;
  bool idOwed_ = true;                  // "ID;" is to go to the radio
  bool asking_ = false;                 // nextRadioCommands returned "ID;"
  std::optional<TimePoint> lastReply_;  // when the radio's latest reply came
  std::optional<SetOnLine> onLine_;
  std::vector<std::string> notices_;  // clients come and gone, the model, for takeNotices
};

}  // namespace dorvane
