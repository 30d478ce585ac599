// SPDX-License-Identifier: GPL-3.0-or-later
// dorvane_line_bench: dorvane measured at the serial line's limit, one line per figure: the
// figure, the limit or peer it is held against, and the ratio; then one row per line speed.
// Runs the real dorvane on a pty, either against a radio played here without pacing (beside a
// bare program that shows the host's own floor) or against dorvane-radio at each speed from
// 4800 to 115200 bit/s, and Hamlib's rigctl as the peer when it is installed.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback.h"
#include "support/process.h"
#include "support/process_usage.h"
#include "support/pty_pair.h"
#include "support/replies.h"
#include "support/retune_rule.h"
#include "support/test_files.h"

namespace bench {

namespace {

using namespace std::chrono_literals;
using namespace dorvane::testing;
using Clock = std::chrono::steady_clock;

// Characters of one IF, FA, FB cycle each way.
constexpr int kInfoReply = 38, kVfoReply = 14, kQuery = 3, kSetCommand = 14;
constexpr int kRepliesPerCycle = kInfoReply + 2 * kVfoReply;     // radio to dorvane
constexpr int kCommandsPerCycle = 3 * kQuery + kSetCommand;      // dorvane to radio
constexpr std::uint64_t kVfoA = 14'195'000, kVfoB = 14'198'000;  // offset A - B = -3000
constexpr unsigned kSpeeds[] = {4800, 9600, 19200, 38400, 57600, 115200};
// A reply's processing time stays hidden behind the replies already on their way while the
// query that follows a reply, 3 characters, and the delay take no longer than the 28 characters
// of the two replies after it (the IF reply's is the tightest): up to 25 character times.
constexpr int kHiddenDelayChars = 2 * kVfoReply - kQuery;

// One line speed: 8N2, so 11 bits a character.
struct Line {
  unsigned baud;
  double charTime() const { return 11.0 / baud; }
  double cycle() const { return kRepliesPerCycle * charTime(); }  // the busier direction
};

struct Options {
  std::string dorvane;
  std::string radio;
  std::string floor;             // the bare pty program, beside this one unless given
  bool quick = false;            // fewer samples, for a one-minute look
  std::string only;              // run one group: reaction, silent, line, memory, rigctld
  std::vector<unsigned> speeds;  // the line speeds of the line group
  unsigned delayMs = 0;          // dorvane-radio's processing time for each command
  // The processing times each row of the line group is measured at, in ms.
  std::vector<unsigned> delays = {0, 20};
};

// How one row's loop runs: the radio's processing time, and the pace given to dorvane (none:
// its default for the speed, unpaced at 4800 bit/s and below, 20 cycles a second above).
struct LoopSetup {
  unsigned delayMs = 0;
  std::optional<unsigned> pace;
};

constexpr unsigned kDefaultPaceAbove4800 = 20;

// The pace dorvane runs at: the one given, else its default for the speed.
unsigned paceOf(const LoopSetup& setup, unsigned baud) {
  return setup.pace.value_or(baud <= 4800 ? 0 : kDefaultPaceAbove4800);
}

int failures = 0;

double quantile(std::vector<double> samples, double q) {
  if (samples.empty()) return NAN;
  std::sort(samples.begin(), samples.end());
  const double at = q * static_cast<double>(samples.size() - 1);
  const auto low = static_cast<std::size_t>(std::floor(at));
  const auto high = std::min(low + 1, samples.size() - 1);
  return samples[low] + (samples[high] - samples[low]) * (at - static_cast<double>(low));
}

bool met(double ratio, double target, bool atMost) {
  return atMost ? ratio <= target : ratio >= target;
}

// One figure line. `atMost`: the ratio must not exceed `target`; otherwise it must reach it.
void figure(const std::string& name, const std::string& value, const std::string& against,
            double ratio, double target, bool atMost) {
  const bool ok = met(ratio, target, atMost);
  if (!ok) ++failures;
  std::printf("%-30s %-22s vs %-46s ratio %7.4f  (target %s %.2f) %s\n", name.c_str(),
              value.c_str(), against.c_str(), ratio, atMost ? "<=" : ">=", target,
              ok ? "ok" : "MISSED");
  std::fflush(stdout);
}

void note(const std::string& text) {
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
}

std::string format(const char* pattern, double value) {
  char buf[256];
  std::snprintf(buf, sizeof buf, pattern, value);
  return buf;
}

bool isQuery(const std::string& command) {
  return command == "IF;" || command == "FA;" || command == "FB;";
}

bool isSetCommand(const std::string& command) {
  return command.size() == kSetCommand && command.rfind("FB", 0) == 0;
}

// How many times the threads of `pid` have been put on a CPU so far (the third field of each
// thread's schedstat): the wake-ups, give or take the preemptions.
double timesRun(pid_t pid) {
  const std::string base = "/proc/" + std::to_string(pid) + "/task";
  double total = 0;
  if (DIR* dir = opendir(base.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream stat(base + "/" + entry->d_name + "/schedstat");
      unsigned long long ns = 0, waited = 0, runs = 0;
      if (stat >> ns >> waited >> runs) total += static_cast<double>(runs);
    }
    closedir(dir);
  }
  return total;
}

// dorvane on the given serial device at the given speed (0: its default), keys on a pipe, the
// screen into a pipe.
std::unique_ptr<Process> startDorvane(const Options& options, const std::string& device,
                                      unsigned baud = 0,
                                      std::optional<unsigned> pace = std::nullopt,
                                      bool push = false) {
  // --no-config: the operator's settings file plays no part in the figures.
  std::vector<std::string> argv{options.dorvane, "--no-config"};
  if (push) argv.push_back("--push");
  if (baud != 0) {
    argv.push_back("--speed");
    argv.push_back(std::to_string(baud));
  }
  if (pace) {
    argv.push_back("--pace");
    argv.push_back(std::to_string(*pace));
  }
  return std::make_unique<Process>(std::move(argv),
                                   std::vector<std::pair<std::string, std::string>>{
                                       {"DORVANE_COM1", device}, {"DORVANE_COM2", "/nonexistent"}},
                                   ErrorOutput::discarded, Input::terminal);
}

// Figures 1 and 5: the radio is played here, one reply at a time: a reply goes out only once
// dorvane has sent the query again, which it does at the top of its next turn, so each reply
// meets an idle dorvane blocked in its wait for the line.
class PlayedRadio {
 public:
  explicit PlayedRadio(const Options& options)
      : dorvane_(startDorvane(options, pty_.slavePath())) {}

  // Plays until `count` more FA replies have been answered; with `measure`, their reactions and
  // terminal bytes are kept.
  void play(int count, bool measure) {
    const int target = faReplies_ + count;
    const auto deadline = Clock::now() + 120s;
    // Ends only once dorvane has asked again, so no reply is left waiting between two calls.
    while (faReplies_ < target || awaiting_) {
      if (Clock::now() > deadline)
        throw std::runtime_error("reaction run: dorvane stopped answering");
      if (!awaiting_ && !queries_.empty()) sendReply();
      Clock::time_point at;
      for (const std::string& command : pty_.readCommands(5000, at)) {
        if (isSetCommand(command)) {
          tracking_ = true;
          if (awaiting_ && lastType_ == 'A' && measure) {
            reactions.push_back(std::chrono::duration<double>(at - replyDone_).count());
          }
          sawSet_ = true;
        } else if (isQuery(command)) {
          if (awaiting_) {
            awaiting_ = false;
            if (lastType_ == 'B') fbShown_ = true;
            // Everything drawn for the reply was written before the query went out.
            outputSinceReply_ += dorvane_->drainOutput();
            if (lastType_ == 'A' && tracking_ && sawSet_ && measure) {
              faBytes.push_back(static_cast<double>(outputSinceReply_));
            }
          }
          queries_.push_back(command[1] == 'F' ? 'I' : command[1]);
        }
      }
      if (!awaiting_) outputSinceReply_ += dorvane_->drainOutput();
      // Tracking takes both frequencies shown so far: the key goes once dorvane has asked again
      // after an FB reply (the FA reply comes before it in every cycle).
      if (!spaceSent_ && fbShown_) {
        dorvane_->write(" ");  // tracking on
        spaceSent_ = true;
      }
    }
  }

  // The bytes of a full repaint: the terminal has changed size, so everything is drawn again.
  std::size_t repaint() {
    dorvane_->drainOutput();
    kill(dorvane_->pid(), SIGWINCH);
    std::size_t bytes = 0;
    auto quietSince = Clock::now();
    auto until = Clock::now() + 3s;
    while (Clock::now() < until && (bytes == 0 || Clock::now() - quietSince < 300ms)) {
      const std::size_t got = dorvane_->drainOutput();
      if (got > 0) {
        bytes += got;
        quietSince = Clock::now();
      }
      std::this_thread::sleep_for(5ms);
    }
    return bytes;
  }

  pid_t pid() const { return dorvane_->pid(); }

  std::vector<double> reactions, faBytes;

 private:
  void sendReply() {
    lastType_ = queries_.front();
    queries_.pop_front();
    dorvane_->drainOutput();
    outputSinceReply_ = 0;
    std::string reply;
    if (lastType_ == 'I') reply = infoReply(kVfoA);
    if (lastType_ == 'A') {
      // Only the last digit changes from one FA reply to the next.
      reply = vfoReply('A', kVfoA + (faReplies_ % 2));
      ++faReplies_;
    }
    if (lastType_ == 'B') reply = vfoReply('B', kVfoB);
    sawSet_ = false;
    pty_.writeMaster(reply);
    replyDone_ = Clock::now();
    awaiting_ = true;
  }

  PtyPair pty_;
  std::unique_ptr<Process> dorvane_;
  std::deque<char> queries_;  // types of the queries waiting for an answer, oldest first
  bool awaiting_ = false;     // a reply is out and dorvane has not yet asked again
  char lastType_ = 0;
  Clock::time_point replyDone_{};
  int faReplies_ = 0;
  bool spaceSent_ = false, tracking_ = false, sawSet_ = false, fbShown_ = false;
  std::size_t outputSinceReply_ = 0;
};

// The host's floor: the bare program on a pty of its own, measured the same way.
class Floor {
 public:
  explicit Floor(const Options& options)
      : program_({options.floor, pty_.slavePath()}, {}, ErrorOutput::shared) {}

  void play(int count, bool measure) {
    const std::string reply = vfoReply('A', kVfoA);
    for (int i = 0; i < count; ++i) {
      pty_.writeMaster(reply);
      const Clock::time_point written = Clock::now();
      const auto deadline = written + 5s;
      bool answered = false;
      while (!answered) {
        if (Clock::now() > deadline) throw std::runtime_error("the floor program does not answer");
        Clock::time_point at;
        if (!pty_.readCommands(1000, at).empty()) {
          answered = true;
          if (measure) reactions.push_back(std::chrono::duration<double>(at - written).count());
        }
      }
    }
  }

  pid_t pid() const { return program_.pid(); }

  std::vector<double> reactions;

 private:
  PtyPair pty_;
  Process program_;
};

// Figures 1 and 5, dorvane and the floor in alternating blocks, so that both meet the same load.
void reactionAndOutput(const Options& options) {
  const int warmUp = 200;
  const int blocks = options.quick ? 2 : 10;
  const int perBlock = 500;
  PlayedRadio radio(options);
  Floor floor(options);
  radio.play(warmUp, false);
  floor.play(warmUp, false);
  double dorvaneCpu = 0, floorCpu = 0;
  for (int block = 0; block < blocks; ++block) {
    double before = cpuSeconds(radio.pid());
    radio.play(perBlock, true);
    dorvaneCpu += cpuSeconds(radio.pid()) - before;
    before = cpuSeconds(floor.pid());
    floor.play(perBlock, true);
    floorCpu += cpuSeconds(floor.pid()) - before;
  }
  const std::size_t repaint = radio.repaint();

  const double median = quantile(radio.reactions, 0.5), p99 = quantile(radio.reactions, 0.99);
  const double floorMedian = quantile(floor.reactions, 0.5);
  const double floorP99 = quantile(floor.reactions, 0.99);
  figure("reaction median", format("%.1f us", median * 1e6),
         format("floor %.1f us (bare read, 14-byte write)", floorMedian * 1e6),
         median / floorMedian, 1.25, true);
  figure("reaction p99", format("%.1f us", p99 * 1e6), format("floor p99 %.1f us", floorP99 * 1e6),
         p99 / floorP99, 2.0, true);
  note(format("  (%.0f FA replies and as many floor answers, no pacing, ",
              static_cast<double>(radio.reactions.size())) +
       format("in %.0f alternating blocks)", blocks * 2.0));
  // Three replies (IF, FA, FB) for each FA reply; the floor wakes once for each answer.
  const double answers = static_cast<double>(blocks) * perBlock;
  note(format("CPU a reply                    dorvane %.1f us", dorvaneCpu / (3 * answers) * 1e6) +
       format(", the floor %.1f us an answer (one wake-up, one read, one write)",
              floorCpu / answers * 1e6));
  // Against a full repaint of the screen: every one of its 80 x 25 cells written again, at
  // least a byte each. dorvane's own repaint (erase, then the cells that are not blank) is
  // shown beside it.
  const double perReply = quantile(radio.faBytes, 0.5);
  const double allCells = 80 * 25;
  figure("terminal bytes per FA reply", format("%.0f bytes", perReply),
         "full repaint, 2000 cells: 2000 bytes", perReply / allCells, 0.02, true);
  note(format("  (max %.0f bytes per FA reply; ", quantile(radio.faBytes, 1.0)) +
       format("dorvane's own repaint after SIGWINCH, erase and non-blank cells, is %.0f bytes",
              static_cast<double>(repaint)) +
       format(": ratio %.4f)", perReply / static_cast<double>(repaint)));
}

// Figure 4a: the radio never answers; dorvane must block, not poll.
void silentCpu(const Options& options) {
  PtyPair radio;
  auto dorvane = startDorvane(options, radio.slavePath());
  OutputDrain drain(*dorvane);
  // Start-up is over once the set-up command and the three queries have come.
  int seen = 0;
  auto until = Clock::now() + 10s;
  while (seen < 4 && Clock::now() < until) {
    Clock::time_point at;
    seen += static_cast<int>(radio.readCommands(200, at).size());
  }
  std::this_thread::sleep_for(300ms);
  const double before = cpuSeconds(dorvane->pid());
  std::this_thread::sleep_for(5s);
  const double used = cpuSeconds(dorvane->pid()) - before;
  figure("CPU, radio silent 5 s", format("%.3f ms", used * 1e3), "5 ms in all", used / 5e-3, 1.0,
         true);
}

// Figure 6: replies as fast as dorvane takes them, three queries in flight, tracking on.
void memory(const Options& options) {
  const long early = 1000;
  const long late = options.quick ? 50'000 : 1'000'000;
  PtyPair radio;
  auto dorvane = startDorvane(options, radio.slavePath());
  OutputDrain drain(*dorvane);
  long replies = 0, decoded = 0, vfoBQueries = 0;
  bool spaceSent = false;
  Memory atEarly, atLate;
  const auto started = Clock::now();
  // On a busy machine the run ends at its time limit, with the replies decoded by then.
  const auto limit = started + (options.quick ? 15s : 150s);
  while (decoded < late && (decoded < 10 * early || Clock::now() < limit)) {
    Clock::time_point at;
    std::string replyBytes;
    const std::vector<std::string> commands = radio.readCommands(5000, at);
    if (commands.empty()) throw std::runtime_error("memory run: dorvane stopped answering");
    for (const std::string& command : commands) {
      if (!isQuery(command)) continue;
      if (command == "FB;") ++vfoBQueries;
      if (replies >= 3) ++decoded;  // every query after the first three follows a decoded reply
      if (decoded == early) atEarly = memoryOf(dorvane->pid());
      const std::uint64_t hz = kVfoA + static_cast<std::uint64_t>(replies % 1000);
      replyBytes += command == "IF;"   ? infoReply(hz)
                    : command == "FA;" ? vfoReply('A', hz)
                                       : vfoReply('B', kVfoB);
      ++replies;
    }
    if (!replyBytes.empty()) radio.writeMaster(replyBytes);
    // The second "FB;" follows the first FB reply shown, and the FA reply before it.
    if (!spaceSent && vfoBQueries >= 2) {
      dorvane->write(" ");
      spaceSent = true;
    }
  }
  atLate = memoryOf(dorvane->pid());
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  const double grown = static_cast<double>(atLate.peakKiB - atEarly.peakKiB);
  figure("peak memory growth", format("%+.0f KiB", grown), "1 MiB", grown / 1024, 1.0, true);
  note(format("  (peak %.0f KiB after 1,000 replies, ", static_cast<double>(atEarly.peakKiB)) +
       format("%.0f KiB after ", static_cast<double>(atLate.peakKiB)) +
       format("%.0f replies", static_cast<double>(decoded)) +
       (decoded < late ? format(", the time limit before %.0f; ", static_cast<double>(late))
                       : std::string("; ")) +
       format("resident %.0f KiB; ", static_cast<double>(atLate.residentKiB)) +
       format("%.0f replies/s unpaced)", static_cast<double>(decoded) / seconds));
}

// dorvane-radio's log as it grows: "<seconds> <tag> <bytes>" lines.
class RadioLog {
 public:
  struct Entry {
    double at;
    std::string tag;
    std::string bytes;
  };
  explicit RadioLog(std::string path) : path_(std::move(path)) {}

  // Reads what has been added since the last call.
  void update() {
    std::ifstream file(path_);
    file.seekg(offset_);
    std::string chunk((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    offset_ += static_cast<std::streamoff>(chunk.size());
    partial_ += chunk;
    std::size_t end;
    while ((end = partial_.find('\n')) != std::string::npos) {
      std::string line = partial_.substr(0, end);
      partial_.erase(0, end + 1);
      const std::size_t a = line.find(' ');
      const std::size_t b = line.find(' ', a + 1);
      if (a == std::string::npos || b == std::string::npos) continue;
      entries.push_back(
          {std::stod(line.substr(0, a)), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
    }
  }
  // Waits up to `timeout` for an entry from `from` on with the tag and bytes; its time.
  std::optional<double> waitFor(std::size_t& from, const std::string& tag, const std::string& bytes,
                                std::chrono::milliseconds timeout) {
    auto until = Clock::now() + timeout;
    for (;;) {
      update();
      for (; from < entries.size(); ++from) {
        if (entries[from].tag == tag && entries[from].bytes == bytes) return entries[from].at;
      }
      if (Clock::now() > until) return std::nullopt;
      std::this_thread::sleep_for(500us);
    }
  }

  std::vector<Entry> entries;

 private:
  std::string path_;
  std::streamoff offset_ = 0;
  std::string partial_;
};

// dorvane-radio at the given speed, heard only at that speed, with its control input and log.
struct PacedRadio {
  PacedRadio(const Options& options, const std::string& logPath, const Line& line)
      : PacedRadio(options, logPath, line, options.delayMs) {}
  PacedRadio(const Options& options, const std::string& logPath, const Line& line, unsigned delayMs,
             const std::vector<std::string>& more = {})
      : child(withMore(
                  std::vector<std::string>{options.radio, "--baud", std::to_string(line.baud),
                                           "--strict-speed", "--id", "019", "--delay",
                                           std::to_string(delayMs), "--vfoa", std::to_string(kVfoA),
                                           "--vfob", std::to_string(kVfoB), "--log", logPath},
                  more),
              {}, ErrorOutput::discarded),
        log(logPath) {
    auto path = child.readLine(5000);
    if (!path) throw std::runtime_error("dorvane-radio did not start");
    device = *path;
  }
  static std::vector<std::string> withMore(std::vector<std::string> argv,
                                           const std::vector<std::string>& more) {
    argv.insert(argv.end(), more.begin(), more.end());
    return argv;
  }
  void control(const std::string& line) {
    child.write(line + "\n");
    if (!child.readLine(5000)) throw std::runtime_error("dorvane-radio stopped answering");
  }

  Process child;
  RadioLog log;
  std::string device;
};

// The set command dorvane owes for VFO A at `vfoA`, with the offset captured from the start.
std::string setCommandFor(std::uint64_t vfoA) {
  return retuneCommand(vfoA, capturedOffset(kVfoA, kVfoB)).value();
}

// The median time from one "FA;" the radio took in to the next within the last `seconds` of its
// log: the period of the loop that follows VFO A (at least a line cycle).
double vfoAPeriod(PacedRadio& radio, const Line& line, double seconds) {
  radio.log.update();
  const double since = nowSeconds() - seconds;
  std::vector<double> gaps;
  double last = NAN;
  for (const RadioLog::Entry& entry : radio.log.entries) {
    if (entry.tag != "rx" || entry.bytes != "FA;" || entry.at < since) continue;
    if (!std::isnan(last)) gaps.push_back(entry.at - last);
    last = entry.at;
  }
  return gaps.empty() ? line.cycle() : std::max(line.cycle(), quantile(gaps, 0.5));
}

// Turns the knob at random moments and measures each time until the radio has taken in the
// VFO B command for the new frequency; rounds of `turns` until `minSeconds` have passed.
// The pause before each turn is random over two periods of the loop that follows VFO A (its
// "FA;" to "FA;", measured beforehand: a line cycle for the unpaced loop, the FA period under
// the pace), but stratified: turn k of a round of n pauses at a random point of the k-th n-th of
// that span, in shuffled order. Every turn still meets the loop at a random moment, while the
// sample covers its period evenly, so the median reflects the program rather than where the
// draws happened to fall (plain uniform draws move it by about 2 % of the bound from run to
// run). A span shorter than the period would meet the loop only early in it, just after the set
// command that ended the turn before.
std::vector<double> followTurns(PacedRadio& radio, const Line& line, int turns, double minSeconds,
                                std::uint64_t& vfoA, std::mt19937_64& random,
                                std::optional<double> span = std::nullopt) {
  const double period = span ? *span / 2 : vfoAPeriod(radio, line, 1.0);
  std::uniform_real_distribution<double> within(0, 1);
  std::vector<double> samples;
  int missed = 0;
  const double started = nowSeconds();
  do {
    std::vector<double> pauses;
    for (int k = 0; k < turns; ++k) {
      pauses.push_back((k + within(random)) / turns * 2 * period);
    }
    std::shuffle(pauses.begin(), pauses.end(), random);
    for (const double pause : pauses) {
      std::this_thread::sleep_for(std::chrono::duration<double>(pause));
      vfoA += 10;
      radio.log.update();
      std::size_t from = radio.log.entries.size();
      const double turnedAt = nowSeconds();
      radio.control("knob +10");
      auto setAt = radio.log.waitFor(from, "rx", setCommandFor(vfoA), 5000ms);
      if (!setAt) {
        if (++missed > 3) throw std::runtime_error("VFO B does not follow");
        continue;
      }
      samples.push_back(*setAt - turnedAt);
    }
  } while (nowSeconds() - started < minSeconds);
  return samples;
}

struct Window {
  double start = 0, end = 0;
};

// Replies per second in the log within the window, from the first to the last one sent.
double replyRate(const RadioLog& log, Window window) {
  double first = NAN, last = NAN;
  long count = 0;
  for (const auto& entry : log.entries) {
    if (entry.tag != "tx" || entry.at < window.start || entry.at > window.end) continue;
    if (count == 0) first = entry.at;
    last = entry.at;
    ++count;
  }
  return count > 1 ? static_cast<double>(count - 1) / (last - first) : NAN;
}

// Queries ("IF;", "FA;", "FB;") the radio took in per second within the window: its load.
double queryRate(const RadioLog& log, Window window) {
  long count = 0;
  for (const auto& entry : log.entries) {
    if (entry.tag == "rx" && entry.at >= window.start && entry.at <= window.end &&
        isQuery(entry.bytes)) {
      ++count;
    }
  }
  return static_cast<double>(count) / (window.end - window.start);
}

// The figures of one line speed.
struct Row {
  unsigned baud = 0;
  unsigned delayMs = 0;
  unsigned pace = 0;
  bool paceGiven = false;
  double load = NAN, peerLoad = NAN;  // the radio's queries a second
  double idleLoad = NAN;              // dorvane's, before tracking is switched on
  double lineUse = NAN;
  double median = NAN, p99 = NAN, boundMedian = NAN, boundP99 = NAN;
  double peerMedian = NAN, peerP99 = NAN;
  double cpu = NAN, cpuTarget = NAN;
  double floorCpu = NAN, floorLineUse = NAN;  // the bare program keeping the queries going
  double peerTarget = NAN;
  double wakeUps = NAN;  // times dorvane's threads ran, per reply
  std::size_t turns = 0, peerTurns = 0;
};

// The CPU floor at line speed: `dorvane_pty_floor --cycle` keeps the three queries going on a
// fresh dorvane-radio at the speed, waking once a reply; its CPU over a few seconds, and its
// line use, which shows that it keeps the line as full as dorvane does.
void cpuFloor(const Options& options, const std::string& dir, const Line& line, Row& row) {
  PacedRadio radio(options, dir + "/floor-" + std::to_string(line.baud) + ".log", line);
  Process floor({options.floor, "--cycle", std::to_string(line.baud), radio.device}, {},
                ErrorOutput::shared);
  std::this_thread::sleep_for(1s);
  const double cpuBefore = cpuSeconds(floor.pid());
  Window window{nowSeconds(), 0};
  std::this_thread::sleep_for(options.quick ? 2s : 5s);
  window.end = nowSeconds();
  const double cpu = cpuSeconds(floor.pid()) - cpuBefore;
  radio.log.update();
  row.floorCpu = cpu / (window.end - window.start);
  row.floorLineUse = replyRate(radio.log, window) / (3 / line.cycle());
  note(format("  (CPU floor at %.0f: ", line.baud) +
       format("%.3f %% of a core, ", row.floorCpu * 100) +
       format("line use %.3f, for a bare program keeping the queries going)", row.floorLineUse));
}

// Hamlib's rigctl with its TS-2000 model and its own default timing, in a loop that reads VFO A
// and sets VFO B at the offset as fast as rigctl answers; the knob-turn samples.
std::vector<double> peerTurns(const Options& options, const std::string& rigctl,
                              const std::string& logPath, const Line& line, std::mt19937_64& random,
                              unsigned delayMs, double& load) {
  PacedRadio radio(options, logPath, line, delayMs);
  Process peer({rigctl, "-o", "-m", "2014", "-r", radio.device, "-s", std::to_string(line.baud)},
               {}, ErrorOutput::discarded);
  std::atomic<bool> stop{false};
  std::thread loop([&] {
    peer.write("f VFOA\n");
    while (!stop) {
      auto reply = peer.readLine(200);
      if (!reply) continue;
      const std::size_t at = reply->find("Frequency: ");
      if (at == std::string::npos) continue;
      const std::uint64_t vfoA = std::stoull(reply->substr(at + 11));
      peer.write("F VFOB " + std::to_string(vfoA - kVfoA + kVfoB) + "\nf VFOA\n");
    }
  });
  std::vector<double> samples;
  try {
    std::size_t from = 0;
    // rigctl leaves VFO B alone while it already stands at the offset: wait for its reads.
    if (!radio.log.waitFor(from, "rx", "FA;", 20000ms) ||
        !radio.log.waitFor(++from, "rx", "FA;", 20000ms)) {
      throw std::runtime_error("the rigctl loop does not read VFO A");
    }
    std::this_thread::sleep_for(1s);  // the loop's period, from its log, before the turns
    std::uint64_t vfoA = kVfoA;
    Window window{nowSeconds(), 0};
    samples = followTurns(radio, line, options.quick ? 12 : 100, 0, vfoA, random);
    window.end = nowSeconds();
    radio.log.update();
    load = queryRate(radio.log, window);
  } catch (...) {
    stop = true;
    loop.join();
    throw;
  }
  stop = true;
  loop.join();
  return samples;
}

// The bound of the loop in use, median and p99, for a processing time of `delay` seconds.
// Unpaced: a turn waits for the next FA reply built after it (one a cycle, so on average half a
// cycle), which the radio builds once "FA;" has come in, 17 characters after the previous FA
// reply ended (the set command goes ahead of it); that reply ends a cycle after the previous
// one, 49 characters later; then the 14-character set command crosses. The processing time is
// hidden behind the replies ahead up to kHiddenDelayChars character times; beyond that, u, it
// lengthens each of the cycle's three replies and the FA reply once more:
//   cycle = 66 c + 3 u, median = cycle / 2 + 63 c + u, p99 = 0.99 cycle + 63 c + u.
// Paced, tracking (VFO A first): an FA exchange (its query, the processing time d, its reply
// and the set command, one after the other) takes e = 31 c + d; the IF and FB exchanges, HZ a
// second each, keep the line busy for a share HZ x 58 c of the time, so FA goes out every
// P = max(1 / (5 HZ), e / (1 - HZ x 58 c)); a turn waits P / 2 on average for the next FA query,
// then e; at p99 an IF and FB exchange (58 characters and 2 d) may stand in the way as well:
//   median = P / 2 + e, p99 = 0.99 P + e + 58 c + 2 d.
// Where the line cannot carry the pace (IF and FB alone would fill it), the loop is the unpaced
// one, three queries always in flight: the paced loop's bound is the smaller of the two.
struct Bound {
  double median, p99;
  std::string formula;
};
Bound loopBound(const Line& line, unsigned pace, double delay) {
  const double c = line.charTime();
  if (pace == 0) {
    const double hidden = std::max(0.0, delay - kHiddenDelayChars * c);
    const double afterSample = (kRepliesPerCycle - (kSetCommand + kQuery)) + kSetCommand;
    const double cycle = kRepliesPerCycle * c + 3 * hidden;
    return {0.5 * cycle + afterSample * c + hidden, 0.99 * cycle + afterSample * c + hidden,
            "unpaced loop"};
  }
  const double exchange = (kQuery + kVfoReply + kSetCommand) * c + delay;
  const double others = std::min(0.9, pace * (2 * kQuery + kInfoReply + kVfoReply) * c);
  const double period = std::max(1.0 / (5.0 * pace), exchange / (1 - others));
  const Bound unpaced = loopBound(line, 0, delay);
  const Bound paced{
      0.5 * period + exchange,
      0.99 * period + exchange + (2 * kQuery + kInfoReply + kVfoReply) * c + 2 * delay,
      format("VFO A first, pace %.0f", pace)};
  if (unpaced.median < paced.median) {
    return {unpaced.median, std::min(unpaced.p99, paced.p99),
            format("pace %.0f, the line's: unpaced loop", pace)};
  }
  return paced;
}

// Line use, following, the radio's load and CPU in one run of dorvane against dorvane-radio at
// the line's speed and processing time, then the peer against a fresh dorvane-radio at the same.
Row lineFigures(const Options& options, const std::string& dir, const Line& line,
                const LoopSetup& setup) {
  Row row;
  row.baud = line.baud;
  row.delayMs = setup.delayMs;
  row.pace = paceOf(setup, line.baud);
  row.paceGiven = setup.pace.has_value();
  const bool paced = row.pace > 0;
  const std::string at =
      format("at %.0f", line.baud) +
      (setup.pace ? format(" --pace %.0f", static_cast<double>(*setup.pace)) : std::string()) +
      format(", %.0f ms", setup.delayMs);
  const std::string name = std::to_string(line.baud) + "-" + std::to_string(setup.delayMs) +
                           (setup.pace ? "-pace" + std::to_string(*setup.pace) : "");
  std::mt19937_64 random(std::random_device{}());
  std::vector<double> ours;
  {
    PacedRadio radio(options, dir + "/radio-" + name + ".log", line, setup.delayMs);
    auto dorvane = startDorvane(options, radio.device, line.baud, setup.pace);
    OutputDrain drain(*dorvane);
    std::size_t from = 0;
    // Tracking takes the offset from the replies shown so far: the space bar goes once dorvane
    // has asked for VFO B again, after it has shown the first FB reply.
    if (!radio.log.waitFor(from, "tx", vfoReply('B', kVfoB), 10000ms) ||
        !radio.log.waitFor(from, "rx", "FB;", 5000ms)) {
      throw std::runtime_error("dorvane does not poll the radio " + at);
    }
    // The radio's load while not tracking, before the space bar.
    {
      Window idle{nowSeconds(), 0};
      std::this_thread::sleep_for(options.quick ? 1s : 3s);
      idle.end = nowSeconds();
      radio.log.update();
      row.idleLoad = queryRate(radio.log, idle);
      if (paced && line.baud > 4800) {
        figure("radio load, not tracking " + at, format("%.1f queries/s", row.idleLoad),
               "65 queries/s (20 IF, 20 FA, 20 FB and resends)", row.idleLoad / 65, 1.0, true);
      } else {
        note(format(("radio load, not tracking " + at + ": %.1f queries/s").c_str(), row.idleLoad));
      }
    }
    dorvane->write(" ");
    from = 0;
    if (!radio.log.waitFor(from, "rx", setCommandFor(kVfoA), 5000ms)) {
      throw std::runtime_error("tracking does not start " + at);
    }
    std::this_thread::sleep_for(1s);
    const double cpuBefore = cpuSeconds(dorvane->pid());
    const double runsBefore = timesRun(dorvane->pid());
    Window window{nowSeconds(), 0};
    std::uint64_t vfoA = kVfoA;
    ours = followTurns(radio, line, options.quick ? 20 : 120, options.quick ? 2 : 10, vfoA, random);
    window.end = nowSeconds();
    const double cpu = cpuSeconds(dorvane->pid()) - cpuBefore;
    const double runs = timesRun(dorvane->pid()) - runsBefore;
    radio.log.update();

    const double allowed = 3 / line.cycle();
    const double rate = replyRate(radio.log, window);
    row.lineUse = rate / allowed;
    if (!paced && setup.delayMs == 0) {
      figure("line use " + at, format("%.3f replies/s", rate),
             format("line allows %.3f/s (66 chars a cycle)", allowed), row.lineUse, 0.99, false);
    } else {
      note(format(("line use " + at + ": %.3f").c_str(), row.lineUse) +
           format(" (%.1f replies/s; no target under a pace or a processing time)", rate));
    }
    row.load = queryRate(radio.log, window);
    if (paced && line.baud > 4800) {
      figure("radio load, tracking " + at, format("%.1f queries/s", row.load),
             "150 queries/s (100 FA, 20 IF, 20 FB and resends)", row.load / 150, 1.0, true);
    } else {
      note(format(("radio load, tracking " + at + ": %.1f queries/s").c_str(), row.load));
    }
    row.cpu = cpu / (window.end - window.start);
    row.cpuTarget = 0.01;
    figure("CPU " + at, format("%.3f %% of a core", row.cpu * 100),
           format("%.0f %% of a core", row.cpuTarget * 100) +
               format(" (over %.0f s)", window.end - window.start),
           row.cpu / row.cpuTarget, 1.0, true);
    row.wakeUps = runs / (rate * (window.end - window.start));
    note(format("  (%.1f wake-ups a reply, ", row.wakeUps) +
         format("%.1f us of CPU a wake-up)", cpu / runs * 1e6));
  }
  if (setup.delayMs == 0 && !setup.pace) cpuFloor(options, dir, line, row);

  const Bound bound = loopBound(line, row.pace, setup.delayMs * 1e-3);
  row.boundMedian = bound.median;
  row.boundP99 = bound.p99;
  row.median = quantile(ours, 0.5);
  row.p99 = quantile(ours, 0.99);
  row.turns = ours.size();
  figure("following median " + at, format("%.2f ms", row.median * 1e3),
         format("bound %.2f ms (", row.boundMedian * 1e3) + bound.formula + ")",
         row.median / row.boundMedian, 1.05, true);
  figure("following p99 " + at, format("%.2f ms", row.p99 * 1e3),
         format("bound %.2f ms (", row.boundP99 * 1e3) + bound.formula + ")",
         row.p99 / row.boundP99, 1.05, true);

  const std::string rigctl = findProgram("rigctl");
  if (rigctl.empty()) {
    note("following peer: skipped (rigctl not installed; Debian package libhamlib-utils)");
    return row;
  }
  const auto theirs = peerTurns(options, rigctl, dir + "/peer-" + name + ".log", line, random,
                                setup.delayMs, row.peerLoad);
  row.peerMedian = quantile(theirs, 0.5);
  row.peerP99 = quantile(theirs, 0.99);
  row.peerTurns = theirs.size();
  note(format(("radio load of the rigctl loop " + at + ": %.1f queries/s").c_str(), row.peerLoad));
  // With the pace in force (the default above 4800 bit/s, --pace 5 at 4800) the median is held
  // to the rigctl loop's and the p99 to a quarter of its; the unpaced loop at 4800 asks IF as
  // well, which the rigctl loop leaves out, and is not held to it.
  const bool inForce = paced;
  const std::string against = format("rigctl -m 2014 loop %.2f ms", row.peerMedian * 1e3) +
                              format(" (p99 %.2f ms)", row.peerP99 * 1e3);
  if (inForce) {
    row.peerTarget = 1.0;
    figure("following vs peer, median " + at, format("%.2f ms", row.median * 1e3), against,
           row.median / row.peerMedian, 1.0, true);
    figure("following vs peer, p99 " + at, format("%.2f ms", row.p99 * 1e3),
           format("rigctl -m 2014 loop p99 %.2f ms", row.peerP99 * 1e3), row.p99 / row.peerP99,
           0.25, true);
  } else {
    note("following vs peer " + at + ": " + format("%.2f ms", row.median * 1e3) + " vs " + against +
         format(", ratio %.3f (no target unpaced)", row.median / row.peerMedian));
  }
  return row;
}

// The rows once more, as one table.
void printTable(const std::vector<Row>& rows) {
  note("");
  note(
      "| bit/s | pace | delay | line use | following median, bound, ratio | p99, bound, ratio | "
      "rigctl median, p99 | radio load, dorvane / rigctl loop | radio load, not tracking | "
      "CPU, % of a core | wake-ups a reply |");
  note("|---|---|---|---|---|---|---|---|---|---|---|");
  for (const Row& r : rows) {
    char buf[640];
    std::snprintf(buf, sizeof buf,
                  "| %u | %s%u | %u ms | %.3f | %.2f ms, %.2f ms, %.3f | %.2f ms, %.2f ms, %.3f | "
                  "%.2f ms, %.2f ms | %.1f / %.1f q/s | %.1f q/s | %.2f | %.1f |",
                  r.baud, r.paceGiven ? "--pace " : "", r.pace, r.delayMs, r.lineUse,
                  r.median * 1e3, r.boundMedian * 1e3, r.median / r.boundMedian, r.p99 * 1e3,
                  r.boundP99 * 1e3, r.p99 / r.boundP99, r.peerMedian * 1e3, r.peerP99 * 1e3, r.load,
                  r.peerLoad, r.idleLoad, r.cpu * 100, r.wakeUps);
    note(buf);
  }
  note(format("  (%.0f", rows.empty() ? 0.0 : static_cast<double>(rows.front().turns)) +
       " knob turns at the first speed; pace 0 is the unpaced loop; the delay is the radio's " +
       "processing time for each command)");
}

// The figures of one --push row: dorvane following dorvane-radio --ai new (a TS-2000, which
// takes AI2) by its reports, at the line's speed and the radio's processing time.
struct PushRow {
  unsigned baud = 0;
  unsigned delayMs = 0;
  double idleLoad = NAN, idleCpu = NAN, cpu = NAN, pollingCpu = NAN;
  double median = NAN, p99 = NAN, bound = NAN;
  double peerMedian = NAN, peerP99 = NAN;
  std::size_t turns = 0;
};

// The push bound: the reported FA and the VFO B command, 28 characters, plus the radio's
// processing time.
double pushBound(const Line& line, unsigned delayMs) {
  return 2 * kVfoReply * line.charTime() + delayMs * 1e-3;
}

// Method 11: the knob is turned at random moments, uniform over 0.5 s (the push loop has no
// period of its own to meet: the heartbeat asks FA only every two seconds); the radio's load and
// dorvane's CPU while nothing changes are taken over 5 s before tracking goes on (the heartbeat
// alone); the rigctl loop's figures and the polling row's CPU, when given, from the same run.
PushRow pushFigures(const Options& options, const std::string& dir, const Line& line,
                    unsigned delayMs, const Row* polling) {
  PushRow row;
  row.baud = line.baud;
  row.delayMs = delayMs;
  const std::string at = format("at %.0f --push", line.baud) + format(", %.0f ms", delayMs);
  const std::string name = std::to_string(line.baud) + "-" + std::to_string(delayMs) + "-push";
  std::mt19937_64 random(std::random_device{}());
  std::vector<double> ours;
  {
    PacedRadio radio(options, dir + "/radio-" + name + ".log", line, delayMs, {"--ai", "new"});
    auto dorvane = startDorvane(options, radio.device, line.baud, std::nullopt, true);
    OutputDrain drain(*dorvane);
    std::size_t from = 0;
    if (!radio.log.waitFor(from, "rx", "AI2;", 10000ms) ||
        !radio.log.waitFor(from, "tx", vfoReply('B', kVfoB), 10000ms)) {
      throw std::runtime_error("dorvane does not switch auto-information on " + at);
    }
    std::this_thread::sleep_for(1s);
    {
      const double cpuBefore = cpuSeconds(dorvane->pid());
      Window idle{nowSeconds(), 0};
      std::this_thread::sleep_for(options.quick ? 2s : 5s);
      idle.end = nowSeconds();
      row.idleCpu = (cpuSeconds(dorvane->pid()) - cpuBefore) / (idle.end - idle.start);
      radio.log.update();
      row.idleLoad = queryRate(radio.log, idle);
      figure("radio load, knob still " + at, format("%.2f queries/s", row.idleLoad),
             "2.5 queries/s (the heartbeat)", row.idleLoad / 2.5, 1.0, true);
      figure("CPU, knob still " + at, format("%.4f %% of a core", row.idleCpu * 100),
             "0.05 % of a core", row.idleCpu / 0.0005, 1.0, true);
    }
    dorvane->write(" ");
    from = 0;
    if (!radio.log.waitFor(from, "rx", setCommandFor(kVfoA), 5000ms)) {
      throw std::runtime_error("tracking does not start " + at);
    }
    std::this_thread::sleep_for(500ms);
    const double cpuBefore = cpuSeconds(dorvane->pid());
    Window window{nowSeconds(), 0};
    std::uint64_t vfoA = kVfoA;
    ours = followTurns(radio, line, options.quick ? 20 : 120, options.quick ? 2 : 10, vfoA, random,
                       0.5);
    window.end = nowSeconds();
    row.cpu = (cpuSeconds(dorvane->pid()) - cpuBefore) / (window.end - window.start);
    if (polling != nullptr && !std::isnan(polling->cpu)) {
      row.pollingCpu = polling->cpu;
      figure("CPU, knob turning " + at, format("%.3f %% of a core", row.cpu * 100),
             format("the polling row's %.3f %%", polling->cpu * 100), row.cpu / polling->cpu, 1.0,
             true);
    } else {
      note(format(("CPU, knob turning " + at + ": %.3f %% of a core").c_str(), row.cpu * 100) +
           " (no polling row in this run to hold it against)");
    }
  }
  row.bound = pushBound(line, delayMs);
  row.median = quantile(ours, 0.5);
  row.p99 = quantile(ours, 0.99);
  row.turns = ours.size();
  figure("following median " + at, format("%.2f ms", row.median * 1e3),
         format("push bound %.2f ms (28 chars + the processing time)", row.bound * 1e3),
         row.median / row.bound, 1.05, true);
  note(format(("following p99 " + at + ": %.2f ms").c_str(), row.p99 * 1e3));
  if (polling != nullptr && !std::isnan(polling->peerMedian)) {
    row.peerMedian = polling->peerMedian;
    row.peerP99 = polling->peerP99;
  } else if (const std::string rigctl = findProgram("rigctl"); !rigctl.empty()) {
    double load = NAN;
    const auto theirs =
        peerTurns(options, rigctl, dir + "/peer-" + name + ".log", line, random, delayMs, load);
    row.peerMedian = quantile(theirs, 0.5);
    row.peerP99 = quantile(theirs, 0.99);
  }
  if (std::isnan(row.peerMedian)) {
    note("following vs peer " + at + ": skipped (rigctl not installed)");
    return row;
  }
  figure("following vs peer, median " + at, format("%.2f ms", row.median * 1e3),
         format("rigctl -m 2014 loop %.2f ms", row.peerMedian * 1e3), row.median / row.peerMedian,
         0.6, true);
  figure("following vs peer, p99 " + at, format("%.2f ms", row.p99 * 1e3),
         format("rigctl -m 2014 loop p99 %.2f ms", row.peerP99 * 1e3), row.p99 / row.peerP99, 0.25,
         true);
  return row;
}

void printPushTable(const std::vector<PushRow>& rows) {
  if (rows.empty()) return;
  note("");
  note(
      "| bit/s | delay | following median, push bound, ratio | p99 | rigctl median, p99 | "
      "median / rigctl, p99 / rigctl | radio load, knob still | CPU, knob still | CPU turning, "
      "polling row's |");
  note("|---|---|---|---|---|---|---|---|---|");
  for (const PushRow& r : rows) {
    char buf[640];
    std::snprintf(
        buf, sizeof buf,
        "| %u | %u ms | %.2f ms, %.2f ms, %.3f | %.2f ms | %.2f ms, %.2f ms | %.3f, %.3f | "
        "%.2f q/s | %.4f %% | %.3f %%, %.3f %% |",
        r.baud, r.delayMs, r.median * 1e3, r.bound * 1e3, r.median / r.bound, r.p99 * 1e3,
        r.peerMedian * 1e3, r.peerP99 * 1e3, r.median / r.peerMedian, r.p99 / r.peerP99, r.idleLoad,
        r.idleCpu * 100, r.cpu * 100, r.pollingCpu * 100);
    note(buf);
  }
}

void pushLines(const Options& options, const std::string& dir) {
  std::vector<PushRow> rows;
  for (const unsigned delay : options.delays) {
    for (const unsigned baud : options.speeds) {
      rows.push_back(pushFigures(options, dir, Line{baud}, delay, nullptr));
    }
  }
  printPushTable(rows);
}

void pacedLines(const Options& options, const std::string& dir) {
  std::vector<Row> rows;
  std::vector<PushRow> pushRows;
  for (const unsigned delay : options.delays) {
    for (const unsigned baud : options.speeds) {
      rows.push_back(lineFigures(options, dir, Line{baud}, LoopSetup{delay, std::nullopt}));
      const Row polling = rows.back();
      if (baud == 4800) rows.push_back(lineFigures(options, dir, Line{baud}, LoopSetup{delay, 5}));
      pushRows.push_back(pushFigures(options, dir, Line{baud}, delay, &polling));
    }
  }
  printTable(rows);
  printPushTable(pushRows);
}

// A rigctl client on a loopback socket: one command, one answer line.
class RigctlClient {
 public:
  explicit RigctlClient(std::uint16_t port) {
    const auto until = Clock::now() + 5s;
    while ((fd_ = connectLoopback(port)) < 0) {
      if (Clock::now() > until) throw std::runtime_error("dorvane does not serve rigctl");
      std::this_thread::sleep_for(20ms);
    }
  }
  ~RigctlClient() { close(fd_); }
  RigctlClient(const RigctlClient&) = delete;
  RigctlClient& operator=(const RigctlClient&) = delete;
  std::string ask(const std::string& command) {
    const std::string line = command + "\n";
    if (send(fd_, line.data(), line.size(), MSG_NOSIGNAL) < 0) throw std::runtime_error("send");
    std::string answer;
    char c;
    while (recv(fd_, &c, 1, 0) == 1 && c != '\n') answer.push_back(c);
    return answer;
  }

 private:
  int fd_ = -1;
};

// Figures 8 and 9: dorvane --rigctld against dorvane-radio at 4800 bit/s. Following a knob turn
// while a client reads the frequency ten times a second, held against the line bound of figure
// 3; and how soon a client's frequency set reaches the radio, its p99 held against the line's
// longest wait: the rest of the reply on its way, at most a whole IF reply (38 characters), the
// queries that may still be ahead of the command on the line (9), then its own 14 characters.
void sharedLine(const Options& options, const std::string& dir) {
  const int turns = options.quick ? 15 : 120;
  const Line line{4800};
  std::mt19937_64 random(std::random_device{}());
  PacedRadio radio(options, dir + "/shared.log", line);
  const std::uint16_t port = freeLoopbackPort();
  Process dorvane(
      std::vector<std::string>{options.dorvane, "--no-config", "--rigctld", std::to_string(port)},
      {{"DORVANE_COM1", radio.device}, {"DORVANE_COM2", "/nonexistent"}}, ErrorOutput::discarded,
      Input::terminal);
  OutputDrain drain(dorvane);
  std::size_t from = 0;
  // The space bar goes once dorvane has asked for VFO B again, after showing the first FB reply.
  if (!radio.log.waitFor(from, "tx", vfoReply('B', kVfoB), 10000ms) ||
      !radio.log.waitFor(from, "rx", "FB;", 5000ms)) {
    throw std::runtime_error("dorvane does not poll the radio");
  }
  dorvane.write(" ");
  from = 0;
  if (!radio.log.waitFor(from, "rx", setCommandFor(kVfoA), 5000ms)) {
    throw std::runtime_error("tracking does not start");
  }
  std::atomic<bool> stop{false};
  std::atomic<int> reads{0};
  std::thread poller([&] {
    RigctlClient client(port);
    while (!stop) {
      if (client.ask("f").empty()) break;
      ++reads;
      std::this_thread::sleep_for(100ms);
    }
  });
  std::vector<double> following;
  try {
    std::uint64_t vfoA = kVfoA;
    following = followTurns(radio, line, turns, 0, vfoA, random);
  } catch (...) {
    stop = true;
    poller.join();
    throw;
  }
  stop = true;
  poller.join();
  const double afterSample = (kRepliesPerCycle - (kSetCommand + kQuery)) + kSetCommand;
  const double boundMedian = (kRepliesPerCycle * 0.5 + afterSample) * line.charTime();
  const double median = quantile(following, 0.5);
  figure("following, client reading", format("%.1f ms", median * 1e3),
         format("line bound %.1f ms (96 char times)", boundMedian * 1e3), median / boundMedian,
         1.05, true);
  note(format("  (%.0f turns while a client read the frequency ", static_cast<double>(turns)) +
       format("%.0f times)", reads.load()));

  // Tracking off, so that only the client's commands set anything.
  dorvane.write(" ");
  RigctlClient client(port);
  std::uniform_real_distribution<double> within(0, 1);
  std::vector<double> delays;
  const int sets = options.quick ? 15 : 120;
  for (int k = 0; k < sets; ++k) {
    std::this_thread::sleep_for(std::chrono::duration<double>(within(random) * line.cycle()));
    const std::uint64_t hz = 7'000'000 + static_cast<std::uint64_t>(k) * 10;
    radio.log.update();
    from = radio.log.entries.size();
    const double sentAt = nowSeconds();
    if (client.ask("F " + std::to_string(hz)) != "RPRT 0") {
      throw std::runtime_error("dorvane refused a frequency set");
    }
    const std::string command =
        "FA" + std::string(11 - std::to_string(hz).size(), '0') + std::to_string(hz) + ";";
    const auto at = radio.log.waitFor(from, "rx", command, 5000ms);
    if (!at) throw std::runtime_error("a client's set does not reach the radio");
    delays.push_back(*at - sentAt);
  }
  const double bound = (kInfoReply + 3 * kQuery + kSetCommand) * line.charTime();
  const double p99 = quantile(delays, 0.99);
  figure("client F to the radio, p99", format("%.1f ms", p99 * 1e3),
         format("line bound %.1f ms (61 char times)", bound * 1e3), p99 / bound, 1.0, true);
  note(format("  (%.0f sets; median ", static_cast<double>(delays.size())) +
       format("%.1f ms)", quantile(delays, 0.5) * 1e3));
}

// Figures 10 and 11: a client floods dorvane --rigctld (empty lines, then one endless line, as
// fast as dorvane takes them) while dorvane-radio answers at 4800 bit/s. dorvane's peak memory
// grows by at most 1 MiB, and the line never waits more than a second for dorvane's next command
// (the silence a second that dorvane allows the radio).
void floodedService(const Options& options, const std::string& dir) {
  const Line line{4800};
  PacedRadio radio(options, dir + "/flood.log", line);
  const std::uint16_t port = freeLoopbackPort();
  Process dorvane(std::vector<std::string>{options.dorvane, "--rigctld", std::to_string(port)},
                  {{"DORVANE_COM1", radio.device}, {"DORVANE_COM2", "/nonexistent"}},
                  ErrorOutput::discarded, Input::terminal);
  OutputDrain drain(dorvane);
  std::size_t from = 0;
  if (!radio.log.waitFor(from, "rx", "FB;", 10000ms)) {
    throw std::runtime_error("dorvane does not poll the radio");
  }
  { RigctlClient ready(port); }  // the service answers connections
  const Memory before = memoryOf(dorvane.pid());
  const std::size_t total = (options.quick ? 5u : 45u) << 20;
  const double startedAt = nowSeconds();
  std::size_t sent = 0;
  for (const char pattern : {'\n', 'x'}) {
    const int fd = connectLoopback(port);
    if (fd < 0) throw std::runtime_error("dorvane does not serve rigctl");
    const std::string chunk(1 << 20, pattern);
    // A line that does not end for 10 s is closed: the flood would end there.
    for (std::size_t done = 0; done < total;) {
      const ssize_t n = send(fd, chunk.data(), std::min(chunk.size(), total - done), MSG_NOSIGNAL);
      if (n <= 0) throw std::runtime_error("dorvane closed the flooding client");
      done += static_cast<std::size_t>(n);
      sent += static_cast<std::size_t>(n);
    }
    // The flood has been taken in once the request behind it is answered.
    const std::string tail = "\n\\chk_vfo\n";
    send(fd, tail.data(), tail.size(), MSG_NOSIGNAL);
    std::string answers;
    char buffer[256];
    ssize_t n = 0;
    while ((answers.size() < 2 || answers.compare(answers.size() - 2, 2, "0\n") != 0) &&
           (n = recv(fd, buffer, sizeof buffer, 0)) > 0) {
      answers.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    if (n <= 0) throw std::runtime_error("dorvane did not answer behind the flood");
  }
  const double endedAt = nowSeconds();
  const Memory after = memoryOf(dorvane.pid());
  radio.log.update();
  double last = startedAt, longest = 0;
  for (const RadioLog::Entry& entry : radio.log.entries) {
    if (entry.tag != "rx" || entry.at < startedAt || entry.at > endedAt) continue;
    longest = std::max(longest, entry.at - last);
    last = entry.at;
  }
  longest = std::max(longest, endedAt - last);
  const double grown = static_cast<double>(after.peakKiB - before.peakKiB);
  figure("peak memory growth, flooded service", format("%+.0f KiB", grown), "1 MiB", grown / 1024,
         1.0, true);
  figure("longest wait of the line, flooded", format("%.0f ms", longest * 1e3), "1 s", longest, 1.0,
         true);
  note(format("  (%.1f MiB sent in ", static_cast<double>(sent) / (1 << 20)) +
       format("%.1f s)", endedAt - startedAt));
}

Options parse(int argc, char** argv) {
  Options options;
  const char* usage =
      "usage: dorvane_line_bench --dorvane PATH --radio PATH [--floor PATH] [--quick] "
      "[--only reaction|silent|line|push|memory|rigctld] [--speed BAUD]... [--delay MS]";
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--dorvane" && i + 1 < argc) {
      options.dorvane = argv[++i];
    } else if (arg == "--radio" && i + 1 < argc) {
      options.radio = argv[++i];
    } else if (arg == "--floor" && i + 1 < argc) {
      options.floor = argv[++i];
    } else if (arg == "--only" && i + 1 < argc) {
      options.only = argv[++i];
    } else if (arg == "--speed" && i + 1 < argc) {
      const unsigned baud = static_cast<unsigned>(std::stoul(argv[++i]));
      if (std::find(std::begin(kSpeeds), std::end(kSpeeds), baud) == std::end(kSpeeds)) {
        throw std::runtime_error("--speed: one of 4800 9600 19200 38400 57600 115200");
      }
      options.speeds.push_back(baud);
    } else if (arg == "--delay" && i + 1 < argc) {
      options.delayMs = static_cast<unsigned>(std::stoul(argv[++i]));
      options.delays = {options.delayMs};
    } else if (arg == "--quick") {
      options.quick = true;
    } else {
      throw std::runtime_error(usage);
    }
  }
  if (options.dorvane.empty() || options.radio.empty()) throw std::runtime_error(usage);
  if (options.floor.empty()) {
    const std::string self = argv[0];
    const std::size_t slash = self.rfind('/');
    options.floor = (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) +
                    "/dorvane_pty_floor";
  }
  if (options.speeds.empty()) options.speeds.assign(std::begin(kSpeeds), std::end(kSpeeds));
  return options;
}

}  // namespace

}  // namespace bench

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  try {
    const bench::Options options = bench::parse(argc, argv);
    const dorvane::testing::TempDir dir;
    auto wanted = [&](const char* group) { return options.only.empty() || options.only == group; };
    if (wanted("reaction")) bench::reactionAndOutput(options);
    if (wanted("silent")) bench::silentCpu(options);
    if (wanted("line")) bench::pacedLines(options, dir.path());
    if (options.only == "push") bench::pushLines(options, dir.path());
    if (wanted("memory")) bench::memory(options);
    if (wanted("rigctld")) {
      bench::sharedLine(options, dir.path());
      bench::floodedService(options, dir.path());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "dorvane_line_bench: %s\n", e.what());
    return 2;
  }
  if (bench::failures > 0) {
    std::printf("%d target(s) missed\n", bench::failures);
    return 1;
  }
  std::printf("all targets met\n");
  return 0;
}
