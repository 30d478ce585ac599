// SPDX-License-Identifier: GPL-3.0-or-later
// RigctlServer: the TCP service of Hamlib's NET rigctl protocol. It accepts clients, answers
// their reads from the radio view and holds their sets until the tracker hands them to the line
// between its turns. It never waits: every socket is non-blocking.
#pragma once

#include <poll.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "kenwood/replies.h"
#include "rigctld/listen_address.h"
#include "rigctld/radio_view.h"
#include "rigctld/rigctl_answer.h"
#include "tracker/line_guest.h"

namespace dorvane {

// The service cannot listen on the address; the message says where and why.
class ListenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class RigctlServer : public LineGuest {
 public:
  using Clock = std::chrono::steady_clock;
  using TimePoint = Clock::time_point;

  static constexpr std::size_t kMaxClients = 8;
  static constexpr std::size_t kMaxLine = 1024;   // characters before the "\n"
  static constexpr std::size_t kMaxInput = 4096;  // taken in ahead of the answers, line ends too
  static constexpr std::size_t kMaxLines = 32;    // whole lines waiting for their answers
  static constexpr std::size_t kMaxTake = 4096;   // taken from one client in one serve()
  static constexpr std::size_t kMaxOutput = 64 * 1024;  // answers the client has not read
  // Malformed or overlong lines in a row that are answered; the next one ends the connection.
  static constexpr int kMaxMalformedRun = 4;
  // A client that has sent no whole line for kIdleLimit, or has held the start of a line for
  // kPartialLimit, is closed; one idle for kMakeRoomAfter gives its place to a ninth client.
  static constexpr Clock::duration kIdleLimit = std::chrono::seconds(30);
  static constexpr Clock::duration kPartialLimit = std::chrono::seconds(10);
  static constexpr Clock::duration kMakeRoomAfter = std::chrono::seconds(5);
  // A request is answered within kAnswerWithin of becoming the next of its client: a set the
  // radio has not shown it took, or a read the view cannot answer, gets "RPRT -5". A set on the
  // line waits at most kConfirmWithin for the reply that shows what became of it. Reads are
  // answered from the latest replies for kSilenceAnswered after the radio's last one.
  static constexpr Clock::duration kAnswerWithin = std::chrono::seconds(2);
  static constexpr Clock::duration kConfirmWithin = std::chrono::seconds(1);
  static constexpr Clock::duration kSilenceAnswered = std::chrono::seconds(2);

  // Listens on the address; `now` tells the time. ListenError when the socket cannot be made,
  // bound or listened on.
  explicit RigctlServer(const ListenAddress& address,
                        std::function<Clock::time_point()> now = &Clock::now);
  ~RigctlServer() override;
  RigctlServer(const RigctlServer&) = delete;
  RigctlServer& operator=(const RigctlServer&) = delete;

  // The descriptors whose readability asks for serve(): the listening socket and every client
  // the server is ready to take more from. Valid until the next call of any other member.
  std::span<const int> wakeFds() const override { return wakeFds_; }

  // Does everything that needs no serial line, without waiting and with a bounded amount of
  // work: accepts clients, takes in what they sent (at most kMaxTake bytes each), answers what
  // the view can answer, sends the answers, and closes the clients that are done.
  // - A ninth client takes the place of the one idle longest, if one has been idle for
  //   kMakeRoomAfter; otherwise it is closed at once.
  // - A client that sends a line of HTTP is dropped at once with everything it sent, answered or
  //   not: a web page must not reach the radio. One that sends more than kMaxMalformedRun
  //   malformed lines in a row gets the answers before them, and nothing after.
  // - A client is not read while kMaxInput bytes or kMaxLines lines of it wait for answers.
  // - A client that has gone, failed, stopped reading with a full buffer, or kept silent or
  //   half a line too long, is closed, and whatever of it waits is dropped: a set not yet sent
  //   is never sent.
  // - A request past its time (kAnswerWithin, kConfirmWithin) is answered "RPRT -5"; a set that
  //   waited that long for the line is dropped unsent.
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
  // come in the order it sent them. A client that has gone while the transmitter it keyed is
  // still keyed is owed "RX;": that comes first.
  std::string nextRadioCommands() override;

  // The client whose commands nextRadioCommands returned: "rigctl client N", N counting the
  // clients from 1 in the order they came.
  std::string commandsSource() const override;

  // Says the commands nextRadioCommands returned have been handed to the line, with the
  // tracker's queries then in flight, whose replies were asked for before them.
  void radioCommandsSent(QueriesInFlight inFlight) override;

  // Follows "TX;" and "RX;" on the line: which client keyed the transmitter, if one did and
  // nothing has unkeyed it since.
  void textSent(std::string_view text) override;

  // "127.0.0.1:4532  2 clients  last: F 14074000": the address served, the clients connected
  // and the latest request whose commands went to the radio, as the client wrote it.
  std::string screenLine() const override;

  // "rigctl client 3 connected from 192.168.1.20:50412", "rigctl client 3 left": a line for
  // each client that came or went since the last call.
  std::vector<std::string> takeNotices() override;

  std::size_t clientCount() const { return clients_.size(); }
  // What the clients' buffers and queues take, in bytes.
  std::size_t heldBytes() const;
  const RadioView& view() const { return view_; }

 private:
  struct Line {
    std::string text;
    bool overlong = false;
  };
  struct Client {
    int fd = -1;
    std::uint64_t id = 0;
    std::string unread;         // received, not yet looked at: the lines were too many
    std::string input;          // received, not yet a whole line
    bool discarding = false;    // inside an overlong line, up to its "\n"
    std::deque<Line> lines;     // whole lines not yet answered
    std::size_t lineBytes = 0;  // their length with their line ends
    std::string output;         // answers not yet taken by the socket
    bool readEnded = false;     // the client has sent all it will send
    bool closing = false;       // asked to quit: close once the answers are out
    bool setWaiting = false;    // `waiting` is a set whose commands wait for the line
    bool failed = false;        // the socket failed, the client stopped reading or spoke HTTP
    int malformedRun = 0;       // malformed or overlong lines since the last command
    Clock::time_point lineAt;   // the end of its last whole line, or when it came
    Clock::time_point partAt;   // the first character of the line it is sending
    Outcome waiting;
    std::string waitingLine;  // the request line `waiting` answers
    TimePoint waitingSince;   // when the set became the client's next request
    bool headWaits = false;   // the next line waits for the view
    TimePoint headSince;      // since when
  };
  // The set handed to the line and not yet answered: how many replies of each kind were asked
  // for before it, and how many have come since.
  struct SetOnLine {
    std::uint64_t client = 0;
    std::string commands;
    kenwood::ReplyKind carrier = kenwood::ReplyKind::other;
    std::array<int, 3> before{};  // IF, FA, FB
    std::array<int, 3> since{};
    int refusedAhead = 0;  // refusals that stood in the place of a reply asked for before it
    TimePoint deadline;
  };

  void accept(Clock::time_point now);
  bool makeRoom(Clock::time_point now);
  void receive(Client& client, Clock::time_point now);
  std::size_t split(Client& client, std::string_view bytes, Clock::time_point now);
  void takeLine(Client& client, Line line);
  static bool roomFor(const Client& client);
  static void drop(Client& client);
  static void expire(Client& client, Clock::time_point now);
  void process(Client& client, TimePoint now);
  void flush(Client& client);
  bool finished(const Client& client) const;
  void serveClient(Client& client, Clock::time_point now);
  void removeFinished();
  void lookForDepartures();
  void sweep();
  void timeOut(TimePoint now);
  void answerSetOnLine(int error);
  // A client is about to go: if it keyed the transmitter, "RX;" is owed.
  void leaving(const Client& client);

  std::function<Clock::time_point()> now_;
  int listenFd_ = -1;
  bool acceptStalled_ = false;  // accepting failed for another reason than none waiting
  std::vector<std::unique_ptr<Client>> clients_;
  std::vector<int> wakeFds_;
  std::vector<pollfd> looks_;  // one for each client, to see which have gone
  RadioView view_;
  std::string address_;   // where it listens, as listenAddressText writes it
  std::string lastSent_;  // the latest request line whose commands went to the line
  std::uint64_t nextId_ = 1;
  std::size_t turn_ = 0;                // where the search for the next waiting set starts
  std::uint64_t handedOut_ = 0;         // the client whose commands nextRadioCommands returned
  std::uint64_t keyer_ = 0;             // the client whose "TX;" keyed the transmitter, 0 for none
  bool unkeyOwed_ = false;              // the keyer has gone with the transmitter keyed
  bool unkeying_ = false;               // nextRadioCommands returned the "RX;" owed
  std::optional<TimePoint> lastReply_;  // when the radio's latest reply came
  std::optional<SetOnLine> onLine_;
  std::vector<std::string> notices_;  // clients come and gone, for takeNotices
};

}  // namespace dorvane
