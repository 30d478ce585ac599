// Child: fork and exec with pipes, process-group ending, and the /proc readers.
#include "child.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// Runs a program as a child process with its standard input and output on pipes, and reads CPU and
// memory figures from /proc. The constructor resolves the program, prepares its arguments and
// environment, then forks; the other methods use the parent's pipe ends until stop closes them.
// readLine and drainOutput share one non-blocking descriptor, so bytes taken by one never reach
// the other.
extern char** environ;

namespace bench {

namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

Child::Child(std::vector<std::string> argv, std::vector<std::pair<std::string, std::string>> env,
             bool showErrors) {
  std::string program = argv.at(0);
  if (program.find('/') == std::string::npos) {
    auto found = findInPath(program);
    if (!found) throw std::runtime_error(program + " is not in PATH");
    program = *found;
  }
  int in[2], out[2];
  // Close-on-exec keeps the original pipe ends out of the new program; the dup2 copies do not
  // carry the flag. A child that kept in[1] would never see the end of its own input.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) fail("pipe");
  std::vector<std::string> envText;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry = *e;
    bool replaced = false;
    for (const auto& [name, value] : env) {
      // Comparing the equals sign too spares longer names: for PATH the first five characters must
      // be PATH=, so PATHX=1 stays.
      if (entry.substr(0, name.size() + 1) == name + "=") replaced = true;
    }
    if (!replaced) envText.emplace_back(entry);
  }
  for (const auto& [name, value] : env) envText.push_back(name + "=" + value);
  std::vector<char*> args, envp;
  // These pointers aim into argv and envText, so neither may change before execve. Building them
  // ahead of fork leaves the child only system calls to make.
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_ = fork();
  if (pid_ < 0) fail("fork");
  if (pid_ == 0) {
    setpgid(0, 0);
    dup2(in[0], 0);
    dup2(out[1], 1);
    if (!showErrors) {
      int null = open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(null, 2);
    }
    execve(program.c_str(), args.data(), envp.data());
    // A failed exec is not reported to the constructor; the caller meets it as end of output.
    // _exit skips the exit handlers and stdio buffers copied from the parent.
    _exit(127);
  }
  // Set on both sides of the fork, so the group exists before stop signals it, whichever process
  // runs first.
  setpgid(pid_, pid_);
  close(in[0]);
  close(out[1]);
  stdin_ = in[1];
  stdout_ = out[0];
  fcntl(stdout_, F_SETFL, fcntl(stdout_, F_GETFL) | O_NONBLOCK);
}

Child::~Child() {
  stop();
}

void Child::stop() {
  if (stdin_ >= 0) close(stdin_);
  stdin_ = -1;
  if (pid_ > 0) {
    kill(-pid_, SIGTERM);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(-pid_, SIGKILL);  // anything the child left in its group
    pid_ = -1;
  }
  if (stdout_ >= 0) close(stdout_);
  stdout_ = -1;
}

bool Child::write(std::string_view bytes) {
  while (!bytes.empty()) {
    // EPIPE comes back as an error only if SIGPIPE is ignored; by default the signal ends this
    // process.
    ssize_t n = ::write(stdin_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::optional<std::string> Child::readLine(int timeoutMs) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Searched before the clock is checked, so a buffered line is returned even with a timeout of
    // 0. After reading "a", a newline and "b", this returns "a" and keeps "b".
    std::size_t end = buffered_.find('\n');
    if (end != std::string::npos) {
      std::string line = buffered_.substr(0, end);
      buffered_.erase(0, end + 1);
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    until - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) return std::nullopt;
    pollfd fd{stdout_, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
    char buf[4096];
    ssize_t n = read(stdout_, buf, sizeof buf);
    if (n > 0) {
      buffered_.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0) {
      // At end of output an unfinished last line stays in buffered_, and the result looks the same
      // as a timeout.
      return std::nullopt;
    }
  }
}

std::size_t Child::drainOutput() {
  std::size_t total = 0;
  char buf[65536];
  for (;;) {
    ssize_t n = read(stdout_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return total;
    total += static_cast<std::size_t>(n);
  }
}

double cpuSeconds(pid_t pid) {
  const std::string base = "/proc/" + std::to_string(pid) + "/task";
  double total = 0;
  bool precise = true;
  if (DIR* dir = opendir(base.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream stat(base + "/" + entry->d_name + "/schedstat");
      unsigned long long ns = 0;
      if (stat >> ns) {
        total += static_cast<double>(ns) / 1e9;
      } else {
        // One thread without a readable figure, such as one that has just ended, discards the
        // whole sum.
        precise = false;
      }
    }
    closedir(dir);
  }
  if (precise) return total;
  // Fields 14 and 15 of /proc/PID/stat, after the command name in parentheses.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The name may itself hold ")", so the last one counts, and field 3 starts two characters on: in
  // "7 (a) b) S 1" reading begins at S.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  unsigned long long user = 0, system = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) user = std::stoull(field);
    if (i == 15) system = std::stoull(field);
  }
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

Memory memoryOf(pid_t pid) {
  Memory memory;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // stol skips the blanks and stops at the unit; an absent line leaves its field 0.
    if (line.rfind("VmHWM:", 0) == 0) memory.peakKiB = std::stol(line.substr(6));
    if (line.rfind("VmRSS:", 0) == 0) memory.residentKiB = std::stol(line.substr(6));
  }
  return memory;
}

std::optional<std::string> findInPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty PATH entry means the current directory.
    std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

double nowSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace bench
