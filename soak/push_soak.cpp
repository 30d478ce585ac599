// SPDX-License-Identifier: GPL-3.0-or-later
// dorvane_push_soak: the real dorvane --push on a pty against a radio played here that reports
// by itself (a TS-2000: FA, FB and IF on each change), its knob turned in bursts of 20 ms steps
// with quiet between. Reports are lost, sent twice, sent with noise ahead and garbled now and
// then; queries are answered at once. Every command is checked: the start ("AI;", "ID;", then
// "AI2;" before any query), the forms, each VFO B command against the VFO A values the radio
// delivered, the heartbeat (IF within 2.5 s of the one before, FA no sooner than 1.9 s after the
// one before while the radio reports), each fall back to polling explained by a report lost or
// garbled in the 3 s before it, the retry no sooner than 59 s after, VFO B where it belongs
// after each quiet of 3 s, the queries in quiet at most 2.5 a second, and "AI0;" among the last
// words when a stop signal ends the run. Exits 1 at the first fault, with the reason.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/process.h"
#include "support/pty_pair.h"
#include "support/replies.h"

namespace soak {
namespace {

using namespace std::chrono_literals;
using namespace dorvane::testing;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kOffset = 5000;  // VFO B above VFO A when tracking goes on

std::string field(std::uint64_t hz) {
  std::string digits = std::to_string(hz);
  return std::string(11 - digits.size(), '0') + digits;
}

double secondsOf(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

struct Counts {
  std::uint64_t reports = 0, lost = 0, twice = 0, noisy = 0, garbled = 0;
  std::uint64_t queries = 0, setCommands = 0, fallbacks = 0, retries = 0, quiets = 0;
  double quietQueries = 0, quietSeconds = 0;
};

class PushSoak {
 public:
  PushSoak(std::vector<std::string> arguments, double seconds, std::uint64_t seed)
      : seconds_(seconds),
        random_(seed),
        dorvane_(std::move(arguments),
                 {{"DORVANE_COM1", line_.slavePath()}, {"DORVANE_COM2", "/nonexistent"}},
                 ErrorOutput::discarded, Input::terminal),
        drain_(dorvane_) {}

  int run() {
    const auto started = Clock::now();
    startedAt_ = started;
    auto nextStep = started + 1500ms;  // the knob waits for the start and the space bar
    bool burst = false;
    auto phaseEnds = nextStep;
    bool tracking = false;
    while (Clock::now() - started < std::chrono::duration<double>(seconds_)) {
      readCommands(5);
      const auto now = Clock::now();
      if (!tracking && now - started >= 1s && aiOn_) {
        dorvane_.write(" ");  // VFO B = VFO A + 5 kHz from here on
        tracking = true;
        trackedAt_ = now;
      }
      if (now < nextStep) continue;
      if (now >= phaseEnds) {
        if (!burst && tracking && now - quietSince_ >= 3s && now - trackedAt_ >= 3s) {
          // A quiet of 3 s: the heartbeat has put right whatever a lost report left.
          if (vfoB_ != vfoA_ + kOffset) {
            fail("after a quiet of 3 s VFO B is " + std::to_string(vfoB_) + ", VFO A " +
                 std::to_string(vfoA_));
          }
          if (reporting_ && quietSince_ >= reportingSince_) {
            counts_.quietQueries += static_cast<double>(queriesInQuiet_);
            counts_.quietSeconds += secondsOf(now - quietSince_);
            ++counts_.quiets;
          }
        }
        burst = !burst;
        phaseEnds =
            now + std::chrono::milliseconds(burst ? uniform(200, 3000) : uniform(500, 6000));
        if (!burst) {
          quietSince_ = now;
          queriesInQuiet_ = 0;
        }
      }
      nextStep = now + 20ms;
      if (!burst) continue;
      const auto step = static_cast<std::int64_t>(uniform(1, 40)) * 10;
      vfoA_ = uniform(0, 1) ? vfoA_ + static_cast<std::uint64_t>(step)
                            : vfoA_ - static_cast<std::uint64_t>(step);
      report(now, "FA" + field(vfoA_) + ";", true);
      if (uniform(0, 9) == 0) report(now, infoReply(vfoA_), false);
    }
    if (counts_.quietSeconds > 0 && counts_.quietQueries / counts_.quietSeconds > 2.5) {
      fail("quiet: " + std::to_string(counts_.quietQueries / counts_.quietSeconds) +
           " queries a second");
    }
    // A stop signal: its last words put the radio's setting back.
    dorvane_.signal(SIGTERM);
    const auto until = Clock::now() + 2s;
    while (Clock::now() < until && !sawRestore_) readCommands(50);
    if (!sawRestore_) fail("no AI0; after the stop signal");
    std::printf(
        "push soak: %.0f s; %llu reports (lost %llu, twice %llu, noise ahead %llu, garbled "
        "%llu); %llu queries, %llu VFO B commands checked; %llu fall backs, %llu retries; %.2f "
        "queries a second over %llu quiets of 3 s or more while reporting\n",
        seconds_, ull(counts_.reports), ull(counts_.lost), ull(counts_.twice), ull(counts_.noisy),
        ull(counts_.garbled), ull(counts_.queries), ull(counts_.setCommands),
        ull(counts_.fallbacks), ull(counts_.retries),
        counts_.quietSeconds > 0 ? counts_.quietQueries / counts_.quietSeconds : 0.0,
        ull(counts_.quiets));
    if (counts_.setCommands == 0) fail("no VFO B command in the whole run");
    std::printf("push soak: passed\n");
    return 0;
  }

 private:
  static unsigned long long ull(std::uint64_t n) { return n; }
  std::uint64_t uniform(std::uint64_t low, std::uint64_t high) {
    return std::uniform_int_distribution<std::uint64_t>(low, high)(random_);
  }
  [[noreturn]] void fail(const std::string& why) const {
    throw std::runtime_error(why + " (at " + std::to_string(secondsOf(Clock::now() - startedAt_)) +
                             " s)");
  }

  void send(const std::string& text) { line_.writeMaster(text); }
  void delivered(std::uint64_t hz) {
    deliveredA_.push_back(hz);
    deliveredSet_.insert(hz);
    if (deliveredA_.size() > 4000) {
      deliveredSet_.erase(deliveredSet_.find(deliveredA_.front()));
      deliveredA_.pop_front();
    }
  }

  // A report while AI is on, with the line's faults.
  void report(Clock::time_point now, const std::string& text, bool vfoA) {
    if (!aiOn_) return;
    ++counts_.reports;
    const std::uint64_t roll = uniform(0, 99);
    if (roll < 3) {
      ++counts_.lost;
      lostAt_ = now;
      return;
    }
    if (roll < 5) {
      ++counts_.garbled;
      lostAt_ = now;
      std::string garbled = text;
      garbled[5] = 'x';
      send(garbled);
      return;
    }
    if (roll < 8) {
      ++counts_.noisy;
      send("\r\n" + text);
    } else if (roll < 11) {
      ++counts_.twice;
      send(text + text);
    } else {
      send(text);
    }
    if (vfoA) delivered(vfoA_);
  }

  void readCommands(int timeoutMs) {
    pollfd fd{line_.master(), POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) <= 0) return;
    char buf[4096];
    const ssize_t n = read(line_.master(), buf, sizeof buf);
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      throw std::runtime_error(std::string("reading the pty: ") + std::strerror(errno));
    }
    for (ssize_t i = 0; i < n; ++i) {
      partial_ += buf[i];
      if (buf[i] == ';') {
        take(partial_);
        partial_.clear();
      } else if (partial_.size() > 16) {
        fail("dorvane sent \"" + partial_ + "\", longer than any command");
      }
    }
  }

  void take(const std::string& command) {
    const auto now = Clock::now();
    // The last words of a stop signal: ";" ahead of the setting to put back.
    if (command == ";") return;
    ++commands_;
    if (commands_ == 1 && command != "AI;") fail("the start is \"" + command + "\", not AI;");
    if (commands_ == 2 && command != "ID;") fail("the second command is \"" + command + "\"");
    if (command == "AI;") {
      send("AI0;");
    } else if (command == "ID;") {
      send("ID019;");
    } else if (command == "AI2;") {
      if (commands_ != 3 && reporting_) fail("AI2; while reporting");
      if (commands_ != 3) {
        if (now - fellBackAt_ < 59s) {
          fail("retry " + std::to_string(secondsOf(now - fellBackAt_)) + " s after falling back");
        }
        ++counts_.retries;
      }
      aiOn_ = true;
      reporting_ = true;
      reportingSince_ = now;
      lastFa_.reset();
    } else if (command == "AI0;") {
      sawRestore_ = true;
      aiOn_ = false;
    } else if (command == "IF;" || command == "FA;" || command == "FB;") {
      if (!aiOn_) fail(command + " before AI2;");
      ++counts_.queries;
      ++queriesInQuiet_;
      if (command == "IF;") {
        if (reporting_ && lastIf_ && now - *lastIf_ > 2500ms) {
          fail("IF; " + std::to_string(secondsOf(now - *lastIf_)) + " s after the one before");
        }
        lastIf_ = now;
        send(infoReply(vfoA_));
      } else if (command == "FA;") {
        if (reporting_ && lastFa_ && now - *lastFa_ < 1900ms) {
          // Sooner than the heartbeat: dorvane polls. Only a report missing explains that.
          if (!lostAt_ || now - *lostAt_ > 3s) fail("fell back to polling with no report lost");
          reporting_ = false;
          fellBackAt_ = now;
          ++counts_.fallbacks;
        }
        lastFa_ = now;
        send("FA" + field(vfoA_) + ";");
        delivered(vfoA_);
      } else {
        send("FB" + field(vfoB_) + ";");
      }
    } else if (command.size() == 14 && command.substr(0, 2) == "FB") {
      const std::uint64_t hz = std::stoull(command.substr(2, 11));
      ++counts_.setCommands;
      if (deliveredSet_.count(hz - kOffset) == 0) {
        fail(command + " follows no VFO A value the radio delivered");
      }
      if (hz != vfoB_) {
        vfoB_ = hz;
        // The new family reports the change of VFO B too.
        report(now, "FB" + field(vfoB_) + ";", false);
      }
    } else {
      fail("dorvane sent \"" + command + "\"");
    }
  }

  double seconds_;
  std::mt19937_64 random_;
  PtyPair line_;
  Process dorvane_;
  OutputDrain drain_;
  std::string partial_;
  std::uint64_t commands_ = 0;
  std::uint64_t vfoA_ = 14'195'000;
  std::uint64_t vfoB_ = 14'200'000;
  bool aiOn_ = false;
  bool reporting_ = false;
  bool sawRestore_ = false;
  Clock::time_point startedAt_, trackedAt_, reportingSince_, fellBackAt_, quietSince_;
  std::uint64_t queriesInQuiet_ = 0;
  std::optional<Clock::time_point> lastIf_, lastFa_, lostAt_;
  std::deque<std::uint64_t> deliveredA_;
  std::multiset<std::uint64_t> deliveredSet_;
  Counts counts_;
};

}  // namespace
}  // namespace soak

int main(int argc, char** argv) {
  std::string dorvane = DORVANE_DEFAULT_BIN;
  std::string log;
  double seconds = 180;
  std::uint64_t seed = std::random_device{}();
  if (const char* s = std::getenv("SOAK_SECONDS"); s != nullptr && *s != '\0')
    seconds = std::atof(s);
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--dorvane") {
      dorvane = argv[i + 1];
    } else if (option == "--seconds") {
      seconds = std::atof(argv[i + 1]);
    } else if (option == "--log") {
      log = argv[i + 1];
    } else if (option == "--seed") {
      seed = std::stoull(argv[i + 1]);
    } else {
      std::fprintf(
          stderr,
          "usage: dorvane_push_soak [--dorvane PATH] [--seconds S] [--seed N] [--log FILE]\n");
      return 2;
    }
  }
  std::printf("push soak: %.0f s, seed %llu, dorvane %s\n", seconds,
              static_cast<unsigned long long>(seed), dorvane.c_str());
  std::fflush(stdout);
  try {
    std::vector<std::string> arguments = {dorvane, "--no-config", "--push"};
    if (!log.empty()) arguments.insert(arguments.end(), {"--log", log});
    soak::PushSoak soak(std::move(arguments), seconds, seed);
    return soak.run();
  } catch (const std::exception& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "push soak: FAILED: %s\n", error.what());
    return 1;
  }
}
