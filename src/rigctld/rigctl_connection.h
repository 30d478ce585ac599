// SPDX-License-Identifier: GPL-3.0-or-later
// The rigctl service's sockets: the listening socket, and one client's connection with its
// budgets: what it sent cut into lines, the guard against web clients, the answers not yet taken by the socket, and its idle times. Every socket is
// non-blocking; nothing here waits.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>

#include "rigctld/listen_address.h"
#include "rigctld/rigctl_request.h"

namespace dorvane {

// The service cannot listen on the address; the message says where and why.
class ListenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Listener {
 public:
  // Listens on the address. ListenError when the socket cannot be made, bound or listened on.
  explicit Listener(const ListenAddress& address);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  int fd() const { return fd_; }

  // The next connection waiting, as a non-blocking socket.
  struct Accepted {
    enum class Result {
      connection,         // `fd` is the new connection's
      none,               // no connection waits
      outOfDescriptors,   // one waits, but this process or the system has no descriptor left
      failed,             // accepting failed for another reason
    };
    Result result = Result::none;
    int fd = -1;
  };
  Accepted accept();

 private:
  int fd_ = -1;
};

// One client's connection. It closes its socket when it goes.
class Connection {
 public:
  using Clock = std::chrono::steady_clock;
  using TimePoint = Clock::time_point;

  static constexpr std::size_t kMaxLine = 1024;   // characters before the "\n"
  static constexpr std::size_t kMaxInput = 4096;  // taken in ahead of the answers, line ends too
  static constexpr std::size_t kMaxLines = 32;    // whole lines waiting for their answers
  static constexpr std::size_t kMaxTake = 4096;   // taken from one client in one receive()
  static constexpr std::size_t kMaxOutput = 64 * 1024;  // answers the client has not read
  // A client that has sent no whole line for kIdleLimit, or has held the start of a line for
  // kPartialLimit, is closed.
  static constexpr Clock::duration kIdleLimit = std::chrono::seconds(30);
  static constexpr Clock::duration kPartialLimit = std::chrono::seconds(10);

  // A whole line the client sent, without its "\n"; an overlong one keeps no text.
  struct Line {
    std::string text;
    bool overlong = false;
  };

  Connection(int fd, std::uint64_t id, TimePoint now);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  int fd() const { return fd_; }
  // The clients are counted from 1 in the order they came.
  std::uint64_t id() const { return id_; }

  // Takes in what the client sent, kMaxTake bytes at most, while it has room for more: the
  // lines waiting and what it has sent of the next keep within kMaxInput and kMaxLines. An
  // empty line is dropped. A line of HTTP drops the connection and all it sent.
  void receive(TimePoint now);
  // Drops a client that has kept silent, or held half a line, too long.
  void expire(TimePoint now);
  // Looks at what poll() saw of the socket without reading: a reset or failed socket drops
  // the connection; one the client has shut down, with what it sent waiting behind lines it
  // cannot have answered, has ended.
  void sawEvents(short revents);
  // Gives the socket the answers it will take; a client that leaves kMaxOutput unread is dropped.
  void flush();

  // Whether receive() would take more.
  bool hasRoom() const;
  // Whether the connection has nothing more to do: it failed or was dropped, the client has
  // sent all it will, or it asked to quit and has its answers.
  bool finished() const;
  // Whether its lines may be answered: not failed, not asked to quit, answers not piling up.
  bool answering() const;
  // The socket failed, the client stopped reading or spoke HTTP, or it was dropped.
  bool failed() const { return failed_; }

  // The whole lines not yet answered, oldest first.
  bool hasLine() const { return !lines_.empty(); }
  const Line& nextLine() const { return lines_.front(); }
  void popLine();

  // Adds to the answers.
  void answer(std::string_view text) { output_ += text; }
  // Adds the last answer: what comes after it is read and dropped, and the connection ends once
  // the answers are out.
  void answerAndClose(std::string_view text);

  // When the client last ended a line (or came).
  TimePoint lineAt() const { return lineAt_; }
  // What the connection holds in memory, in bytes.
  std::size_t heldBytes() const;

 private:
  std::size_t split(std::string_view bytes, TimePoint now);
  void takeLine(Line line);
  void drop();

  int fd_ = -1;
  std::uint64_t id_ = 0;
  std::string unread_;         // received, not yet looked at: the lines were too many
  std::string input_;          // received, not yet a whole line
  bool discarding_ = false;    // inside an overlong line, up to its "\n"
  std::deque<Line> lines_;     // whole lines not yet answered
  std::size_t lineBytes_ = 0;  // their length with their line ends
  std::string output_;         // answers not yet taken by the socket
  bool readEnded_ = false;     // the client has sent all it will send
  bool closing_ = false;       // asked to quit: close once the answers are out
  bool failed_ = false;
  TimePoint lineAt_;  // the end of its last whole line, or when it came
  TimePoint partAt_;  // the first character of the line it is sending
};

}  // namespace dorvane
