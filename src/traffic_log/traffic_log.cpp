// SPDX-License-Identifier: GPL-3.0-or-later
// TrafficLog: lines queued by the tracker's thread, written by the log's own.
#include "traffic_log/traffic_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace dorvane {

// The thread starts last, once fd_ is valid, because write() uses it at once. When the open fails,
// the exception leaves before there is a thread to join.
TrafficLog::TrafficLog(const std::string& path) : start_(Clock::now()) {
  // O_APPEND keeps what earlier runs wrote, and O_NOCTTY keeps a terminal given as path from
  // becoming the controlling one.
  fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), path);
  writer_ = std::thread([this] { write(); });
}

// Destroying a thread that is still joinable would terminate the program; close() joins it and
// does nothing the second time.
TrafficLog::~TrafficLog() {
  close();
}

std::string TrafficLog::line(long long milliseconds, std::string_view direction,
                             std::string_view text) {
  std::string line = std::to_string(milliseconds);
  line += ' ';
  line += direction;
  line += ' ';
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // Doubled so that a backslash in the traffic cannot be mistaken for the start of an escape
    // such as \x0D.
    if (byte == '\\') {
      line += "\\\\";
    } else if (byte < 0x20 || byte >= 0x7f) {
      // Backslash, "x", two hex digits and the terminating null.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      line += hex;
    } else {
      line += c;
    }
  }
  line += '\n';
  return line;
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
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start_).count();
  std::string entry = line(ms, direction, text);
  bool first = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (closing_ || writeError_ != 0) {
      ++dropped_;
      return;
    }
    if (waitingBytes_ + entry.size() > kMaxWaiting) {
      ++dropped_;
      ++fellBehind_;
      return;
    }
    // Must be read before the push, as must the entry's size before the move.
    first = waiting_.empty();
    waitingBytes_ += entry.size();
    waiting_.push_back(std::move(entry));
  }
  // The writer is woken for the first line of a burst; it takes the rest with it.
  if (first) wake_.notify_one();
}

void TrafficLog::write() {
  std::unique_lock<std::mutex> lock(mutex_);
  std::deque<std::string> taken;
  std::string bytes;
  for (;;) {
    wake_.wait(lock, [this] { return closing_ || !waiting_.empty(); });
    if (waiting_.empty()) return;  // closing, and everything is out
    // The lines of the next moments go out with the first: one write, one wake-up, for a burst.
    wake_.wait_for(lock, kGather, [this] { return closing_; });
    // `taken` is empty here, so the swap empties the queue, and the batch no longer counts towards
    // kMaxWaiting.
    taken.swap(waiting_);
    waitingBytes_ = 0;
    // Unlocked during the file write, so add() can queue meanwhile.
    lock.unlock();
    // Whole lines only, as many as waited, in as many writes as the file takes.
    bytes.clear();
    for (const std::string& entry : taken) bytes += entry;
    int error = 0;
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A write of 0 bytes sets no errno and could repeat forever, so it is treated as a full
        // device.
        error = n < 0 ? errno : ENOSPC;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    // The lines that reached the file whole.
    std::size_t whole = 0;
    // With three lines of 10 bytes and 25 bytes written, `whole` ends at 2; the cut third line
    // counts as dropped.
    for (std::size_t at = 0; whole < taken.size() && at + taken[whole].size() <= done; ++whole) {
      at += taken[whole].size();
    }
    lock.lock();
    written_ += whole;
    if (error != 0) {
      writeError_ = error;
      // Counts the rest of this batch and what was queued during the write. Later lines are
      // counted by add(), which sees writeError_.
      dropped_ += taken.size() - whole + waiting_.size();
      waiting_.clear();
      waitingBytes_ = 0;
      return;
    }
    taken.clear();
  }
}

void TrafficLog::close() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0) return;
    // Set under the mutex, so the writer cannot miss it between testing its condition and going to
    // sleep.
    closing_ = true;
  }
  wake_.notify_one();
  // Joined without the lock, because the writer needs the mutex to finish.
  if (writer_.joinable()) writer_.join();
  const std::lock_guard<std::mutex> lock(mutex_);
  if (::close(fd_) != 0 && writeError_ == 0) writeError_ = errno;
  fd_ = -1;
}

std::string TrafficLog::failure() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  // A failed write is reported ahead of lines dropped for falling behind, and dropped_ includes
  // those.
  if (writeError_ != 0) {
    return std::string(std::strerror(writeError_)) + " after " + std::to_string(written_) +
           " lines; " + std::to_string(dropped_) + " not logged";
  }
  if (fellBehind_ != 0) {
    return "the file fell behind; " + std::to_string(fellBehind_) + " lines not logged";
  }
  return "";
}

}  // namespace dorvane
