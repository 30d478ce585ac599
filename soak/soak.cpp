// SPDX-License-Identifier: GPL-3.0-or-later
// dorvane_soak: the real dorvane on a pty against a radio played here without pacing, tracking
// switched on and off with different offsets, VFO A's knob turned at random with jumps across
// 1 MHz, 10 MHz, 100 MHz and the edges of the eleven-digit field. The radio loses a reply now and
// then, refuses a query with "?;", puts noise bytes ahead of a reply, sends a malformed FA reply,
// sends a reply twice or one nobody asked for, and falls silent for a second or two. Every
// character dorvane sends is checked (LineChecker), and no query goes while two answers to its
// kind are on their way; its memory is read after 1,000 replies and at the end. With --pace HZ
// (above 0) dorvane's pace timer may send before it has decoded the replies on the line, so the
// commands are held against what a paced loop must keep instead (PacedChecker). Exits 1 at the
// first difference, with the reason.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "line_checker.h"
#include "paced_checker.h"
#include "support/process.h"
#include "support/process_usage.h"
#include "support/pty_pair.h"
#include "support/replies.h"
#include "support/retune_rule.h"

namespace soak {

namespace {

using namespace std::chrono_literals;
using namespace dorvane::testing;
using Clock = std::chrono::steady_clock;

constexpr auto kTop = static_cast<std::int64_t>(kFieldTop);  // the eleven digits' largest
constexpr std::uint64_t kHundredMHz = 100'000'000;
constexpr std::uint64_t kEarlyReplies = 1'000;
constexpr long kFlatKiB = 1024;
constexpr auto kSilenceLimit = 10s;              // dorvane answers within microseconds
constexpr std::uint64_t kSwitchLimit = 100'000;  // replies a key may take to act

struct Options {
  std::string dorvane = DORVANE_DEFAULT_BIN;
  std::uint64_t replies = 1'000'000;
  std::uint64_t seed = std::random_device{}();
  std::optional<unsigned> pace;  // passed to dorvane as --pace when given
};

constexpr const char* kUsage =
    "usage: dorvane_soak [--dorvane PATH] [--replies N] [--seed S] [--pace HZ]\n"
    "  --pace HZ  run dorvane with --pace HZ; above 0 the commands are held against what a\n"
    "             paced loop must keep (their forms, VFO B commands only for FA replies\n"
    "             written, answers in flight, the pace's rates) instead of an exact order\n"
    "  SOAK_REPLIES and SOAK_PACE in the environment stand for --replies and --pace";

unsigned paceOf(const std::string& value) {
  if (value.empty() || value.size() > 4 ||
      value.find_first_not_of("0123456789") != std::string::npos) {
    throw std::runtime_error("\"" + value + "\" is not a pace (a whole number of cycles a second)");
  }
  return static_cast<unsigned>(std::stoul(value));
}

Options parseOptions(int argc, char** argv) {
  Options options;
  if (const char* replies = std::getenv("SOAK_REPLIES"); replies != nullptr && *replies != '\0') {
    options.replies = std::stoull(replies);
  }
  if (const char* pace = std::getenv("SOAK_PACE"); pace != nullptr && *pace != '\0') {
    options.pace = paceOf(pace);
  }
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--dorvane") {
      options.dorvane = value();
    } else if (arg == "--replies") {
      options.replies = std::stoull(value());
    } else if (arg == "--seed") {
      options.seed = std::stoull(value());
    } else if (arg == "--pace") {
      options.pace = paceOf(value());
    } else {
      throw std::runtime_error(kUsage);
    }
  }
  if (options.replies < 2 * kEarlyReplies) throw std::runtime_error("at least 2000 replies");
  return options;
}

// The two VFOs and the operator's hand on the knobs.
class Radio {
 public:
  explicit Radio(std::uint64_t seed) : random_(seed) {}

  std::uint64_t vfoA = 0;
  std::uint64_t vfoB = 0;

  std::uint64_t uniform(std::uint64_t low, std::uint64_t high) {
    return std::uniform_int_distribution<std::uint64_t>(low, high)(random_);
  }
  std::int64_t signedUniform(std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(random_);
  }

  // VFO A and B before tracking goes on for the `phase`th time: first a few chosen offsets
  // (single-precision rounding among them, a tie included), then random ones. VFO B stays 10 Hz
  // inside the field so the first target, VFO B give or take the rounding, can be set.
  void choosePhase(std::uint64_t phase) {
    struct Pair {
      std::uint64_t a, b;
    };
    static const Pair chosen[] = {
        {14'195'000, 14'190'000},    // +5,000
        {7'040'000, 7'045'000},      // -5,000
        {28'000'001, 8'000'000},     // +20,000,001, held as 20,000,000
        {3'500'000, 33'500'003},     // -30,000,003, a tie, held as -30,000,004
        {21'200'000, 21'200'000},    // 0
        {99'999'990, 12},            // +99,999,978, held as 99,999,976
        {1'234'567, 88'888'888},     // -87,654,321, held as -87,654,320
        {14'074'000, 140'735'000},   // VFO B on 2 m, VFO A in HF
        {145'000'000, 144'200'000},  // both on 2 m
        {50'000'010, 50'000'000},    // 10, though single precision cannot hold VFO A
        {99'999'999'999, 20'000},    // +99,999,979,999, held as 99,999,981,568
    };
    if (phase < std::size(chosen)) {
      vfoA = chosen[phase].a;
      vfoB = chosen[phase].b;
      return;
    }
    // Mostly where radios are (up to 500 MHz), sometimes anywhere in the field; VFO B far enough
    // inside that the first target, VFO B give or take the rounding, can be set.
    const bool anywhere = uniform(0, 3) == 0;
    const std::uint64_t high = anywhere ? kFieldTop : 500'000'000;
    vfoB = uniform(10'000, high - 10'000);
    vfoA = uniform(0, high);
  }

  // VFO A at a random place whose target can be set, for switching tracking off.
  void settleForOffset(float offset) {
    const auto held = static_cast<std::int64_t>(offset);
    const std::int64_t low = std::max<std::int64_t>(0, held);
    const std::int64_t high = std::min<std::int64_t>(kTop, kTop + held);
    vfoA = static_cast<std::uint64_t>(signedUniform(low, high));
  }

  // Before an FA reply while tracking is on: mostly nothing or a turn of a few steps, sometimes
  // a jump to where the target is near an edge; after a jump that left the field, back into it
  // before long. Returns the kind of jump, or -1.
  int turnKnob(float offset) {
    const std::uint64_t roll = uniform(0, 999);
    if (roll < 100 && !retuneCommand(vfoA, offset)) {  // back to where VFO B can follow
      settleForOffset(offset);
      return -1;
    }
    if (roll < 450) return -1;
    if (roll < 850) {
      static const std::int64_t steps[] = {1, 10, 10, 10, 100, 1000, 10000};
      const std::int64_t step = steps[uniform(0, std::size(steps) - 1)] * signedUniform(-20, 20);
      moveA(step);
      return -1;
    }
    if (roll < 870) {  // VFO B's knob: the held offset must not change with it
      vfoB = uniform(0, 500'000'000);
      return -1;
    }
    const auto held = static_cast<std::int64_t>(offset);
    const int kind = static_cast<int>(uniform(0, 10));
    std::int64_t a = -1;
    switch (kind) {
      case 0:
        a = 1'000'000 + signedUniform(-2000, 2000);
        break;
      case 1:
        a = 10'000'000 + signedUniform(-2000, 2000);
        break;
      case 2:  // target near 0
        a = held + signedUniform(-3, 3);
        break;
      case 3:  // target near 99,999,999,999
        a = kTop + held + signedUniform(-3, 3);
        break;
      case 4:
        a = signedUniform(0, 5);
        break;
      case 5:
        a = kTop - signedUniform(0, 5);
        break;
      case 6:
        a = signedUniform(0, kTop);
        break;
      case 7:  // 100 MHz to 1 GHz
        a = signedUniform(100'000'000, 999'999'999);
        break;
      case 8:  // across 100 MHz
        a = 100'000'000 + signedUniform(-2000, 2000);
        break;
      case 9:  // 2 m
        a = 144'000'000 + signedUniform(0, 2'000'000);
        break;
      default:
        a = 14'000'000 + signedUniform(0, 350'000);
        break;
    }
    if (a < 0 || a > kTop) a = signedUniform(0, kTop);
    vfoA = static_cast<std::uint64_t>(a);
    return kind;
  }

 private:
  void moveA(std::int64_t step) {
    const auto moved = static_cast<std::int64_t>(vfoA) + step;
    if (moved >= 0 && moved <= kTop) {
      vfoA = static_cast<std::uint64_t>(moved);
    }
  }

  std::mt19937_64 random_;
};

std::string kib(long value) {
  return std::to_string(value) + " KiB";
}

// What the run saw of the targets while tracking was on.
struct TargetCounts {
  std::uint64_t below = 0, nearZero = 0, nearTop = 0, above = 0, highDigits = 0;
  void count(std::uint64_t vfoAHz, float offset) {
    const std::int64_t target =
        static_cast<std::int64_t>(vfoAHz) - static_cast<std::int64_t>(offset);
    if (target < 0) ++below;
    if (target >= 0 && target < 1000) ++nearZero;
    if (target <= kTop && target > kTop - 1000) ++nearTop;
    if (target > kTop) ++above;
    if (vfoAHz >= kHundredMHz) ++highDigits;
  }
};

enum class Stage { settling, switchingOn, running, switchingOff };

// Per 100,000 queries: the radio falls silent, loses the reply, refuses the query, sends noise
// ahead of the reply, or (while tracking runs) a malformed FA reply. Each below the next.
constexpr std::uint64_t kSilenceChance = 1;
constexpr std::uint64_t kLossChance = 200;
constexpr std::uint64_t kRefusalChance = 400;
constexpr std::uint64_t kNoiseChance = 1'400;
constexpr std::uint64_t kMalformedChance = 1'900;
// Per 100,000 replies, apart: the reply sent twice, or a reply sent unasked behind it.
constexpr std::uint64_t kTwiceChance = 300;
constexpr std::uint64_t kUnaskedChance = 600;

struct FaultCounts {
  std::uint64_t silences = 0, dropped = 0, lost = 0, refused = 0, noisy = 0, malformed = 0;
  std::uint64_t twice = 0, unasked = 0;
};

// The queries the recovery rules may send again for the radio's faults: one for each reply lost,
// refused or unanswered, one each for a reply sent unasked or twice, and a round of three for
// each second of silence.
std::uint64_t sentAgainAllowed(const FaultCounts& faults) {
  return faults.lost + faults.refused + faults.dropped + faults.unasked + faults.twice +
         3 * 2 * faults.silences;
}

// The paced checker's own work: it learns of each batch read, and holds the rates.
template <class Checker>
constexpr bool kPaced = std::is_same_v<Checker, PacedChecker>;

template <class Checker>
int run(const Options& options, Checker& checker) {
  checkRetuneRule();
  const std::string pace = options.pace ? ", --pace " + std::to_string(*options.pace) : "";
  std::printf("soak: %llu replies, seed %llu, dorvane %s%s\n",
              static_cast<unsigned long long>(options.replies),
              static_cast<unsigned long long>(options.seed), options.dorvane.c_str(), pace.c_str());
  std::fflush(stdout);

  PtyPair line;
  std::vector<std::string> arguments = {options.dorvane, "--no-config"};
  if (options.pace) {
    arguments.push_back("--pace");
    arguments.push_back(std::to_string(*options.pace));
  }
  Process dorvane(arguments, {{"DORVANE_COM1", line.slavePath()}, {"DORVANE_COM2", "/nonexistent"}},
                  ErrorOutput::discarded, Input::terminal);
  OutputDrain drain(dorvane);
  Radio radio(options.seed);
  TargetCounts targets;

  const std::uint64_t phaseLength = std::max<std::uint64_t>(10'000, options.replies / 10);
  std::uint64_t phase = 0, phaseEnd = 0, switchStarted = 0;
  std::uint64_t firstFa = 0, firstFb = 0;  // the first replies built from the phase's values
  std::uint64_t sent = 0, phasesRun = 0, jumps = 0;
  Stage stage = Stage::settling;
  radio.choosePhase(phase);

  FaultCounts faults;
  std::uint64_t silentRounds = 0, roundsBefore = 0;

  Memory early, late;
  bool earlyTaken = false;
  std::string partial;
  const auto started = Clock::now();
  auto lastHeard = started;
  std::uint64_t nextProgress = 100'000;

  while (!(sent >= options.replies && checker.allAccounted())) {
    pollfd fd{line.master(), POLLIN, 0};
    const int ready = poll(&fd, 1, 200);
    std::vector<std::string> commands;
    if (ready > 0) {
      char buf[4096];
      const ssize_t n = read(line.master(), buf, sizeof buf);
      if (n < 0 && errno != EAGAIN && errno != EINTR) {
        throw std::runtime_error(std::string("reading the pty: ") + std::strerror(errno));
      }
      for (ssize_t i = 0; i < n; ++i) {
        partial += buf[i];
        if (buf[i] == ';') {
          commands.push_back(std::move(partial));
          partial.clear();
        } else if (partial.size() > 16) {
          throw std::runtime_error("dorvane sent \"" + partial + "\", longer than any command");
        }
      }
      if (n > 0) lastHeard = Clock::now();
    }
    if (Clock::now() - lastHeard > kSilenceLimit) {
      throw std::runtime_error(std::string("dorvane sent nothing for 10 s after ") +
                               std::to_string(checker.repliesAccounted()) +
                               " replies accounted for (" + std::to_string(sent) + " sent, \"" +
                               partial + "\" unfinished); dorvane " +
                               (dorvane.running() ? "is still running" : "has ended"));
    }

    std::string replies;
    for (const std::string& command : commands) {
      const LineChecker::Taken taken = checker.take(command);
      if (taken.setVfoB) radio.vfoB = *taken.setVfoB;
      if (taken.query == 0 || sent >= options.replies) continue;
      // The faults of a real radio and line, each now and then.
      if (silentRounds > 0 && checker.silenceRounds() >= roundsBefore + silentRounds) {
        silentRounds = 0;  // on again, for the queries sent again after the last silent second
      }
      if (silentRounds > 0) {  // switched off: the query goes nowhere
        ++faults.dropped;
        continue;
      }
      const std::uint64_t roll = radio.uniform(0, 99'999);
      if (roll < kSilenceChance && sent > kEarlyReplies) {
        // Off for one round of queries sent again after a second, or for two.
        silentRounds = radio.uniform(1, 2);
        roundsBefore = checker.silenceRounds();
        ++faults.silences;
        ++faults.dropped;
        continue;
      }
      if (roll < kLossChance) {
        ++faults.lost;
        continue;
      }
      if (roll < kRefusalChance) {
        replies += "?;";
        checker.heardNothing();
        ++faults.refused;
        continue;
      }
      std::string noise;
      if (roll < kNoiseChance) {
        static const char* const kNoise[] = {"\r\n", "\n", "\x11", "\xff", "\x1b[", "x"};
        noise = kNoise[radio.uniform(0, std::size(kNoise) - 1)];
        if (roll % 7 == 0) noise += std::string(1, '\0');
        ++faults.noisy;
      }
      ++sent;
      std::string reply;
      bool wellFormed = true;
      switch (taken.query) {
        case 'I':
          reply = infoReply(radio.vfoA);
          break;
        case 'A':
          if (stage == Stage::running) {
            if (roll >= kNoiseChance && roll < kMalformedChance) {
              // Malformed: shown and counted as an answer, but it retunes nothing.
              static const char* const kMalformed[] = {"FA12;", "FA0001419500;", "FA0001419500x;"};
              reply = kMalformed[radio.uniform(0, std::size(kMalformed) - 1)];
              wellFormed = false;
              ++faults.malformed;
              break;
            }
            if (radio.turnKnob(checker.offset()) >= 0) ++jumps;
            targets.count(radio.vfoA, checker.offset());
          }
          reply = vfoReply('A', radio.vfoA);
          if (firstFa == 0) firstFa = sent;
          break;
        default:
          reply = vfoReply('B', radio.vfoB);
          if (firstFb == 0) firstFb = sent;
          break;
      }
      replies += noise + reply;
      checker.replied(taken.query, radio.vfoA, wellFormed, noise + reply);
      // A radio, or a bridge, that answers twice now and then, or sends a reply nobody asked for.
      const std::uint64_t extra = radio.uniform(0, 99'999);
      if (extra < kTwiceChance) {
        replies += reply;
        checker.replied(taken.query, radio.vfoA, wellFormed, reply, false);
        ++faults.twice;
      } else if (extra < kUnaskedChance && stage != Stage::switchingOn &&
                 stage != Stage::switchingOff) {
        const char kind = "IAB"[radio.uniform(0, 2)];
        const std::string unasked = kind == 'I'   ? infoReply(radio.vfoA)
                                    : kind == 'A' ? vfoReply('A', radio.vfoA)
                                                  : vfoReply('B', radio.vfoB);
        replies += unasked;
        checker.replied(kind, radio.vfoA, true, unasked, false);
        ++faults.unasked;
      }
    }
    if (!replies.empty()) {
      line.writeMaster(replies);
      checker.wrote(Clock::now());
    }
    if constexpr (kPaced<Checker>) {
      if (!commands.empty()) checker.readDone();
    }

    const std::uint64_t accounted = checker.repliesAccounted();
    if (!earlyTaken && accounted >= kEarlyReplies) {
      early = memoryOf(dorvane.pid());
      earlyTaken = true;
    }
    switch (stage) {
      case Stage::settling:
        // dorvane has taken in an FA and an FB reply of the new values: the offset it captures
        // from now on is theirs, as nothing moves until it is captured.
        if (firstFa != 0 && firstFb != 0 && accounted >= std::max(firstFa, firstFb)) {
          dorvane.write(" ");
          checker.expectTrackingOn(capturedOffset(radio.vfoA, radio.vfoB));
          stage = Stage::switchingOn;
          switchStarted = accounted;
        }
        break;
      case Stage::switchingOn:
        if (checker.tracking() == Tracking::on) {
          stage = Stage::running;
          phaseEnd = accounted + phaseLength;
          ++phasesRun;
        }
        break;
      case Stage::running:
        if (accounted >= phaseEnd && sent + phaseLength / 2 < options.replies) {
          radio.settleForOffset(checker.offset());
          dorvane.write(" ");
          checker.expectTrackingOff();
          stage = Stage::switchingOff;
          switchStarted = accounted;
        }
        break;
      case Stage::switchingOff:
        if (checker.tracking() == Tracking::off) {
          radio.choosePhase(++phase);
          firstFa = firstFb = 0;
          stage = Stage::settling;
        }
        break;
    }
    if ((stage == Stage::switchingOn || stage == Stage::switchingOff) &&
        accounted > switchStarted + kSwitchLimit) {
      throw std::runtime_error("a blank on dorvane's standard input did not switch tracking " +
                               std::string(stage == Stage::switchingOn ? "on" : "off") +
                               " within " + std::to_string(kSwitchLimit) + " replies");
    }
    if (accounted >= nextProgress) {
      if constexpr (kPaced<Checker>) checker.checkRates(sentAgainAllowed(faults));
      std::printf("soak: %llu replies, %llu set commands checked\n",
                  static_cast<unsigned long long>(accounted),
                  static_cast<unsigned long long>(checker.setCommandsChecked()));
      std::fflush(stdout);
      nextProgress += 100'000;
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  late = memoryOf(dorvane.pid());

  // Every reply is accounted for; the last queries wait unanswered and nothing more may come.
  // Under a pace, what dorvane still sends for the last replies is checked but not answered.
  const auto quietUntil = Clock::now() + 500ms;
  while (Clock::now() < quietUntil) {
    pollfd fd{line.master(), POLLIN, 0};
    if (poll(&fd, 1, 50) > 0) {
      char buf[256];
      const ssize_t n = read(line.master(), buf, sizeof buf);
      if (n > 0) partial.append(buf, static_cast<std::size_t>(n));
    }
    if constexpr (kPaced<Checker>) {
      for (std::size_t end = partial.find(';'); end != std::string::npos; end = partial.find(';')) {
        checker.take(partial.substr(0, end + 1));
        partial.erase(0, end + 1);
      }
      checker.readDone();
    }
  }
  if (!partial.empty()) {
    throw std::runtime_error("dorvane sent \"" + partial + "\" after its last query");
  }
  if constexpr (kPaced<Checker>) {
    checker.checkRates(sentAgainAllowed(faults));
    std::printf("soak: %s, within --pace %u with %llu sent again allowed\n",
                checker.rates().c_str(), *options.pace,
                static_cast<unsigned long long>(sentAgainAllowed(faults)));
  }
  if (!dorvane.running()) throw std::runtime_error("dorvane ended during the run");
  if (phasesRun == 0) throw std::runtime_error("tracking never went on");

  const unsigned long long accounted = checker.repliesAccounted();
  std::printf("soak: %llu replies in %.1f s (%.0f replies/s), tracking switched on %llu times\n",
              accounted, seconds, static_cast<double>(accounted) / seconds,
              static_cast<unsigned long long>(phasesRun));
  std::printf(
      "soak: %llu commands checked, %llu of them FB set commands; %llu FA replies with "
      "tracking on and no command owed; %llu characters checked\n",
      static_cast<unsigned long long>(checker.commandsChecked()),
      static_cast<unsigned long long>(checker.setCommandsChecked()),
      static_cast<unsigned long long>(checker.noCommandChecked()),
      static_cast<unsigned long long>(checker.charactersChecked()));
  std::printf(
      "soak: radio silent %llu times (%llu queries unanswered, %llu rounds sent again after a "
      "second); replies lost %llu, refused with ?; %llu, with noise ahead %llu, FA malformed "
      "%llu; queries sent again %llu\n",
      static_cast<unsigned long long>(faults.silences),
      static_cast<unsigned long long>(faults.dropped),
      static_cast<unsigned long long>(checker.silenceRounds()),
      static_cast<unsigned long long>(faults.lost), static_cast<unsigned long long>(faults.refused),
      static_cast<unsigned long long>(faults.noisy),
      static_cast<unsigned long long>(faults.malformed),
      static_cast<unsigned long long>(checker.queriesSentAgain()));
  std::printf("soak: replies sent twice %llu, sent unasked %llu; not taken by dorvane %llu\n",
              static_cast<unsigned long long>(faults.twice),
              static_cast<unsigned long long>(faults.unasked),
              static_cast<unsigned long long>(checker.repliesNotTaken()));
  std::printf(
      "soak: knob jumps %llu; targets below 0: %llu, 0 to 999: %llu, 99,999,999,000 to "
      "99,999,999,999: %llu, above: %llu; VFO A at 100 MHz or more: %llu\n",
      static_cast<unsigned long long>(jumps), static_cast<unsigned long long>(targets.below),
      static_cast<unsigned long long>(targets.nearZero),
      static_cast<unsigned long long>(targets.nearTop),
      static_cast<unsigned long long>(targets.above),
      static_cast<unsigned long long>(targets.highDigits));
  std::printf("soak: memory after %llu replies VmRSS %s VmHWM %s; at the end VmRSS %s VmHWM %s\n",
              static_cast<unsigned long long>(kEarlyReplies), kib(early.residentKiB).c_str(),
              kib(early.peakKiB).c_str(), kib(late.residentKiB).c_str(), kib(late.peakKiB).c_str());
  if (late.peakKiB - early.peakKiB > kFlatKiB || late.residentKiB - early.residentKiB > kFlatKiB) {
    throw std::runtime_error("memory grew by more than 1 MiB");
  }
  std::printf("soak: passed\n");
  return 0;
}

}  // namespace

}  // namespace soak

int main(int argc, char** argv) {
  try {
    const soak::Options options = soak::parseOptions(argc, argv);
    if (options.pace.value_or(0) > 0) {
      soak::PacedChecker checker(*options.pace);
      return soak::run(options, checker);
    }
    soak::LineChecker checker;
    return soak::run(options, checker);
  } catch (const std::exception& error) {
    std::fflush(stdout);
    std::fprintf(stderr, "soak: FAILED: %s\n", error.what());
    return 1;
  }
}
