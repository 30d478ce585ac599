// SPDX-License-Identifier: GPL-3.0-or-later
// runToEnd: a program run to its end for a test, its standard input a terminal that types
// nothing (or empty), its standard output and standard error kept apart.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/test_files.h"

extern char** environ;

namespace dorvane::testing {

struct Finished {
  int status = -1;  // the exit status; -1 when it had to be killed or died of a signal
  std::string out;
  std::string err;
};

// Runs argv[0] (a path) with the test's environment less every DORVANE_ variable, plus `env`
// (NAME=value entries), and waits up to `timeout` for it to end; a program still running then
// is killed and fails the test. Its standard input is a terminal nobody types on, or /dev/null
// as `input` says.
inline Finished runToEnd(std::vector<std::string> argv, const std::vector<std::string>& env = {},
                         std::chrono::milliseconds timeout = std::chrono::seconds(20),
                         Input input = Input::terminal) {
  TempDir dir;
  const std::string out = dir.path() + "/out";
  const std::string err = dir.path() + "/err";
  std::vector<std::string> environment = env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string(*e).rfind("DORVANE_", 0) != 0) environment.push_back(*e);
  }
  std::vector<char*> argp, envp;
  for (auto& a : argv) argp.push_back(a.data());
  argp.push_back(nullptr);
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);

  const KeyTerminal keys = input == Input::terminal ? openKeyTerminal() : KeyTerminal{};
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = keys.slave >= 0 ? keys.slave : open("/dev/null", O_RDONLY);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(in, 0), dup2(o, 1), dup2(e, 2);
    execve(argp[0], argp.data(), envp.data());
    _exit(127);
  }
  Finished finished;
  int raw = 0;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (waitpid(pid, &raw, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &raw, 0);
      ADD_FAILURE() << argv[0] << " did not end";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (const int fd : {keys.master, keys.slave}) {
    if (fd >= 0) close(fd);
  }
  if (WIFEXITED(raw)) finished.status = WEXITSTATUS(raw);
  finished.out = readFile(out);
  finished.err = readFile(err);
  return finished;
}

}  // namespace dorvane::testing
