// The whole tracker in process, fed an arbitrary stream of radio bytes and keys: a fake serial
// device and a key pipe are the only stand-ins. Whatever comes, the run ends (Alt-X, the error
// trap, or the device vanishing at the end of the input) with its exit status and a restored
// console; the terminal received only the console's own sequences and shows exactly the
// model; row 25 stayed blank; and the radio received only the set-up command, the three
// queries and VFO B set commands.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <string>

#include "devices/console/console.h"
#include "devices/serial/serial_line.h"
#include "fuzz_check.h"
#include "support/fake_serial_port.h"
#include "support/terminal_replay.h"
#include "tracker/tracker.h"

using dorvane::fuzzing::fuzzCheck;
using namespace std::chrono_literals;

namespace {

DORVANE_FUZZ_HARNESS std::string readAll(int fd) {
  std::string all;
  char buffer[4096];
  lseek(fd, 0, SEEK_SET);
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return all;
    all.append(buffer, static_cast<std::size_t>(n));
  }
}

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

}  // namespace

extern "C" DORVANE_FUZZ_HARNESS int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                                           std::size_t size) {
  FuzzedDataProvider input(data, size);
  dorvane::testing::FakeSerialDevice device;
  dorvane::testing::FakeSerialDevices devices(device);
  dorvane::testing::FakeTickClock clock;
  int keys[2];
  fuzzCheck(pipe2(keys, O_CLOEXEC) == 0, "no pipe");
  const int screenFd = memfd_create("dorvane-screen", MFD_CLOEXEC);
  fuzzCheck(screenFd >= 0, "no memfd");

  dorvane::Ending ending;
  {
    dorvane::Console console(keys[0], screenFd);
    dorvane::SerialLine line(devices, clock);
    auto run = std::async(std::launch::async, [&] { return dorvane::runTracker(console, line); });
    device.waitWritten(13, 5000);  // start-up and the first three queries

    while (input.remaining_bytes() > 0) {
      const auto kind = input.ConsumeIntegral<std::uint8_t>();
      const std::string bytes = input.ConsumeRandomLengthString(64);
      if (kind & 1) {
        if (!bytes.empty() && write(keys[1], bytes.data(), bytes.size()) < 0) break;
      } else {
        device.arrive(bytes);
      }
    }
    device.vanish();
    fuzzCheck(run.wait_for(20s) == std::future_status::ready, "the tracker did not end");
    ending = run.get();

    const dorvane::Screen& screen = console.screen();
    fuzzCheck(screen.row() >= 1 && screen.row() <= 24, "the writing position reached row 25");
    fuzzCheck(screen.column() == 1, "the run ended with the position inside a line");
    for (int column = 1; column <= dorvane::Screen::columns; ++column)
      fuzzCheck(screen.cell(25, column) == ' ', "row 25 was written");

    dorvane::testing::TerminalReplay replay;
    fuzzCheck(replay.feed(readAll(screenFd)), [&] { return "the terminal got " + replay.fault(); });
    fuzzCheck(replay.idle(), "the terminal was left with half a sequence");
    fuzzCheck(replay.cursorShown(), "the cursor was not shown again");
    const std::string difference = replay.differenceFrom(screen);
    fuzzCheck(difference.empty(),
              [&] { return "the terminal differs from the model at " + difference; });
  }
  fuzzCheck(ending.exitStatus == (ending.byErrorTrap ? 1 : 0),
            [&] { return "exit status " + std::to_string(ending.exitStatus); });
  checkSentToRadio(device.written());
  close(keys[0]);
  close(keys[1]);
  close(screenFd);
  return 0;
}
