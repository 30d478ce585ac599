// SPDX-License-Identifier: GPL-3.0-or-later
// Terminal: termios, signal actions and the restore bytes, the writer and the key reader.
#include "devices/console/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <mutex>
#include <system_error>

#include "devices/console/screen.h"

namespace dorvane {

namespace {

// What the signal handlers need to give the terminal back. Signals are process-wide, so one
// terminal at a time is the owner of this state. The restore bytes are kept in two buffers:
// the one not published is rewritten, then published, so a handler always sees whole bytes.
struct RestoreBytes {
  char bytes[48];
  int length;
};
RestoreBytes gRestoreBytes[2];
std::atomic<int> gRestoreIndex{0};
std::atomic<bool> gSettingsArmed{false};  // the settings found at takeOver are still to go back
std::atomic<bool> gBytesArmed{false};     // the restore bytes are still to be written
std::atomic<bool> gOutputFailed{false};   // the output fd refused a write for good
int gOutputFd = -1;
int gInputFd = -1;
bool gHaveSettings = false;
termios gSettings{};
std::atomic<int> gWakeFd{-1};
std::atomic<int> gRepaintWanted{0};  // set by the signal handler, taken by the reader thread
std::atomic<int> gResumed{0};
// The terminal was given back for a stop; set by the stop signals' handler, taken by the reader
// thread, which takes the terminal over again if no SIGCONT has come a moment later.
std::atomic<int> gGivenBackForStop{0};
std::atomic<Terminal*> gOwner{nullptr};
std::atomic<void (*)() noexcept> gAlsoRestore{nullptr};
std::mutex gOwnerMutex;

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT, SIGSEGV,
                                  SIGBUS,  SIGFPE, SIGILL,  SIGABRT};
// The ending signals sent from outside; the rest come from a fault of the thread itself.
constexpr int kStopSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGINT};
constexpr int kRepaintSignals[] = {SIGWINCH, SIGCONT};
// The job-control stops: the terminal is given back for the stop and taken again on SIGCONT.
constexpr int kSuspendSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};
// How long after giving the terminal back for a stop a program still running takes it again.
constexpr Millis kRetakeAfterStop = 250;

enum class WriteEnd { written, givenUp, failed };

// Writes all bytes, waiting while the fd takes them. An fd left non-blocking by someone else
// gets a second to take more before the rest is given up; any error but EINTR and EAGAIN is
// for good (EPIPE, EIO, ENOSPC, EBADF).
WriteEnd writeAll(int fd, const char* bytes, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, bytes, length);
    if (written > 0) {
      bytes += written;
      length -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd out{fd, POLLOUT, 0};
      if (poll(&out, 1, 1000) <= 0) return WriteEnd::givenUp;
    } else {
      return WriteEnd::failed;
    }
  }
  return WriteEnd::written;
}

// Writes what the fd takes at once and gives up on the rest. The fd is switched to
// non-blocking for the write and back after it: a terminal that nobody reads, or whose writer
// lock another thread holds while it waits, then refuses at once instead of holding the
// caller. Async-signal-safe.
void writeWithoutWaiting(int fd, const char* bytes, std::size_t length) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return;
  if ((flags & O_NONBLOCK) == 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return;
  while (length > 0) {
    const ssize_t written = ::write(fd, bytes, length);
    if (written > 0) {
      bytes += written;
      length -= static_cast<std::size_t>(written);
    } else if (!(written < 0 && errno == EINTR)) {
      break;
    }
  }
  if ((flags & O_NONBLOCK) == 0) fcntl(fd, F_SETFL, flags);
}

// Gives the terminal back, each half once: the settings first, so that they are back even
// when the bytes cannot go out, then the restore bytes. From a signal handler the bytes go
// out without waiting. Async-signal-safe.
void restoreNow(bool fromSignal) {
  if (gSettingsArmed.exchange(false) && gHaveSettings) tcsetattr(gInputFd, TCSANOW, &gSettings);
  if (!gBytesArmed.exchange(false) || gOutputFailed.load()) return;
  const RestoreBytes& restore = gRestoreBytes[gRestoreIndex.load()];
  const auto length = static_cast<std::size_t>(restore.length);
  if (fromSignal) {
    writeWithoutWaiting(gOutputFd, restore.bytes, length);
  } else {
    writeAll(gOutputFd, restore.bytes, length);
  }
}

extern "C" void onEndingSignal(int signalNumber) {
  const int savedErrno = errno;
  if (void (*also)() noexcept = gAlsoRestore.load()) also();
  restoreNow(true);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signalNumber, &fallback, nullptr);
  raise(signalNumber);  // delivered with the default action once this handler returns
  errno = savedErrno;
}

// Gives the terminal back as restoreNow does, without disarming it, then stops with the
// signal's default action; once continued, the handler is back for the next stop and the
// SIGCONT handler has the reader take the terminal over again. The other stop signals are
// blocked meanwhile, so that setting a terminal from the background raises no SIGTTOU.
extern "C" void onSuspendSignal(int signalNumber) {
  const int savedErrno = errno;
  if (gSettingsArmed.load() && gHaveSettings) tcsetattr(gInputFd, TCSANOW, &gSettings);
  if (gBytesArmed.load() && !gOutputFailed.load()) {
    const RestoreBytes& restore = gRestoreBytes[gRestoreIndex.load()];
    writeWithoutWaiting(gOutputFd, restore.bytes, static_cast<std::size_t>(restore.length));
  }
  // A process group that no shell minds (the program run straight by a terminal emulator, or
  // tmux) is not stopped by the kernel at all: the reader then takes the terminal back.
  gGivenBackForStop = 1;
  if (const int fd = gWakeFd.load(); fd >= 0) {
    const char wake = 'z';
    [[maybe_unused]] const ssize_t ignored = ::write(fd, &wake, 1);
  }
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction mine {};
  sigaction(signalNumber, &stop, &mine);
  raise(signalNumber);
  sigset_t pending;
  sigemptyset(&pending);
  sigaddset(&pending, signalNumber);
  pthread_sigmask(SIG_UNBLOCK, &pending, nullptr);  // the stop, until SIGCONT
  pthread_sigmask(SIG_BLOCK, &pending, nullptr);
  sigaction(signalNumber, &mine, nullptr);
  errno = savedErrno;
}

extern "C" void onRepaintSignal(int signalNumber) {
  const int savedErrno = errno;
  gRepaintWanted = 1;
  if (signalNumber == SIGCONT) gResumed = 1;
  const int fd = gWakeFd.load();
  if (fd >= 0) {
    const char wake = 's';
    [[maybe_unused]] const ssize_t ignored = ::write(fd, &wake, 1);
  }
  errno = savedErrno;
}

void appendNumber(char*& out, int value) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (count > 0) *out++ = digits[--count];
}

void appendLiteral(char*& out, const char* literal) {
  while (*literal != '\0') *out++ = *literal++;
}

// Normal colours, the cursor at the given place, the cursor shown.
void prepareRestoreBytes(RestoreBytes& restore, int row, int column) {
  char* out = restore.bytes;
  appendLiteral(out, "\x1b[0m\x1b[");
  appendNumber(out, row);
  *out++ = ';';
  appendNumber(out, column);
  appendLiteral(out, "H\x1b[?25h");
  restore.length = static_cast<int>(out - restore.bytes);
}

void publishRestoreCursor(int row, int column) {
  const int next = 1 - gRestoreIndex.load();
  prepareRestoreBytes(gRestoreBytes[next], row, column);
  gRestoreIndex.store(next);
}

}  // namespace

Millis steadyMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

Terminal::Terminal(int inputFd, int outputFd, SignalCallback onSignal, InputCallback onInput)
    : inputFd_(inputFd),
      outputFd_(outputFd),
      onSignal_(std::move(onSignal)),
      onInput_(std::move(onInput)) {}

Terminal::~Terminal() {
  restore();
  stopReader();
}

void Terminal::takeOver() {
  if (active_) return;
  {
    std::lock_guard lock(gOwnerMutex);
    if (Terminal* other = gOwner.load(); other != nullptr && other != this) other->restore();
  }
  haveSettings_ = tcgetattr(inputFd_, &settings_) == 0;
  if (haveSettings_) {
    rawSettings_ = settings_;
    rawSettings_.c_iflag &=
        ~static_cast<tcflag_t>(BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    rawSettings_.c_iflag |= IGNBRK;
    rawSettings_.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    rawSettings_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    rawSettings_.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    rawSettings_.c_cflag |= CS8;
    rawSettings_.c_cc[VMIN] = 1;
    rawSettings_.c_cc[VTIME] = 0;
  }

  // Restore state first, then handlers, then the change they undo.
  {
    std::lock_guard lock(gOwnerMutex);
    gOwner.store(this);
    gOutputFd = outputFd_;
    gInputFd = inputFd_;
    gHaveSettings = haveSettings_;
    if (haveSettings_) gSettings = settings_;
    publishRestoreCursor(1, 1);
    gRepaintWanted = 0;
    gResumed = 0;
    gOutputFailed.store(outputFailed_.load());
    gSettingsArmed.store(true);
    gBytesArmed.store(true);
  }
  active_ = true;
  openWakePipe();
  installHandlers();
  if (haveSettings_) tcsetattr(inputFd_, TCSANOW, &rawSettings_);  // TCSANOW: typed keys stay
  startReader();
  routeStopSignalsToReader();
}

void Terminal::restore() {
  if (!active_) return;
  {
    std::lock_guard lock(gOwnerMutex);
    if (gOwner.load() == this) {
      restoreNow(false);
      gOwner.store(nullptr);
    }
  }
  uninstallHandlers();
  unrouteStopSignals();
  active_ = false;
  stopReader();
}

void Terminal::routeStopSignalsToReader() {
  if (!reader_.joinable() || stopSignalsBlocked_) return;
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  for (int signalNumber : kStopSignals) sigaddset(&stopSignals, signalNumber);
  if (pthread_sigmask(SIG_BLOCK, &stopSignals, &maskBefore_) != 0) return;
  stopSignalsBlocked_ = true;
  blockingThread_ = pthread_self();
}

void Terminal::unrouteStopSignals() {
  if (!stopSignalsBlocked_ || !pthread_equal(blockingThread_, pthread_self())) return;
  pthread_sigmask(SIG_SETMASK, &maskBefore_, nullptr);
  stopSignalsBlocked_ = false;
}

void Terminal::setRestoreCursor(int row, int column) {
  if (!active_ || gOwner.load() != this) return;
  publishRestoreCursor(row, column > Screen::columns ? Screen::columns : column);
}

void Terminal::alsoRestoreOnSignals(void (*restore)() noexcept) {
  gAlsoRestore.store(restore);
}

void Terminal::reapplyRawMode() {
  if (active_ && haveSettings_) tcsetattr(inputFd_, TCSANOW, &rawSettings_);
}

void Terminal::write(std::string_view bytes) {
  if (outputFailed_.load()) return;
  if (writeAll(outputFd_, bytes.data(), bytes.size()) == WriteEnd::failed) {
    outputError_.store(errno);
    outputFailed_.store(true);
    if (gOwner.load() == this) gOutputFailed.store(true);
  }
}

TerminalSize Terminal::size() const {
  winsize window{};
  if (ioctl(outputFd_, TIOCGWINSZ, &window) != 0 || window.ws_row == 0 || window.ws_col == 0) {
    return TerminalSize{};
  }
  return TerminalSize{window.ws_row, window.ws_col};
}

void Terminal::listen() {
  if (!reader_.joinable() && !stopping_) startReader();
}

void Terminal::openWakePipe() {
  if (wakeRead_ >= 0) return;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  wakeRead_ = fds[0];
  wakeWrite_ = fds[1];
}

void Terminal::startReader() {
  if (reader_.joinable()) return;
  openWakePipe();
  if (wakeRead_ < 0) return;  // no reader: no keys, and nothing fails
  stopping_ = false;
  try {
    reader_ = std::thread([this] { readLoop(); });
#ifdef __linux__
    pthread_setname_np(reader_.native_handle(), "dorvane-keys");
#endif
  } catch (const std::system_error&) {
    // No thread to be had: as without the wake-up pipe, no keys, and nothing fails.
  }
}

void Terminal::stopReader() {
  if (reader_.joinable()) {
    stopping_ = true;
    const char wake = 'q';
    [[maybe_unused]] const ssize_t ignored = ::write(wakeWrite_, &wake, 1);
    reader_.join();
  }
  if (wakeRead_ >= 0) close(wakeRead_);
  if (wakeWrite_ >= 0) close(wakeWrite_);
  wakeRead_ = wakeWrite_ = -1;
}

void Terminal::readLoop() {
  bool inputOpen = true;
  unsigned char buffer[512];
  Millis callAgainAt = -1;  // when the input callback wants to be called without bytes
  Millis retakeAt = -1;     // when the terminal given back for a stop is taken again
  for (;;) {
    pollfd fds[2] = {{inputOpen ? inputFd_ : -1, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    int timeout = -1;
    for (const Millis at : {callAgainAt, retakeAt}) {
      if (at < 0) continue;
      const Millis now = steadyMillis();
      const int wait = at > now ? static_cast<int>(at - now) : 0;
      timeout = timeout < 0 ? wait : std::min(timeout, wait);
    }
    const int ready = poll(fds, 2, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    const Millis now = steadyMillis();
    if (retakeAt >= 0 && now >= retakeAt) {
      // Still running a moment after the terminal was given back for a stop: the stop did not
      // happen (or it is over and its SIGCONT handler has not run yet), so take it over again.
      retakeAt = -1;
      if (gGivenBackForStop.exchange(0) != 0 && gOwner.load() == this && onSignal_) {
        onSignal_(true);
      }
    }
    if (ready == 0) {
      if (callAgainAt >= 0 && now >= callAgainAt) {
        const Millis after = onInput_ ? onInput_(nullptr, 0, now) : -1;
        callAgainAt = after >= 0 ? now + after : -1;
      }
      continue;
    }
    if (fds[1].revents != 0) {
      while (::read(wakeRead_, buffer, sizeof buffer) > 0) {
      }
      if (stopping_) return;
      if (gGivenBackForStop.load() != 0 && retakeAt < 0) retakeAt = now + kRetakeAfterStop;
      if (gRepaintWanted && gOwner.load() == this) {
        const bool resumed = gResumed != 0;
        gRepaintWanted = 0;
        gResumed = 0;
        if (resumed) {
          gGivenBackForStop = 0;
          retakeAt = -1;
        }
        if (onSignal_) onSignal_(resumed);
      }
    }
    if (inputOpen && fds[0].revents != 0) {
      const ssize_t count = ::read(inputFd_, buffer, sizeof buffer);
      if (count > 0) {
        const Millis at = steadyMillis();
        const Millis after = onInput_ ? onInput_(buffer, static_cast<std::size_t>(count), at) : -1;
        callAgainAt = after >= 0 ? at + after : -1;
      } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
        inputOpen = false;  // end of input or a hung-up terminal: no more keys
      }
    }
  }
}

void Terminal::installHandlers() {
  savedCount_ = 0;
  const auto install = [this](int signalNumber, void (*handler)(int), bool keepIgnored) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    if (handler == onSuspendSignal) {
      for (int stop : kSuspendSignals) sigaddset(&action.sa_mask, stop);
    }
    action.sa_flags = SA_RESTART;
    if (savedCount_ == savedActions_.size()) return;
    SavedAction saved{signalNumber, {}, false};
    if (sigaction(signalNumber, nullptr, &saved.previous) != 0) return;
    // A signal the caller chose to ignore (nohup, a background job) stays ignored.
    if (keepIgnored && saved.previous.sa_handler == SIG_IGN) return;
    if (sigaction(signalNumber, &action, nullptr) == 0) saved.installed = true;
    savedActions_[savedCount_++] = saved;
  };
  for (int signalNumber : kEndingSignals) install(signalNumber, onEndingSignal, true);
  // Not among the saved actions: it stays ignored after restore, for the program's last words.
  signal(SIGPIPE, SIG_IGN);
  gWakeFd.store(wakeWrite_);
  for (int signalNumber : kRepaintSignals) install(signalNumber, onRepaintSignal, false);
  for (int signalNumber : kSuspendSignals) install(signalNumber, onSuspendSignal, true);
}

void Terminal::uninstallHandlers() {
  for (std::size_t index = 0; index < savedCount_; ++index) {
    const SavedAction& saved = savedActions_[index];
    if (saved.installed) sigaction(saved.signal, &saved.previous, nullptr);
  }
  savedCount_ = 0;
  if (gWakeFd.load() == wakeWrite_) gWakeFd.store(-1);
}

}  // namespace dorvane
