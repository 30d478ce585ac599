// SPDX-License-Identifier: GPL-3.0-or-later
// dorvane_pty_floor: the host's own floors on a pty.
//
//   dorvane_pty_floor DEVICE
// The floor for a reaction. It opens the serial device given, raw, blocks in read, and once a
// reply has come in up to its ";" writes a 14-byte answer back in one write: the least any
// program can do between a reply and its command.
//
//   dorvane_pty_floor --cycle BAUD DEVICE
// The floor for CPU at line speed. It sets the line to BAUD (8N2) and keeps the tracker's three
// queries going as the tracker does ("IF;", "FA;", "FB;", each sent again once its reply is in),
// waking once a reply: it sleeps until the reply it waits for can have come whole (the radio
// answers in turn: IF 38 characters, FA and FB 14), takes in what came in one read, and sends
// the answered query again in one write; a reply still short is waited for in poll. The least a
// program that wakes once a reply does to keep the line full; it does not look at the replies.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "devices/serial/termios_device.h"
#include "devices/serial/termios_speed.h"
#include "devices/text/run_error.h"

namespace {

int openRaw(const char* device, int flags) {
  const int fd = open(device, O_RDWR | O_NOCTTY | flags);
  if (fd < 0) {
    std::fprintf(stderr, "dorvane_pty_floor: %s: %s\n", device, std::strerror(errno));
    std::exit(1);
  }
  return fd;
}

// Raw 8-bit at the speed with no parity and the stop bits; false when the device refuses.
bool setRaw(int fd, unsigned speed, int stopBits) {
  dorvane::LineSettings frame;
  frame.speed = speed;
  frame.parity = 'N';
  frame.dataBits = 8;
  frame.stopBits = stopBits;
  try {
    dorvane::setRawSettings(fd, frame, false);
    return true;
  } catch (const dorvane::RunError&) {
    return false;
  }
}

int reactionFloor(const char* device) {
  const int fd = openRaw(device, 0);
  // A pty's own speed and frame, raw.
  if (!setRaw(fd, 38400, 1)) return 1;
  static const char answer[] = "FB00014198000;";
  char buf[512];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    if (buf[n - 1] != ';') continue;
    if (write(fd, answer, sizeof answer - 1) < 0 && errno != EINTR) return 1;
  }
}

timespec plus(timespec at, long long ns) {
  ns += at.tv_nsec;
  at.tv_sec += static_cast<time_t>(ns / 1'000'000'000);
  at.tv_nsec = static_cast<long>(ns % 1'000'000'000);
  return at;
}

int cycleFloor(unsigned baud, const char* device) {
  const auto speed = dorvane::termiosSpeed(baud);
  if (!speed) {
    std::fprintf(stderr, "dorvane_pty_floor: no such speed: %u\n", baud);
    return 2;
  }
  const int fd = openRaw(device, O_NONBLOCK);
  if (!setRaw(fd, baud, 2)) return 1;
  tcflush(fd, TCIFLUSH);

  static const char* const queries[] = {"IF;", "FA;", "FB;"};
  static const std::size_t lengths[] = {38, 14, 14};
  const long long characterNs = 11LL * 1'000'000'000 / baud;
  if (write(fd, "IF;FA;FB;", 9) != 9) return 1;
  std::size_t next = 0;  // the query whose reply comes next
  std::size_t have = 0;  // characters of that reply taken in
  timespec tookIn{};
  clock_gettime(CLOCK_MONOTONIC, &tookIn);
  char buf[512];
  for (;;) {
    const timespec until = plus(tookIn, characterNs * static_cast<long long>(lengths[next] - have));
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 1000) < 0 && errno != EINTR) return 1;
      n = read(fd, buf, sizeof buf);
    }
    clock_gettime(CLOCK_MONOTONIC, &tookIn);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      return errno == EIO ? 0 : 1;
    }
    have += static_cast<std::size_t>(n);
    std::string again;
    while (have >= lengths[next]) {
      have -= lengths[next];
      again += queries[next];
      next = (next + 1) % 3;
    }
    if (!again.empty() && write(fd, again.data(), again.size()) < 0 && errno != EINTR) return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2) return reactionFloor(argv[1]);
  if (argc == 4 && std::strcmp(argv[1], "--cycle") == 0) {
    return cycleFloor(static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)), argv[3]);
  }
  std::fprintf(stderr, "usage: dorvane_pty_floor DEVICE | dorvane_pty_floor --cycle BAUD DEVICE\n");
  return 2;
}
