// SPDX-License-Identifier: GPL-3.0-or-later
// TrafficLog: lines queued by the tracker's thread, written by the log's own, which never makes
// its owner wait: its queue is bounded, it waits for a FIFO only in poll, and its end is waited
// for a bounded time.
#include "traffic_log/traffic_log.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <span>
#include <system_error>

#include "devices/serial/open_failure.h"

namespace dorvane {

namespace {

// What the file at `file` is when it is not one the log takes ("" for a regular file or a
// FIFO).
std::string whatItIs(const struct stat& file, const std::optional<struct stat>& radio) {
  if (S_ISREG(file.st_mode) || S_ISFIFO(file.st_mode)) return "";
  const bool radiosOwn =
      radio &&
      ((file.st_dev == radio->st_dev && file.st_ino == radio->st_ino) ||
       (S_ISCHR(file.st_mode) && S_ISCHR(radio->st_mode) && file.st_rdev == radio->st_rdev));
  if (radiosOwn) return "the radio's serial device";
  if (S_ISDIR(file.st_mode)) return "a directory";
  if (S_ISCHR(file.st_mode)) return terminalDevice(file.st_rdev) ? "a terminal" : "a device";
  if (S_ISBLK(file.st_mode)) return "a block device";
  if (S_ISSOCK(file.st_mode)) return "a socket";
  return "not a file";
}

[[noreturn]] void refuse(const std::string& path, const std::string& what) {
  throw LogRefused("the log " + path + " is " + what + ", not a file or a FIFO");
}

[[noreturn]] void cannotOpen(const std::string& path, int error) {
  throw LogRefused("cannot open the log " + path + ": " + std::strerror(error));
}

// A pipe whose read end is readable once something has been said on it.
struct WakePipe {
  WakePipe() {
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
      throw std::system_error(errno, std::generic_category(), "pipe");
    }
  }
  ~WakePipe() {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;
  void raise() const {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(fds[1], &byte, 1);
  }
  int fds[2] = {-1, -1};
};

}  // namespace

// What the log and its writer share; the writer keeps it alive for as long as it runs.
struct TrafficLog::Shared {
  int fd = -1;
  bool fifo = false;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::string> waiting;
  std::size_t waitingBytes = 0;
  bool closing = false;
  bool finished = false;
  std::atomic<bool> givenUp{false};
  WakePipe stop;               // raised when close() has waited long enough
  WakePipe done;               // raised when the writer has finished
  int writeError = 0;          // errno of the write that failed
  std::size_t written = 0;     // lines in the file
  std::size_t dropped = 0;     // lines not written
  std::size_t fellBehind = 0;  // of those, dropped because too much waited
  std::size_t leftAtEnd = 0;   // of those, still waiting when close() gave up

  void writeAll();
  std::size_t writeLines(const std::deque<std::string>& lines, int& error);
};

namespace {

// Whether the bytes all went out; on false, `error` says why (0: close() gave up).
// `done` is how many went.
bool writeBytes(int fd, int stopFd, const std::string& bytes, std::size_t& done, int& error) {
  done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A FIFO whose reader is behind: wait for room, or for close() to give up.
      pollfd fds[2] = {{fd, POLLOUT, 0}, {stopFd, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0 && errno != EINTR) {
        error = errno;
        return false;
      }
      if (fds[1].revents != 0) {
        error = 0;
        return false;
      }
      continue;
    }
    error = n < 0 ? errno : ENOSPC;
    return false;
  }
  return true;
}

}  // namespace

// Writes the lines in writes of whole lines, each at most PIPE_BUF bytes but for a longer line
// into a regular file; the number written whole. A regular file that took part of a line before
// it failed is cut back to the last whole line. `error` as for writeBytes, -1 when all went.
std::size_t TrafficLog::Shared::writeLines(const std::deque<std::string>& lines, int& error) {
  std::size_t whole = 0;
  std::string chunk;
  for (std::size_t next = 0; next < lines.size();) {
    if (givenUp.load()) {
      error = 0;
      return whole;
    }
    chunk.clear();
    std::size_t count = 0;
    while (next + count < lines.size() &&
           (count == 0 || chunk.size() + lines[next + count].size() <= PIPE_BUF)) {
      chunk += lines[next + count];
      ++count;
    }
    std::size_t done = 0;
    if (writeBytes(fd, stop.fds[0], chunk, done, error)) {
      whole += count;
      next += count;
      continue;
    }
    // The lines of the chunk that went whole, and the part of one after them.
    std::size_t wholeBytes = 0;
    for (std::size_t i = 0; i < count && wholeBytes + lines[next + i].size() <= done; ++i) {
      wholeBytes += lines[next + i].size();
      ++whole;
    }
    if (done > wholeBytes && !fifo) {
      struct stat file {};
      const off_t end = lseek(fd, 0, SEEK_CUR);
      // Only when nobody else has appended since.
      if (end >= 0 && fstat(fd, &file) == 0 && file.st_size == end) {
        [[maybe_unused]] const int cut = ftruncate(fd, end - static_cast<off_t>(done - wholeBytes));
      }
    }
    return whole;
  }
  error = -1;
  return whole;
}

void TrafficLog::Shared::writeAll() {
  // Signals are the other threads' business; a FIFO whose reader went fails with EPIPE.
  sigset_t all;
  sigfillset(&all);
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigdelset(&all, fault);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);

  std::unique_lock<std::mutex> lock(mutex);
  std::deque<std::string> taken;
  for (;;) {
    wake.wait(lock, [this] { return closing || !waiting.empty(); });
    if (waiting.empty() || givenUp.load()) break;  // closing, and everything is out
    // The lines of the next moments go out with the first: one write, one wake-up, for a burst.
    wake.wait_for(lock, kGather, [this] { return closing; });
    taken.swap(waiting);
    waitingBytes = 0;
    lock.unlock();
    int error = -1;
    const std::size_t whole = writeLines(taken, error);
    lock.lock();
    written += whole;
    if (error >= 0) {
      const std::size_t lost = taken.size() - whole + waiting.size();
      dropped += lost;
      if (error == 0) {
        leftAtEnd += lost;
      } else {
        writeError = error;
      }
      waiting.clear();
      waitingBytes = 0;
      break;
    }
    taken.clear();
  }
  if (!waiting.empty()) {
    dropped += waiting.size();
    leftAtEnd += waiting.size();
    waiting.clear();
    waitingBytes = 0;
  }
  if (::close(fd) != 0 && writeError == 0 && errno != EINTR) writeError = errno;
  fd = -1;
  finished = true;
  lock.unlock();
  wake.notify_all();
  done.raise();
}

TrafficLog::TrafficLog(const std::string& path, TickClock& clock, const std::string& radioDevice)
    : clock_(clock), shared_(std::make_shared<Shared>()) {
  std::optional<struct stat> radio;
  if (struct stat device{}; !radioDevice.empty() && stat(radioDevice.c_str(), &device) == 0) {
    radio = device;
  }
  // What is not a file or a FIFO is not even opened: opening a serial device raises its DTR.
  if (struct stat file{}; stat(path.c_str(), &file) == 0) {
    if (const std::string what = whatItIs(file, radio); !what.empty()) refuse(path, what);
  }
  const int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd = ::open(path.c_str(), flags, 0644);
  int error = errno;
  // A FIFO opens only once a program has it open for reading.
  const TickClock::TimePoint readerBy = clock.now() + kReaderWait;
  while (fd < 0 && error == ENXIO) {
    if (clock.now() >= readerBy) {
      throw LogRefused("the log " + path + " is a FIFO that no program opened for reading within " +
                       std::to_string(kReaderWait.count()) + " s");
    }
    clock.sleepUntil(std::min(clock.now() + std::chrono::milliseconds(20), readerBy), {});
    fd = ::open(path.c_str(), flags, 0644);
    error = errno;
  }
  if (fd < 0) cannotOpen(path, error);
  struct stat opened {};
  if (fstat(fd, &opened) != 0) {
    const int error = errno;
    ::close(fd);
    cannotOpen(path, error);
  }
  if (const std::string what = whatItIs(opened, radio); !what.empty()) {
    ::close(fd);
    refuse(path, what);
  }
  start_ = clock.now();
  shared_->fd = fd;
  shared_->fifo = S_ISFIFO(opened.st_mode);
  try {
    writer_ = std::thread([shared = shared_] { shared->writeAll(); });
  } catch (const std::system_error& error) {
    ::close(fd);
    throw LogRefused("cannot open the log " + path + ": " + error.what());
  }
}

// Destroying a thread that is still joinable would terminate the program; close() joins it and
// does nothing the second time.
TrafficLog::~TrafficLog() {
  close();
}

std::string TrafficLog::line(long long milliseconds, std::string_view direction,
                             std::string_view text) {
  return lines(milliseconds, direction, text, static_cast<std::size_t>(-1)).front();
}

std::vector<std::string> TrafficLog::lines(long long milliseconds, std::string_view direction,
                                           std::string_view text, std::size_t maxBytes) {
  std::string head = std::to_string(milliseconds);
  head += ' ';
  head += direction;
  head += ' ';
  std::vector<std::string> out{head};
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    char escaped[5] = {c, '\0'};
    if (byte == '\\') {
      std::snprintf(escaped, sizeof escaped, "\\\\");
    } else if (byte < 0x20 || byte >= 0x7f) {
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    }
    const std::size_t length = std::strlen(escaped);
    // Each line holds at least one byte of the text.
    if (out.back().size() > head.size() && out.back().size() + length + 1 > maxBytes) {
      out.back() += '\n';
      out.push_back(head);
    }
    out.back().append(escaped, length);
  }
  out.back() += '\n';
  return out;
}

void TrafficLog::textSentFor(std::string_view text, std::string_view source) {
  if (source.empty()) {
    add("to-radio", text);
    return;
  }
  std::string direction = "to-radio:";
  // Blanks become dashes so that DIRECTION stays a single word.
  for (char c : source) direction += (c == ' ' ? '-' : c);
  add(direction, text);
}

void TrafficLog::textReceived(std::string_view text) {
  add("from-radio", text);
}

void TrafficLog::add(std::string_view direction, std::string_view text) {
  Shared& shared = *shared_;
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - start_).count();
  std::vector<std::string> entries =
      lines(ms, direction, text, shared.fifo ? PIPE_BUF : static_cast<std::size_t>(-1));
  bool first = false;
  {
    const std::lock_guard<std::mutex> lock(shared.mutex);
    for (std::string& entry : entries) {
      if (shared.closing || shared.writeError != 0) {
        ++shared.dropped;
        continue;
      }
      if (shared.waitingBytes + entry.size() > kMaxWaiting) {
        ++shared.dropped;
        ++shared.fellBehind;
        continue;
      }
      first = first || shared.waiting.empty();
      shared.waitingBytes += entry.size();
      shared.waiting.push_back(std::move(entry));
    }
  }
  // The writer is woken for the first line of a burst; it takes the rest with it.
  if (first) shared.wake.notify_one();
}

void TrafficLog::close() {
  if (closed_) return;
  closed_ = true;
  Shared& shared = *shared_;
  {
    const std::lock_guard<std::mutex> lock(shared.mutex);
    shared.closing = true;
  }
  shared.wake.notify_one();
  const TickClock::TimePoint deadline = clock_.now() + kCloseWait;
  for (;;) {
    {
      const std::lock_guard<std::mutex> lock(shared.mutex);
      if (shared.finished) break;
    }
    if (clock_.now() >= deadline) {
      shared.givenUp = true;
      shared.stop.raise();
      break;
    }
    clock_.sleepUntil(deadline, std::span<const int>(&shared.done.fds[0], 1));
  }
  // Given up, the writer ends at its next look, unless the system holds it in a write (a file
  // on a server that went away): then it is left to end with the process.
  std::unique_lock<std::mutex> lock(shared.mutex);
  if (shared.wake.wait_for(lock, std::chrono::milliseconds(200), [&] { return shared.finished; })) {
    lock.unlock();
    writer_.join();
  } else {
    lock.unlock();
    writer_.detach();
  }
}

std::string TrafficLog::failure() const {
  Shared& shared = *shared_;
  const std::lock_guard<std::mutex> lock(shared.mutex);
  if (shared.writeError != 0) {
    return std::string(std::strerror(shared.writeError)) + " after " +
           std::to_string(shared.written) + " lines; " + std::to_string(shared.dropped) +
           " not logged";
  }
  if (shared.fellBehind + shared.leftAtEnd == 0) return "";
  std::string text = "the file fell behind; " +
                     std::to_string(shared.fellBehind + shared.leftAtEnd) + " lines not logged";
  if (shared.leftAtEnd != 0) {
    text += " (" + std::to_string(shared.leftAtEnd) + " still waiting after " +
            std::to_string(kCloseWait.count()) + " s at the end)";
  }
  return text;
}

}  // namespace dorvane
