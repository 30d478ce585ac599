// How long decoding and drawing one reply takes: decodeReply with the real Console writing the
// renderer's bytes to /dev/null, as dorvane does for every reply.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>

#include "devices/console/console.h"
#include "devices/serial/serial_line.h"
#include "tracker/reply_decoder.h"
#include "tracker/tracker_state.h"

namespace {

using dorvane::Text;

// A console on /dev/null (not a terminal, so a plain byte stream) with the status screen's
// fixed texts drawn, and a line that is never opened: with tracking off nothing is sent.
struct Setup {
  Setup()
      : input(open("/dev/null", O_RDONLY)),
        output(open("/dev/null", O_WRONLY)),
        console(input, output),
        tracker{console, line, dorvane::TrackerState{}} {
    dorvane::fillSelectionNames(tracker.state);
    console.clearScreen();
    console.moveCursor(24, 1);
    console.writeLine("Alt-X> eXit    Space Bar> B Tracks A    O's show communication activity");
  }
  ~Setup() {
    console.restoreConsole();
    close(input);
    close(output);
  }
  int input;
  int output;
  dorvane::Console console;
  dorvane::SerialLine line;
  dorvane::Tracker tracker;
};

// An FA reply whose last digit changes from one reply to the next.
void BM_DecodeAndDrawVfoA(benchmark::State& state) {
  Setup setup;
  const std::array<Text, 2> replies = {Text("FA00014195000;"), Text("FA00014195001;")};
  std::size_t next = 0;
  for (auto _ : state) {
    dorvane::decodeReply(setup.tracker, replies[next]);
    next ^= 1;
  }
}
BENCHMARK(BM_DecodeAndDrawVfoA);

// The IF reply: display line and split state.
void BM_DecodeAndDrawInfo(benchmark::State& state) {
  Setup setup;
  const std::array<Text, 2> replies = {Text("IF00014195000     +000000000020000000;"),
                                       Text("IF00014195010     +000000000020010000;")};
  std::size_t next = 0;
  for (auto _ : state) {
    dorvane::decodeReply(setup.tracker, replies[next]);
    next ^= 1;
  }
}
BENCHMARK(BM_DecodeAndDrawInfo);

// A reply that nothing recognises: only the type test.
void BM_DecodeUnknown(benchmark::State& state) {
  Setup setup;
  const Text reply("ID009;");
  for (auto _ : state) dorvane::decodeReply(setup.tracker, reply);
}
BENCHMARK(BM_DecodeUnknown);

}  // namespace
