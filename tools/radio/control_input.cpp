// SPDX-License-Identifier: GPL-3.0-or-later
// ControlInput: non-blocking reads of standard input and whole writes of the answers.
#include "control_input.h"

#include <unistd.h>

#include <cerrno>

namespace radio {

std::vector<std::string> ControlInput::read() {
  // May stay empty although bytes came in: a line still without its end waits in `lines_` for a
  // later read.
  std::vector<std::string> complete;
  char buf[4096];
  const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
  // An interrupted read or one with nothing to fetch is no end of input, so watching goes on.
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return complete;
  // A read of 0 bytes is the end; other errors are treated the same.
  if (n <= 0) {
    open_ = false;
    ended_ = true;
    return complete;
  }
  lines_.append(std::string_view(buf, static_cast<std::size_t>(n)));
  while (auto line = lines_.next()) complete.push_back(std::move(*line));
  return complete;
}

void writeAnswer(const std::string& line) {
  const std::string text = line + "\n";
  std::size_t done = 0;
  while (done < text.size()) {
    // write may take only part of the text, so the loop carries on from `done`.
    const ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace radio
