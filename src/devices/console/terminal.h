// SPDX-License-Identifier: GPL-3.0-or-later
// Terminal: the console's two fds. Taking the terminal over and giving it back on every way
// out (the normal end, termination signals, crashes), writing to it, its size, and the reader
// thread that hands key bytes on with the time they arrived.
#pragma once

#include <pthread.h>
#include <signal.h>
#include <termios.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <string_view>
#include <thread>

#include "devices/console/terminal_types.h"

namespace dorvane {

// Milliseconds on the steady clock, the time base of key arrival stamps.
Millis steadyMillis();

class Terminal {
 public:
  // Called on the reader thread after SIGWINCH or SIGCONT while the terminal is taken over;
  // `resumed` is true after SIGCONT.
  using SignalCallback = std::function<void(bool resumed)>;
  // Called on the reader thread with the key bytes of one read and the time they arrived, or
  // with none when the time it last asked for has come. Returns in how many milliseconds it
  // wants to be called again without bytes; below 0 when only new bytes matter.
  using InputCallback =
      std::function<Millis(const unsigned char* bytes, std::size_t count, Millis now)>;

  // Nothing on the terminal changes until takeOver. Fds that are not terminals (pipes, files,
  // /dev/null) are used as plain byte streams; nothing about them raises.
  Terminal(int inputFd, int outputFd, SignalCallback onSignal, InputCallback onInput);
  ~Terminal();  // restores if taken over, stops the reader
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Raw keyboard (8-bit, no echo, no line editing, no signal keys, no flow control, breaks
  // ignored), restoring armed for SIGTERM, SIGHUP, SIGQUIT, SIGINT and the crash signals, and
  // the reader started. SIGTSTP, SIGTTIN and SIGTTOU give the terminal back for the stop (the
  // settings found, the cursor shown) and SIGCONT takes it over again; a program the kernel did
  // not stop (its process group has no job-control shell) takes it again a moment (250 ms) after
  // giving it back. Pending input is kept. The
  // cursor is hidden by the first repaint. SIGPIPE is ignored from then on, also after restore: a
  // write to a closed pipe or terminal fails instead of ending the process. The stop signals
  // (SIGTERM, SIGHUP, SIGQUIT, SIGINT) are blocked on the calling thread until restore, so that
  // they reach the reader thread, which only ever waits in poll: a handler never waits behind the
  // caller's own write.
  void takeOver();
  bool active() const { return active_.load(); }
  // Gives the terminal back once: the cursor to the restore position and shown, the settings
  // found at takeOver back in place, the signal actions as they were, the reader stopped.
  // Also done from the signal handlers with only fcntl, write and tcsetattr, and there without
  // waiting: the settings first, then what fits of the bytes at once.
  void restore();
  // Where restoring leaves the cursor: a writing position (column 81 counts as 80).
  void setRestoreCursor(int row, int column);
  // Puts the raw settings back after the program was stopped and continued.
  void reapplyRawMode();
  // Also called by the handlers of the ending signals, ahead of the terminal's own restore: it
  // must be async-signal-safe (the serial device's settings go back with it). Process-wide.
  static void alsoRestoreOnSignals(void (*restore)() noexcept);

  // Writes all bytes to the output fd. A write that the fd refuses for good (a closed pipe, a
  // hung-up terminal, a full disk) fails the output: from then on nothing more is written.
  void write(std::string_view bytes);
  bool outputFailed() const { return outputFailed_.load(); }
  // The errno of the write that failed the output.
  int outputError() const { return outputError_.load(); }
  int inputFd() const { return inputFd_; }
  int outputFd() const { return outputFd_; }
  // The output terminal's size; 80x25 when it has none.
  TerminalSize size() const;

  // Starts the reader without taking the terminal over, so that keys typed before the first
  // screen operation are read too; once restored, the reader stays stopped.
  void listen();

 private:
  void openWakePipe();
  void startReader();
  void stopReader();
  void readLoop();
  void installHandlers();
  void uninstallHandlers();
  void routeStopSignalsToReader();
  void unrouteStopSignals();

  int inputFd_;
  int outputFd_;
  SignalCallback onSignal_;
  InputCallback onInput_;
  std::atomic<bool> active_{false};
  std::atomic<bool> outputFailed_{false};
  std::atomic<int> outputError_{0};
  bool haveSettings_ = false;
  termios settings_{};
  termios rawSettings_{};

  struct SavedAction {
    int signal;
    struct sigaction previous;
    bool installed;
  };
  std::array<SavedAction, 16> savedActions_{};  // the ending, stopping and repaint signals
  std::size_t savedCount_ = 0;
  bool stopSignalsBlocked_ = false;
  sigset_t maskBefore_{};
  pthread_t blockingThread_{};

  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  std::thread reader_;
  std::atomic<bool> stopping_{false};
};

}  // namespace dorvane
