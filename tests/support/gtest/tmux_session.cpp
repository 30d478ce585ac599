// SPDX-License-Identifier: GPL-3.0-or-later
// TmuxSession: runs tmux as a child process for every command, on a socket of its own.
#include "support/gtest/tmux_session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <sstream>
#include <thread>

// Drives a private tmux server by running the tmux program once per request and reading what it
// prints. The constructor starts the server with one session called main, and from then on the
// methods go through tmux(), which adds the socket name and calls run(). Reading the screen means
// polling: waitFor() repeats capture() through waitUntil() and keeps the latest screen in
// lastCapture_ for screenDump(). The started_ flag ties the life of the server to the waits, so
// once end() has cleared it waitFor() gives up without asking tmux.
extern char** environ;

namespace dorvane::testing {

namespace {

struct Result {
  int status = -1;
  std::string output;
};

// The environment for tmux: the test's own, with a UTF-8 locale so that the server keeps
// non-ASCII characters and measures their width.
std::vector<std::string> tmuxEnvironment() {
  // Calling rfind with position 0 tests for a prefix. An inherited LC_ALL is dropped so that the
  // one added at the end is the only one, and it outranks LANG and the other LC_ variables, which
  // may stay. TMUX is dropped because tmux reads it as a sign of running inside another session.
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (text.rfind("LC_ALL=", 0) == 0 || text.rfind("TMUX=", 0) == 0) continue;
    entries.push_back(text);
  }
  entries.push_back("LC_ALL=C.UTF-8");
  return entries;
}

// Runs one program to its end and returns its exit code with its standard output. The status is -1
// when the pipe or the fork fails or a signal ended the child, and 127 when the program could not
// be executed. The argument and environment arrays are built before fork, so the child has nothing
// left to allocate.
Result run(const std::vector<std::string>& arguments) {
  std::vector<std::string> environment = tmuxEnvironment();
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  const pid_t child = fork();
  if (child < 0) {
    close(out[0]);
    close(out[1]);
    return {};
  }
  if (child == 0) {
    // The copy made by dup2 does not carry O_CLOEXEC, so standard output stays open across exec
    // while both original pipe ends close.
    dup2(out[1], STDOUT_FILENO);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, STDIN_FILENO);
      dup2(null, STDERR_FILENO);
    }
    execvpe(argv[0], argv.data(), envp.data());
    // _exit skips the exit handlers and stdio buffers copied from the test program, which would
    // otherwise run or be flushed twice.
    _exit(127);
  }
  // While the parent held its own write end, the read loop below would never see end of file.
  close(out[1]);
  Result result;
  char buffer[4096];
  // The output is read to its end before waitpid, because a child with more to say than the pipe
  // holds would block in write and never exit.
  for (;;) {
    const ssize_t count = read(out[0], buffer, sizeof buffer);
    if (count > 0) {
      result.output.append(buffer, static_cast<std::size_t>(count));
    } else if (count == 0 || errno != EINTR) {
      break;
    }
  }
  close(out[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string uniqueSocketName() {
  // The process id separates test programs running side by side, and the counter separates
  // sessions within one program. The random part guards against a socket left by an earlier
  // process with the same id. Only that part is in hex, as in dorvane-test-4242-0-9f3a61c7.
  static std::atomic<int> counter{0};
  std::random_device random;
  std::ostringstream name;
  name << "dorvane-test-" << getpid() << '-' << counter++ << '-' << std::hex << random();
  return name.str();
}

std::string trimRight(std::string text) {
  // For an all-blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text
  // is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace

bool TmuxSession::available() {
  // The static makes tmux -V run once per test program; later calls reuse the answer.
  static const bool found = run({"tmux", "-V"}).status == 0;
  return found;
}

TmuxSession::TmuxSession(const std::string& command, const std::vector<std::string>& environment,
                         int columns, int rows)
    : socket_(uniqueSocketName()) {
  // The options are set before the session exists, so the command starts in a pane of the
  // final size and its ending is kept.
  std::vector<std::string> arguments = {"start-server",
                                        ";",
                                        "set-option",
                                        "-g",
                                        "status",
                                        "off",
                                        ";",
                                        "set-option",
                                        "-g",
                                        "escape-time",
                                        "0",
                                        ";",
                                        "set-option",
                                        "-g",
                                        "remain-on-exit",
                                        "on",
                                        ";",
                                        "new-session",
                                        "-d",
                                        "-s",
                                        "main",
                                        "-x",
                                        std::to_string(columns),
                                        "-y",
                                        std::to_string(rows)};
  // Each entry needs its own -e, and all of them must stand before the command, which is the last
  // argument.
  for (const std::string& entry : environment) {
    arguments.push_back("-e");
    arguments.push_back(entry);
  }
  arguments.push_back(command);
  // This calls run() directly because tmux() hands back only the output, and the exit status is
  // what tells whether the session started. The -f /dev/null keeps the user's own tmux
  // configuration out of the tests.
  const Result result = run([&] {
    std::vector<std::string> full = {"tmux", "-u", "-L", socket_, "-f", "/dev/null"};
    full.insert(full.end(), arguments.begin(), arguments.end());
    return full;
  }());
  started_ = result.status == 0;
  if (!started_) ADD_FAILURE() << "tmux did not start the session on socket " << socket_;
}

TmuxSession::~TmuxSession() {
  end();
}

void TmuxSession::end() {
  // Both the destructor and the first failed assertion come here, so the flag makes a second call
  // do nothing.
  if (started_) tmux({"kill-server"});
  started_ = false;
}

// The exit status is dropped: a command that fails shows only as missing output.
std::string TmuxSession::tmux(const std::vector<std::string>& arguments) {
  std::vector<std::string> full = {"tmux", "-u", "-L", socket_, "-f", "/dev/null"};
  full.insert(full.end(), arguments.begin(), arguments.end());
  return run(full).output;
}

void TmuxSession::sendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> arguments = {"send-keys", "-t", "main"};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  tmux(arguments);
}

void TmuxSession::sendLiteral(const std::string& text) {
  tmux({"send-keys", "-t", "main", "-l", text});
}

TmuxSession::Capture TmuxSession::capture() {
  // The height is asked for separately so that the result can be cut or padded to it. If 3 lines
  // came from a 25-row pane, 22 empty strings would follow them. No answer from tmux counts as 0
  // rows.
  const int rows = std::atoi(display("#{pane_height}").c_str());
  Capture lines;
  std::istringstream output(tmux({"capture-pane", "-p", "-t", "main"}));
  for (std::string line; std::getline(output, line);) lines.push_back(trimRight(line));
  lines.resize(static_cast<std::size_t>(rows > 0 ? rows : 0));
  return lines;
}

bool TmuxSession::waitFor(const std::function<bool(const Capture&)>& predicate,
                          std::chrono::milliseconds timeout) {
  if (!started_) return false;
  // A pane whose program has ended shows nothing new: the wait ends with its last screen.
  bool dead = false;
  const bool came = waitUntil(
      [&] {
        // The predicate is asked before paneDead(), so a screen that already fits wins even if the
        // program has ended.
        lastCapture_ = capture();
        if (predicate(lastCapture_)) return true;
        dead = paneDead();
        return dead;
      },
      timeout);
  if (!dead) return came;
  // The program may have drawn its last output between the capture and the paneDead() check, so
  // the final screen is fetched and judged once more. In this case waitUntil() returned true only
  // because the pane was dead, which says nothing about the predicate.
  lastCapture_ = capture();
  return predicate(lastCapture_);
}

bool TmuxSession::rowIs(int row, const std::string& text) {
  // The index is not checked, so row must lie between 1 and the pane's height.
  return waitFor([&](const Capture& rows) { return rows[row - 1] == text; });
}

std::string TmuxSession::screenDump() const {
  std::string dump;
  for (const auto& row : lastCapture_) dump += "|" + row + "\n";
  return dump;
}

std::string TmuxSession::display(const std::string& format) {
  std::string value = tmux({"display-message", "-p", "-t", "main", format});
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
  return value;
}

bool TmuxSession::paneDead() {
  // This can be answered after the command has ended because remain-on-exit keeps the pane. An
  // empty answer counts as not dead.
  return display("#{pane_dead}") == "1";
}

TmuxSession::Cursor TmuxSession::cursor() {
  std::istringstream values(display("#{cursor_y} #{cursor_x} #{cursor_flag}"));
  // tmux counts from 0, so an answer of "4 9 1" becomes row 5, column 10, visible. With an empty
  // answer the starting values stay, which gives row 0, column 0, hidden.
  int y = -1;
  int x = -1;
  int flag = 0;
  values >> y >> x >> flag;
  return Cursor{y + 1, x + 1, flag == 1};
}

void TmuxSession::resize(int columns, int rows) {
  tmux({"resize-window", "-t", "main", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The condition comes before the deadline check, so it is asked at least once even with a
    // timeout of 0. The time it takes itself is not cut short.
    if (condition()) return true;
    if (testHasFailed() || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace dorvane::testing
