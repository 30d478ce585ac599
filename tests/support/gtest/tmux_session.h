// SPDX-License-Identifier: GPL-3.0-or-later
// TmuxSession: a private tmux server with one 80x25 pane running a command, for tests of what a
// person would see on the terminal and for typing keys into a program.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/gtest/end_on_failure.h"

namespace dorvane::testing {

class TmuxSession {
 public:
  using Capture = std::vector<std::string>;

  // Whether tmux can be run here; tests call GTEST_SKIP() when it cannot.
  static bool available();

  // Starts a private server (its own -L socket, -f /dev/null, UTF-8) with one detached
  // session of `columns` x `rows`, status line off, escape-time 0 and remain-on-exit on,
  // running `command` with sh -c. `environment` holds NAME=value entries for the command.
  // Fails the test (ADD_FAILURE) when tmux does not start.
  explicit TmuxSession(const std::string& command, const std::vector<std::string>& environment = {},
                       int columns = 80, int rows = 25);
  // Kills the server, and with it every process in the pane; so does the test's first failed
  // assertion, after which the session's waits give up at once.
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Types keys given as tmux key names ("Space", "F1", "Up", "M-x", "C-c", "BTab", "Escape").
  void sendKeys(const std::vector<std::string>& keys);
  template <typename... Keys>
  void sendKeys(const std::string& first, const Keys&... rest) {
    sendKeys(std::vector<std::string>{first, rest...});
  }
  // Types text literally (send-keys -l).
  void sendLiteral(const std::string& text);

  // The pane's rows as shown, top to bottom, in UTF-8, trailing blanks removed; always as many
  // rows as the pane has.
  Capture capture();
  // Polls the capture every ~20 ms until `predicate` holds or `timeout` passes; returns
  // whether it held. The last capture is kept for failure messages (lastCapture()). Once the
  // session has ended, false at once, the predicate not asked; once the pane's program has
  // ended, its last screen is all there is to see, and the wait ends with it.
  bool waitFor(const std::function<bool(const Capture&)>& predicate,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));
  const Capture& lastCapture() const { return lastCapture_; }
  // Waits until row `row` (from 1) shows exactly `text`; whether it came.
  bool rowIs(int row, const std::string& text);
  // The last capture, each row after a "|" and on a line of its own, for failure messages.
  std::string screenDump() const;

  // Whether the pane's command has ended.
  bool paneDead();
  // The pane's cursor, counted from 1 as the console counts rows and columns.
  struct Cursor {
    int row;
    int column;
    bool visible;
  };
  Cursor cursor();
  // Resizes the window (and so the pane).
  void resize(int columns, int rows);

  // Runs one tmux command on this server; returns its standard output.
  std::string tmux(const std::vector<std::string>& arguments);
  const std::string& socketName() const { return socket_; }

 private:
  std::string display(const std::string& format);

  void end();

  std::string socket_;
  bool started_ = false;
  Capture lastCapture_;
  EndOnFailure endOnFailure_{[this] { end(); }};
};

// Polls `condition` every ~20 ms until it holds or `timeout` passes; returns whether it held.
// Once the running test has failed, `condition` is asked once and not waited for.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(20));

}  // namespace dorvane::testing
