// SPDX-License-Identifier: GPL-3.0-or-later
// The whole tracker in process, fed an arbitrary stream of radio bytes and keys: a fake serial
// device and a key pipe are the only stand-ins. Whatever comes, the run ends (Alt-X, the error
// trap, or the device vanishing at the end of the input) with its exit status and a restored
// console; the terminal received only the console's own sequences and shows exactly the
// model; row 25 stayed blank; and the radio received only the set-up command, the three
// queries and VFO B set commands.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "devices/console/console.h"
#include "devices/serial/serial_line.h"
#include "fuzz_check.h"
#include "support/fake_serial_port.h"
#include "support/terminal_replay.h"
#include "tracker/tracker.h"

using dorvane::fuzzing::fuzzCheck;
using namespace std::chrono_literals;

namespace {

// The key pipe and the screen's memfd, made once and used by every run: the keys left in the
// pipe by the run before are thrown away, and the screen is written from its start again.
struct Descriptors {
  DORVANE_FUZZ_HARNESS Descriptors() {
    fuzzCheck(pipe2(keys, O_CLOEXEC) == 0, "no pipe");
    screen = memfd_create("dorvane-screen", MFD_CLOEXEC);
    fuzzCheck(screen >= 0, "no memfd");
  }
  DORVANE_FUZZ_HARNESS void startRun() const {
    pollfd waiting{keys[0], POLLIN, 0};
    char buffer[4096];
    while (poll(&waiting, 1, 0) > 0 && read(keys[0], buffer, sizeof buffer) > 0) {
    }
    lseek(screen, 0, SEEK_SET);
  }
  // What the run wrote to the screen.
  DORVANE_FUZZ_HARNESS std::string screenBytes() const {
    std::string all(static_cast<std::size_t>(lseek(screen, 0, SEEK_CUR)), '\0');
    std::size_t done = 0;
    while (done < all.size()) {
      const ssize_t n =
          pread(screen, all.data() + done, all.size() - done, static_cast<off_t>(done));
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    all.resize(done);
    return all;
  }

  int keys[2] = {-1, -1};
  int screen = -1;
};

// The radio side: "AI0;" first, then only queries and "FB" + 11 digits + ";".
DORVANE_FUZZ_HARNESS void checkSentToRadio(const std::string& sent) {
  fuzzCheck(sent.rfind("AI0;", 0) == 0, "the radio did not get AI0; first");
  std::size_t at = 4;
  while (at < sent.size()) {
    const std::string rest = sent.substr(at, 14);
    if (rest.rfind("IF;", 0) == 0 || rest.rfind("FA;", 0) == 0 || rest.rfind("FB;", 0) == 0) {
      at += 3;
      continue;
    }
    const bool setCommand = rest.size() == 14 && rest.rfind("FB", 0) == 0 && rest[13] == ';' &&
                            rest.find_first_not_of("0123456789", 2) == 13;
    // The device vanishes at the end of the input, which may cut the last command short.
    const bool cutShort =
        at + rest.size() == sent.size() && rest.size() < 14 &&
        (std::string("IF;").rfind(rest, 0) == 0 || std::string("FA;").rfind(rest, 0) == 0 ||
         std::string("FB").rfind(rest.substr(0, 2), 0) == 0) &&
        rest.find_first_not_of("0123456789", std::min<std::size_t>(2, rest.size())) ==
            std::string::npos;
    if (cutShort) return;
    fuzzCheck(setCommand, [&] { return "the radio got '" + sent.substr(at, 20) + "'"; });
    at += 14;
  }
}

// The radio and the keyboard of one run, from the input: chunks of radio bytes and of keys in
// turn. The radio bytes between two key chunks arrive together, as soon as the tracker waits
// for the radio after taking in those before them; the keys in front of them are typed first.
// A burst of fewer than four bytes comes with the next one (the last with the one before it),
// and fewer than four in all do not come: a line that took in three characters or fewer would
// wait the time the rest of a reply takes at 4800 bit/s, for a rest that never comes. Once
// everything has arrived and been taken in, the device vanishes.
class Script {
 public:
  DORVANE_FUZZ_HARNESS Script(const std::uint8_t* data, std::size_t size, int keysFd)
      : keysFd_(keysFd) {
    FuzzedDataProvider input(data, size);
    Burst burst;
    while (input.remaining_bytes() > 0) {
      const auto kind = input.ConsumeIntegral<std::uint8_t>();
      std::string bytes = input.ConsumeRandomLengthString(64);
      if (kind & 1) {
        if (burst.radio.size() >= kShortest) bursts_.push_back(std::move(burst)), burst = Burst();
        burst.keys += bytes;
      } else {
        burst.radio += bytes;
      }
    }
    if (burst.radio.size() < kShortest && !bursts_.empty()) {
      bursts_.back().keys += burst.keys;
      bursts_.back().radio += burst.radio;
    } else {
      if (burst.radio.size() < kShortest) burst.radio.clear();
      bursts_.push_back(std::move(burst));
    }
  }

  // What arrives when the tracker waits for the radio, given what the radio got. Once the
  // script is played, nothing at all, as soon as the start-up and the first three queries have
  // reached the radio: a short input does not cut them short.
  DORVANE_FUZZ_HARNESS std::optional<std::string> next(const std::string& written) {
    while (played_ < bursts_.size()) {
      Burst& burst = bursts_[played_++];
      if (!burst.keys.empty() && write(keysFd_, burst.keys.data(), burst.keys.size()) < 0) break;
      if (!burst.radio.empty()) return std::move(burst.radio);
    }
    if (written.size() < 13) return std::string();
    return std::nullopt;
  }

 private:
  static constexpr std::size_t kShortest = 4;
  struct Burst {
    std::string keys;   // typed first
    std::string radio;  // then these arrive
  };
  std::vector<Burst> bursts_;
  std::size_t played_ = 0;
  int keysFd_;
};

// Fails the run that has not ended 20 s after it began. It looks once a second, so that a run
// costs it nothing.
class Watchdog {
 public:
  DORVANE_FUZZ_HARNESS Watchdog() {
    std::thread([this] { watch(); }).detach();
  }
  DORVANE_FUZZ_HARNESS void runBegins() { begun_.store(Clock::now().time_since_epoch().count()); }
  DORVANE_FUZZ_HARNESS void runEnded() { begun_.store(kNone); }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr Clock::rep kNone = -1;

  [[noreturn]] DORVANE_FUZZ_HARNESS void watch() {
    for (;;) {
      std::this_thread::sleep_for(1s);
      const Clock::rep begun = begun_.load();
      fuzzCheck(begun == kNone || Clock::now() - Clock::time_point(Clock::duration(begun)) < 20s,
                "the tracker did not end");
    }
  }

  std::atomic<Clock::rep> begun_{kNone};
};

}  // namespace

extern "C" DORVANE_FUZZ_HARNESS int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                                           std::size_t size) {
  static Watchdog& watchdog = *new Watchdog;  // these two live as long as the process
  static const Descriptors& fds = *new Descriptors;
  fds.startRun();
  dorvane::testing::FakeSerialDevice device;
  dorvane::testing::FakeSerialDevices devices(device);
  dorvane::testing::FakeTickClock clock;
  Script script(data, size, fds.keys[1]);
  device.answerWhenQuiet([&](const std::string& written) { return script.next(written); });

  dorvane::Ending ending;
  {
    dorvane::Console console(fds.keys[0], fds.screen);
    dorvane::SerialLine line(devices, clock);
    watchdog.runBegins();
    ending = dorvane::runTracker(console, line);
    watchdog.runEnded();

    const dorvane::Screen& screen = console.screen();
    fuzzCheck(screen.row() >= 1 && screen.row() <= 24, "the writing position reached row 25");
    fuzzCheck(screen.column() == 1, "the run ended with the position inside a line");
    for (int column = 1; column <= dorvane::Screen::columns; ++column)
      fuzzCheck(screen.cell(25, column) == ' ', "row 25 was written");

    dorvane::testing::TerminalReplay replay;
    fuzzCheck(replay.feed(fds.screenBytes()), [&] { return "the terminal got " + replay.fault(); });
    fuzzCheck(replay.idle(), "the terminal was left with half a sequence");
    fuzzCheck(replay.cursorShown(), "the cursor was not shown again");
    const std::string difference = replay.differenceFrom(screen);
    fuzzCheck(difference.empty(),
              [&] { return "the terminal differs from the model at " + difference; });
  }
  fuzzCheck(ending.exitStatus == (ending.byErrorTrap ? 1 : 0),
            [&] { return "exit status " + std::to_string(ending.exitStatus); });
  checkSentToRadio(device.written());
  return 0;
}
