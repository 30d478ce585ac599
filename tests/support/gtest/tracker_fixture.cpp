// Helpers for running tracker routines inside a test.
#include "support/gtest/tracker_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

namespace dorvane::testing {

std::string screenRow(const Screen& screen, int row) {
  std::string text;
  for (int column = 1; column <= Screen::columns; ++column) {
    text.push_back(static_cast<char>(screen.cell(row, column)));
  }
  return text;
}

std::string trimmedRow(const Screen& screen, int row) {
  std::string text = screenRow(screen, row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

KeyPipe::KeyPipe() {
  if (pipe(fds_) != 0) throw std::runtime_error("pipe failed");
}

KeyPipe::~KeyPipe() {
  for (int fd : fds_) {
    if (fd >= 0) close(fd);
  }
}

void KeyPipe::type(const std::string& bytes) {
  if (write(fds_[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    throw std::runtime_error("writing keys failed");
  }
}

NullOutput::NullOutput() : fd_(open("/dev/null", O_WRONLY | O_CLOEXEC)) {
  if (fd_ < 0) throw std::runtime_error("cannot open /dev/null");
}

NullOutput::~NullOutput() {
  close(fd_);
}

}  // namespace dorvane::testing
