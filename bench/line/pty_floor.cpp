// dorvane_pty_floor: the host's own floor for a reaction on a pty. It opens the serial device
// given, raw, blocks in read, and once a reply has come in up to its ";" writes a 14-byte
// answer back in one write: the least any program can do between a reply and its command.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dorvane_pty_floor DEVICE\n");
    return 2;
  }
  const int fd = open(argv[1], O_RDWR | O_NOCTTY);
  if (fd < 0) {
    std::fprintf(stderr, "dorvane_pty_floor: %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  termios t{};
  if (tcgetattr(fd, &t) == 0) {
    cfmakeraw(&t);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &t);
  }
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
