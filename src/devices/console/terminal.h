// Terminal: the console's two fds. Taking the terminal over and giving it back on every way
// out (the normal end, termination signals, crashes), writing to it, its size, and the reader
// thread that stamps key bytes with the time they arrived.
#pragma once

#include <signal.h>
#include <termios.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "devices/console/key_decoder.h"
#include "devices/console/renderer.h"

namespace dorvane {

// Milliseconds on the steady clock, the time base of key arrival stamps.
KeyDecoder::Millis steadyMillis();

struct StampedByte {
  unsigned char byte;
  KeyDecoder::Millis arrival;
};

class Terminal {
 public:
  // Called on the reader thread after SIGWINCH or SIGCONT while the terminal is taken over;
  // `resumed` is true after SIGCONT.
  using SignalCallback = std::function<void(bool resumed)>;

  // Nothing on the terminal changes until takeOver. Fds that are not terminals (pipes, files,
  // /dev/null) are used as plain byte streams; nothing about them raises.
  Terminal(int inputFd, int outputFd, SignalCallback onSignal);
  ~Terminal();  // restores if taken over, stops the reader
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Raw keyboard (8-bit, no echo, no line editing, no signal keys, no flow control, breaks
  // ignored), restoring armed for SIGTERM, SIGHUP, SIGQUIT, SIGINT and the crash signals, and
  // the reader started. Pending input is kept. The cursor is hidden by the first repaint.
  void takeOver();
  bool active() const { return active_.load(); }
  // Gives the terminal back once: the cursor to the restore position and shown, the settings
  // found at takeOver back in place, the signal actions as they were, the reader stopped.
  // Also done from the signal handlers, with only write and tcsetattr.
  void restore();
  // Where restoring leaves the cursor: a writing position (column 81 counts as 80).
  void setRestoreCursor(int row, int column);
  // Puts the raw settings back after the program was stopped and continued.
  void reapplyRawMode();

  // Writes all bytes to the output fd. Output is best effort: a failing write is given up.
  void write(std::string_view bytes);
  // The output terminal's size; 80x25 when it has none.
  TerminalSize size() const;

  // Moves the key bytes that arrived so far into `into` (replacing its contents) and returns
  // the time of the look; every byte that arrived before that time is included.
  KeyDecoder::Millis takeInput(std::vector<StampedByte>& into);

 private:
  void openWakePipe();
  void startReader();
  void stopReader();
  void readLoop();
  void installHandlers();
  void uninstallHandlers();

  int inputFd_;
  int outputFd_;
  SignalCallback onSignal_;
  std::atomic<bool> active_{false};
  bool haveSettings_ = false;
  termios settings_{};
  termios rawSettings_{};

  struct SavedAction {
    int signal;
    struct sigaction previous;
    bool installed;
  };
  std::vector<SavedAction> savedActions_;

  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  std::thread reader_;
  std::atomic<bool> stopping_{false};
  std::mutex inputMutex_;
  std::vector<StampedByte> input_;
};

}  // namespace dorvane
