// SPDX-License-Identifier: GPL-3.0-or-later
// Process: fork and exec with pipes, line reading with deadlines, and a sure end of the child's
// whole process group.
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "support/test_files.h"

// Starts a child with fork and execve and talks to it over its standard input and output.
// Everything that allocates memory is prepared before the fork, and the constructor then waits on
// a third pipe that tells it whether execve succeeded. Afterwards output is taken either line by
// line through a buffer or thrown away in bulk. waitExit only looks at how the child ended and
// keeps the status, while stop() does the reaping, so the pid and the group id stay reserved until
// the group has been signalled.
extern char** environ;

namespace dorvane::testing {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Never negative, because poll takes a negative timeout as "wait without limit".
int millisLeft(Clock::time_point deadline) {
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// The "=" is part of the comparison, so an extra HOME replaces "HOME=/root" but leaves
// "HOMEDIR=/x" alone.
std::vector<std::string> environmentWith(
    const std::vector<std::pair<std::string, std::string>>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const auto& [name, value] : extra) {
      if (entry.compare(0, name.size() + 1, name + "=") == 0) replaced = true;
    }
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [name, value] : extra) env.push_back(name + "=" + value);
  return env;
}

// si_status holds the signal number for a killed or dumped child and the exit code otherwise, so
// si_code has to be looked at first.
ExitStatus statusFrom(const siginfo_t& info) {
  ExitStatus status;
  if (info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED) {
    status.signaled = true;
    status.signal = info.si_status;
  } else {
    status.code = info.si_status;
  }
  return status;
}

void closeAll(std::initializer_list<int> fds) {
  for (int fd : fds) close(fd);
}

}  // namespace

KeyTerminal openKeyTerminal() {
  KeyTerminal terminal;
  terminal.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128];
  if (terminal.master < 0 || grantpt(terminal.master) != 0 || unlockpt(terminal.master) != 0 ||
      ptsname_r(terminal.master, name, sizeof name) != 0 ||
      (terminal.slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC)) < 0) {
    if (terminal.master >= 0) close(terminal.master);
    throw std::runtime_error("no pseudo-terminal for the keys");
  }
  // Raw mode keeps the line discipline from echoing keys, holding them back until a line end or
  // turning control characters into signals.
  termios raw{};
  tcgetattr(terminal.slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(terminal.slave, TCSANOW, &raw);
  const winsize size{25, 80, 0, 0};
  ioctl(terminal.master, TIOCSWINSZ, &size);
  return terminal;
}

Process::Process(std::vector<std::string> argv,
                 std::vector<std::pair<std::string, std::string>> extraEnv, ErrorOutput errors,
                 Input input) {
  if (argv.empty()) throw std::runtime_error("Process needs a program");
  if (argv[0].find('/') == std::string::npos) {
    const std::string found = findProgram(argv[0]);
    if (found.empty()) throw std::runtime_error(argv[0] + " is not in PATH");
    argv[0] = found;
  }
  // A caller that writes to a child that has gone gets EPIPE instead of dying.
  ::signal(SIGPIPE, SIG_IGN);

  std::vector<std::string> env = environmentWith(extraEnv);
  // These arrays point into the strings of argv and env, so neither may change between here and
  // execve.
  std::vector<char*> argp, envp;
  for (auto& a : argv) argp.push_back(a.data());
  argp.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  // in[0] the child's end, in[1] the caller's: a pipe's, or a terminal's slave and master.
  int in[2], out[2], report[2];
  if (input == Input::terminal) {
    const KeyTerminal terminal = openKeyTerminal();
    in[0] = terminal.slave;
    in[1] = terminal.master;
  } else if (pipe2(in, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  if (pipe2(out, O_CLOEXEC) != 0) {
    closeAll({in[0], in[1]});
    throw std::runtime_error("pipe failed");
  }
  // Carries errno back from a failed execve. Being close-on-exec, its write end vanishes when
  // execve succeeds, which the parent sees as end of file.
  if (pipe2(report, O_CLOEXEC) != 0) {
    closeAll({in[0], in[1], out[0], out[1]});
    throw std::runtime_error("pipe failed");
  }
  const int null = errors == ErrorOutput::discarded ? open("/dev/null", O_WRONLY | O_CLOEXEC) : -1;

  pid_ = fork();
  if (pid_ < 0) {
    closeAll({in[0], in[1], out[0], out[1], report[0], report[1]});
    if (null >= 0) close(null);
    throw std::runtime_error("fork failed");
  }
  if (pid_ == 0) {
    // Child: only async-signal-safe calls from here to exec.
    setpgid(0, 0);
    // The copies dup2 makes are not close-on-exec, so they outlive execve while the original
    // descriptors close.
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    if (null >= 0) dup2(null, STDERR_FILENO);
    // A blocked signal mask and an ignored SIGPIPE are both inherited through execve, so the child
    // gets the defaults back here.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    execve(argp[0], argp.data(), envp.data());
    int error = errno;
    (void)!::write(report[1], &error, sizeof error);
    _exit(127);
  }
  setpgid(pid_, pid_);  // also from here, so the group exists before anyone signals it
  // The parent's copies of the write ends must go: with report[1] open the read below would never
  // end, and with out[1] open the child's output would never seem to end.
  closeAll({in[0], out[1], report[1]});
  if (null >= 0) close(null);
  stdin_ = in[1];
  stdout_ = out[0];
  fcntl(stdout_, F_SETFL, fcntl(stdout_, F_GETFL) | O_NONBLOCK);

  int error = 0;
  ssize_t n;
  // Blocks until execve has succeeded (0 bytes) or failed (a whole int with the errno).
  do {
    n = ::read(report[0], &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  // The destructor does not run when a constructor throws, so the failed child is reaped and the
  // pipes closed by hand.
  if (n == sizeof error) {
    stop();
    throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
  }
}

Process::~Process() {
  stop();
}

// May be called again: closed descriptors are -1 and reaped_ keeps a pid that may since belong to
// another process from being signalled.
void Process::stop() {
  closeStdin();
  if (pid_ > 0 && !reaped_) {
    // The leader stays unreaped until the group has been signalled, so the group's id cannot
    // have been reused by then.
    if (!waitExit(0)) {
      kill(-pid_, SIGTERM);
      if (!waitExit(3000)) {
        kill(-pid_, SIGKILL);
        waitExit(10000);
      }
    }
    kill(-pid_, SIGKILL);  // anything the child left in its group
    int raw = 0;
    while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
  }
  if (stdout_ >= 0) close(stdout_);
  stdout_ = -1;
}

// One write may take only part of the bytes: if 4 of 10 go, the loop sends the other 6. It waits
// while the pipe is full and the child does not read.
bool Process::write(std::string_view bytes) {
  while (!bytes.empty()) {
    if (stdin_ < 0) return false;
    ssize_t n = ::write(stdin_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void Process::closeStdin() {
  if (stdin_ >= 0) close(stdin_);
  stdin_ = -1;
}

// Bytes beyond the line stay in buffered_: after reading "a\nbc" it returns "a", and "bc" waits
// for its line end. A last piece without one is never returned.
std::optional<std::string> Process::readLine(int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    std::size_t end = buffered_.find('\n');
    if (end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return line;
    }
    if (outputEnded_ || stdout_ < 0) return std::nullopt;
    pollfd p{stdout_, POLLIN, 0};
    int ready = poll(&p, 1, millisLeft(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char buf[4096];
    ssize_t n = ::read(stdout_, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      outputEnded_ = true;
      continue;
    }
    buffered_.append(buf, static_cast<std::size_t>(n));
  }
}

// Leaves buffered_ as it is. 0 means either nothing to read just now or ended output;
// outputEnded() tells them apart.
std::size_t Process::drainOutput() {
  std::size_t total = 0;
  char buf[65536];
  while (stdout_ >= 0 && !outputEnded_) {
    ssize_t n = ::read(stdout_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) outputEnded_ = true;
    if (n <= 0) break;
    total += static_cast<std::size_t>(n);
  }
  return total;
}

void Process::signal(int signal) {
  if (pid_ > 0 && !status_) kill(pid_, signal);
}

std::optional<ExitStatus> Process::waitExit(int timeoutMs) {
  if (status_ || pid_ <= 0) return status_;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // WNOWAIT: the child is reaped only by stop(), after its group has been ended.
    siginfo_t info{};
    // With WNOHANG a child still running also gives 0, but leaves si_pid at zero, hence the check
    // of both.
    int got = waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
    if (got == 0 && info.si_pid == pid_) {
      status_ = statusFrom(info);
      return status_;
    }
    if (got < 0 && errno != EINTR) return std::nullopt;
    if (Clock::now() >= deadline) return std::nullopt;
    usleep(5000);  // polling for the child's end; no SIGCHLD handler to take from the caller
  }
}

// The child must outlive this object, and nothing else may read its output meanwhile, since
// drainOutput takes no lock. After the output ends the thread just sleeps in 2 ms steps until
// stopped.
OutputDrain::OutputDrain(Process& child)
    : thread_([this, &child] {
        while (!stop_) {
          if (child.drainOutput() == 0) std::this_thread::sleep_for(2ms);
        }
      }) {}

OutputDrain::~OutputDrain() {
  stop_ = true;
  thread_.join();
}

}  // namespace dorvane::testing
