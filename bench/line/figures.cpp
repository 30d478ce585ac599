// dorvane_line_bench: dorvane measured at the serial line's limit, one line per figure: the
// figure, the limit or peer it is held against, and the ratio. Runs the real dorvane on a pty,
// either against a radio played here without pacing or against dorvane-radio at 4800 bit/s,
// and Hamlib's rigctl as the peer when it is installed.
#include <arpa/inet.h>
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

// The line: 4800 bit/s, 8N2, so 11 bits a character.
constexpr double kBaud = 4800;
constexpr double kCharTime = 11 / kBaud;
// Characters of one IF, FA, FB cycle each way.
constexpr int kInfoReply = 38, kVfoReply = 14, kQuery = 3, kSetCommand = 14;
constexpr int kRepliesPerCycle = kInfoReply + 2 * kVfoReply;     // radio to dorvane
constexpr int kCommandsPerCycle = 3 * kQuery + kSetCommand;      // dorvane to radio
constexpr double kCycle = kRepliesPerCycle * kCharTime;          // the busier direction
constexpr std::uint64_t kVfoA = 14'195'000, kVfoB = 14'198'000;  // offset A - B = -3000

struct Options {
  std::string dorvane;
  std::string radio;
  bool quick = false;  // fewer samples, for trying the harness out
  std::string only;    // run one group: reaction, silent, line, memory, rigctld
};

int failures = 0;

double quantile(std::vector<double> samples, double q) {
  if (samples.empty()) return NAN;
  std::sort(samples.begin(), samples.end());
  const double at = q * static_cast<double>(samples.size() - 1);
  const auto low = static_cast<std::size_t>(std::floor(at));
  const auto high = std::min(low + 1, samples.size() - 1);
  return samples[low] + (samples[high] - samples[low]) * (at - static_cast<double>(low));
}

// One figure line. `atMost`: the ratio must not exceed `target`; otherwise it must reach it.
void figure(const char* name, const std::string& value, const std::string& against, double ratio,
            double target, bool atMost) {
  const bool ok = atMost ? ratio <= target : ratio >= target;
  if (!ok) ++failures;
  std::printf("%-28s %-22s vs %-44s ratio %7.4f  (target %s %.2f) %s\n", name, value.c_str(),
              against.c_str(), ratio, atMost ? "<=" : ">=", target, ok ? "ok" : "MISSED");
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

// dorvane on the given serial device, keys on a pipe, the screen into a pipe.
std::unique_ptr<Process> startDorvane(const Options& options, const std::string& device) {
  return std::make_unique<Process>(std::vector<std::string>{options.dorvane},
                                   std::vector<std::pair<std::string, std::string>>{
                                       {"DORVANE_COM1", device}, {"DORVANE_COM2", "/nonexistent"}},
                                   ErrorOutput::discarded);
}

// Figures 1 and 5: the radio is played here, one reply at a time: a reply goes out only once
// dorvane has sent the query again, which it does at the top of its next turn, so each reply
// meets an idle dorvane blocked in its wait for the line.
void reactionAndOutput(const Options& options) {
  const int warmUp = 200;
  const int measured = options.quick ? 1000 : 5000;
  PtyPair radio;
  auto dorvane = startDorvane(options, radio.slavePath());

  std::deque<char> queries;  // types of the queries waiting for an answer, oldest first
  bool awaiting = false;     // a reply is out and dorvane has not yet asked again
  char lastType = 0;
  Clock::time_point replyDone{};
  int faReplies = 0;
  bool spaceSent = false, tracking = false, sawSet = false;
  bool sawFA = false, sawFB = false;
  std::vector<double> reactions, faBytes;
  std::size_t outputSinceReply = 0;

  auto deadline = Clock::now() + 120s;
  while (faReplies < warmUp + measured) {
    if (Clock::now() > deadline)
      throw std::runtime_error("reaction run: dorvane stopped answering");
    if (!awaiting && !queries.empty()) {
      lastType = queries.front();
      queries.pop_front();
      dorvane->drainOutput();
      outputSinceReply = 0;
      std::string reply;
      if (lastType == 'I') reply = infoReply(kVfoA);
      if (lastType == 'A') {
        // Only the last digit changes from one FA reply to the next.
        reply = vfoReply('A', kVfoA + (faReplies % 2));
        ++faReplies;
        sawFA = true;
      }
      if (lastType == 'B') {
        reply = vfoReply('B', kVfoB);
        sawFB = true;
      }
      sawSet = false;
      radio.writeMaster(reply);
      replyDone = Clock::now();
      awaiting = true;
    }
    Clock::time_point at;
    for (const std::string& command : radio.readCommands(5000, at)) {
      if (isSetCommand(command)) {
        tracking = true;
        if (awaiting && lastType == 'A' && faReplies > warmUp) {
          reactions.push_back(std::chrono::duration<double>(at - replyDone).count());
        }
        sawSet = true;
      } else if (isQuery(command)) {
        if (awaiting) {
          awaiting = false;
          // Everything drawn for the reply was written before the query went out.
          outputSinceReply += dorvane->drainOutput();
          if (lastType == 'A' && tracking && sawSet && faReplies > warmUp) {
            faBytes.push_back(static_cast<double>(outputSinceReply));
          }
        }
        queries.push_back(command[1] == 'F' ? 'I' : command[1]);
      }
    }
    if (!awaiting) outputSinceReply += dorvane->drainOutput();
    if (!spaceSent && sawFA && sawFB) {
      dorvane->write(" ");  // tracking on
      spaceSent = true;
    }
  }

  // A full repaint: the terminal has changed size, so everything is drawn again.
  dorvane->drainOutput();
  kill(dorvane->pid(), SIGWINCH);
  std::size_t repaint = 0;
  auto quietSince = Clock::now();
  auto until = Clock::now() + 3s;
  while (Clock::now() < until && (repaint == 0 || Clock::now() - quietSince < 300ms)) {
    const std::size_t got = dorvane->drainOutput();
    if (got > 0) {
      repaint += got;
      quietSince = Clock::now();
    }
    std::this_thread::sleep_for(5ms);
  }

  const double limit = 100e-6;
  figure("reaction median", format("%.1f us", quantile(reactions, 0.5) * 1e6),
         "100 us (1/20 char at 4800: 114.6 us)", quantile(reactions, 0.5) / limit, 1.0, true);
  note(format("reaction p99                 %.1f us", quantile(reactions, 0.99) * 1e6) +
       format(" over %.0f FA replies, no pacing", static_cast<double>(reactions.size())));
  // Against a full repaint of the screen: every one of its 80 x 25 cells written again, at
  // least a byte each. dorvane's own repaint (erase, then the cells that are not blank) is
  // shown beside it.
  const double perReply = quantile(faBytes, 0.5);
  const double allCells = 80 * 25;
  figure("terminal bytes per FA reply", format("%.0f bytes", perReply),
         "full repaint, 2000 cells: 2000 bytes", perReply / allCells, 0.02, true);
  note(format("  (max %.0f bytes per FA reply; ", quantile(faBytes, 1.0)) +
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
  const long late = options.quick ? 100'000 : 1'000'000;
  PtyPair radio;
  auto dorvane = startDorvane(options, radio.slavePath());
  OutputDrain drain(*dorvane);
  long replies = 0, decoded = 0;
  bool spaceSent = false;
  Memory atEarly, atLate;
  const auto started = Clock::now();
  auto deadline = Clock::now() + 600s;
  while (decoded < late) {
    if (Clock::now() > deadline) throw std::runtime_error("memory run: dorvane stopped answering");
    Clock::time_point at;
    std::string replyBytes;
    for (const std::string& command : radio.readCommands(5000, at)) {
      if (!isQuery(command)) continue;
      if (replies >= 3) ++decoded;  // every query after the first three follows a decoded reply
      if (decoded == early) atEarly = memoryOf(dorvane->pid());
      const std::uint64_t hz = kVfoA + static_cast<std::uint64_t>(replies % 1000);
      replyBytes += command == "IF;"   ? infoReply(hz)
                    : command == "FA;" ? vfoReply('A', hz)
                                       : vfoReply('B', kVfoB);
      ++replies;
    }
    if (!replyBytes.empty()) radio.writeMaster(replyBytes);
    if (!spaceSent && replies >= 6) {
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
       format("%.0f replies; ", static_cast<double>(late)) +
       format("resident %.0f KiB; ", static_cast<double>(atLate.residentKiB)) +
       format("%.0f replies/s unpaced)", static_cast<double>(late) / seconds));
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

// dorvane-radio at 4800 bit/s with its control interface and its log.
struct PacedRadio {
  explicit PacedRadio(const Options& options, const std::string& logPath)
      : child(std::vector<std::string>{options.radio, "--baud", "4800", "--vfoa",
                                       std::to_string(kVfoA), "--vfob", std::to_string(kVfoB),
                                       "--log", logPath},
              {}, ErrorOutput::discarded),
        log(logPath) {
    auto path = child.readLine(5000);
    if (!path) throw std::runtime_error("dorvane-radio did not start");
    device = *path;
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

// Turns the knob at random moments and measures each time until the radio has taken in the
// VFO B command for the new frequency.
// The pause before each turn is random over two cycles, but stratified: turn k of n pauses at a
// random point of the k-th n-th of that span, in shuffled order. Every turn still meets the
// cycle at a random moment, while the sample covers the cycle evenly, so the median reflects
// the program rather than where 120 draws happened to fall (plain uniform draws move it by
// about 5 ms, 2 % of the bound, from run to run).
std::vector<double> followTurns(PacedRadio& radio, int turns, std::mt19937_64& random) {
  std::uniform_real_distribution<double> within(0, 1);
  std::vector<double> pauses;
  for (int k = 0; k < turns; ++k) pauses.push_back((k + within(random)) / turns * 2 * kCycle);
  std::shuffle(pauses.begin(), pauses.end(), random);
  std::vector<double> samples;
  std::uint64_t vfoA = kVfoA;
  int missed = 0;
  for (int turn = 0; turn < turns; ++turn) {
    std::this_thread::sleep_for(std::chrono::duration<double>(pauses[turn]));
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

// Figures 2, 3 and 4b in one run of dorvane against dorvane-radio at 4800 bit/s, and the peer.
void pacedLine(const Options& options, const std::string& dir) {
  const int turns = options.quick ? 30 : 120;
  std::mt19937_64 random(std::random_device{}());
  std::vector<double> ours;
  {
    PacedRadio radio(options, dir + "/radio.log");
    auto dorvane = startDorvane(options, radio.device);
    OutputDrain drain(*dorvane);
    std::size_t from = 0;
    if (!radio.log.waitFor(from, "tx", vfoReply('B', kVfoB), 10000ms)) {
      throw std::runtime_error("dorvane does not poll the radio");
    }
    dorvane->write(" ");
    from = 0;
    if (!radio.log.waitFor(from, "rx", setCommandFor(kVfoA), 5000ms)) {
      throw std::runtime_error("tracking does not start");
    }
    std::this_thread::sleep_for(1s);
    const double cpuBefore = cpuSeconds(dorvane->pid());
    Window window{nowSeconds(), 0};
    ours = followTurns(radio, turns, random);
    window.end = nowSeconds();
    const double cpu = cpuSeconds(dorvane->pid()) - cpuBefore;
    radio.log.update();

    const double allowed = 3 / kCycle;
    const double rate = replyRate(radio.log, window);
    figure("line use", format("%.3f replies/s", rate),
           format("line allows %.3f/s (66 chars a cycle)", allowed), rate / allowed, 0.99, false);
    const double share = cpu / (window.end - window.start);
    figure("CPU at full line speed", format("%.3f %% of a core", share * 100),
           format("1 %% of a core (over %.0f s)", window.end - window.start), share / 0.01, 1.0,
           true);
  }

  // The bound: a turn waits for the next FA reply built after it (one a cycle, so on average
  // half a cycle), which the radio builds once "FA;" has come in, 17 characters after the
  // previous FA reply ended (the set command goes ahead of it); that reply ends a cycle after
  // the previous one, 49 characters later; then the 14-character set command crosses.
  const double afterSample = (kRepliesPerCycle - (kSetCommand + kQuery)) + kSetCommand;
  const double boundMedian = (kRepliesPerCycle * 0.5 + afterSample) * kCharTime;
  const double boundP99 = (kRepliesPerCycle * 0.99 + afterSample) * kCharTime;
  const double median = quantile(ours, 0.5), p99 = quantile(ours, 0.99);
  figure("following median", format("%.1f ms", median * 1e3),
         format("line bound %.1f ms (96 char times)", boundMedian * 1e3), median / boundMedian,
         1.05, true);
  figure("following p99", format("%.1f ms", p99 * 1e3),
         format("line bound %.1f ms (128.3 char times)", boundP99 * 1e3), p99 / boundP99, 1.05,
         true);
  note(format("  (%.0f turns; the cycle is ", static_cast<double>(ours.size())) +
       format("%.2f ms: 66 characters from the radio, ", kCycle * 1e3) +
       format("%.0f to it)", kCommandsPerCycle));

  const std::string rigctl = findProgram("rigctl");
  if (rigctl.empty()) {
    note("following peer: skipped (rigctl not installed; Debian package libhamlib-utils)");
    return;
  }
  PacedRadio radio(options, dir + "/peer.log");
  // Hamlib's TS-850 model, its own default timing; the loop reads VFO A and sets VFO B at the
  // offset as fast as rigctl answers.
  Process peer({rigctl, "-o", "-m", "2009", "-r", radio.device, "-s", "4800"}, {},
               ErrorOutput::discarded);
  std::atomic<bool> stop{false};
  std::thread loop([&] {
    peer.write("f VFOA\n");
    while (!stop) {
      auto line = peer.readLine(200);
      if (!line) continue;
      const std::size_t at = line->find("Frequency: ");
      if (at == std::string::npos) continue;
      const std::uint64_t vfoA = std::stoull(line->substr(at + 11));
      peer.write("F VFOB " + std::to_string(vfoA - kVfoA + kVfoB) + "\nf VFOA\n");
    }
  });
  std::vector<double> theirs;
  try {
    std::size_t from = 0;
    // rigctl leaves VFO B alone while it already stands at the offset: wait for its reads.
    if (!radio.log.waitFor(from, "rx", "FA;", 20000ms) ||
        !radio.log.waitFor(++from, "rx", "FA;", 20000ms)) {
      throw std::runtime_error("the rigctl loop does not read VFO A");
    }
    theirs = followTurns(radio, options.quick ? 20 : 100, random);
  } catch (...) {
    stop = true;
    loop.join();
    throw;
  }
  stop = true;
  loop.join();
  const double peerMedian = quantile(theirs, 0.5), peerP99 = quantile(theirs, 0.99);
  figure("following median, peer", format("%.1f ms", median * 1e3),
         format("rigctl -m 2009 loop %.1f ms", peerMedian * 1e3), median / peerMedian, 1.0, true);
  figure("following p99, peer", format("%.1f ms", p99 * 1e3),
         format("rigctl -m 2009 loop %.1f ms", peerP99 * 1e3), p99 / peerP99, 1.0, true);
  note(format("  (%.0f turns for the peer)", static_cast<double>(theirs.size())));
}

// A rigctl client on a loopback socket: one command, one answer line.
class RigctlClient {
 public:
  explicit RigctlClient(std::uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto until = Clock::now() + 5s;
    while (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      if (Clock::now() > until) throw std::runtime_error("dorvane does not serve rigctl");
      close(fd_);
      fd_ = socket(AF_INET, SOCK_STREAM, 0);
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

std::uint16_t freePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// Figures 8 and 9: dorvane --rigctld against dorvane-radio at 4800 bit/s. Following a knob turn
// while a client reads the frequency ten times a second, held against the line bound of figure
// 3; and how soon a client's frequency set reaches the radio, its p99 held against the line's
// longest wait: the rest of the reply on its way, at most a whole IF reply (38 characters), the
// queries that may still be ahead of the command on the line (9), then its own 14 characters.
void sharedLine(const Options& options, const std::string& dir) {
  const int turns = options.quick ? 30 : 120;
  std::mt19937_64 random(std::random_device{}());
  PacedRadio radio(options, dir + "/shared.log");
  const std::uint16_t port = freePort();
  Process dorvane(std::vector<std::string>{options.dorvane, "--rigctld", std::to_string(port)},
                  {{"DORVANE_COM1", radio.device}, {"DORVANE_COM2", "/nonexistent"}},
                  ErrorOutput::discarded);
  OutputDrain drain(dorvane);
  std::size_t from = 0;
  if (!radio.log.waitFor(from, "tx", vfoReply('B', kVfoB), 10000ms)) {
    throw std::runtime_error("dorvane does not poll the radio");
  }
  std::this_thread::sleep_for(300ms);  // the FB reply sent is decoded before the key comes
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
    following = followTurns(radio, turns, random);
  } catch (...) {
    stop = true;
    poller.join();
    throw;
  }
  stop = true;
  poller.join();
  const double afterSample = (kRepliesPerCycle - (kSetCommand + kQuery)) + kSetCommand;
  const double boundMedian = (kRepliesPerCycle * 0.5 + afterSample) * kCharTime;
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
  const int sets = options.quick ? 30 : 120;
  for (int k = 0; k < sets; ++k) {
    std::this_thread::sleep_for(std::chrono::duration<double>(within(random) * kCycle));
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
  const double bound = (kInfoReply + 3 * kQuery + kSetCommand) * kCharTime;
  const double p99 = quantile(delays, 0.99);
  figure("client F to the radio, p99", format("%.1f ms", p99 * 1e3),
         format("line bound %.1f ms (61 char times)", bound * 1e3), p99 / bound, 1.0, true);
  note(format("  (%.0f sets; median ", static_cast<double>(delays.size())) +
       format("%.1f ms)", quantile(delays, 0.5) * 1e3));
}

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--dorvane" && i + 1 < argc) {
      options.dorvane = argv[++i];
    } else if (arg == "--radio" && i + 1 < argc) {
      options.radio = argv[++i];
    } else if (arg == "--only" && i + 1 < argc) {
      options.only = argv[++i];
    } else if (arg == "--quick") {
      options.quick = true;
    } else {
      throw std::runtime_error(
          "usage: dorvane_line_bench --dorvane PATH --radio PATH [--quick] [--only GROUP]");
    }
  }
  if (options.dorvane.empty() || options.radio.empty()) {
    throw std::runtime_error("usage: dorvane_line_bench --dorvane PATH --radio PATH [--quick]");
  }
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
    if (wanted("line")) bench::pacedLine(options, dir.path());
    if (wanted("memory")) bench::memory(options);
    if (wanted("rigctld")) bench::sharedLine(options, dir.path());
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
