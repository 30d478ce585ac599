// SPDX-License-Identifier: GPL-3.0-or-later
// How long decoding and drawing one reply takes: decodeReply and drawReply with the real Console
// writing the renderer's bytes to /dev/null, as dorvane does for every reply.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>

#include "devices/console/console.h"
#include "tracker/reply_decoder.h"
#include "tracker/status_screen.h"
#include "tracker/tracker_state.h"

namespace {

using dorvane::Text;

// A console on /dev/null (not a terminal, so a plain byte stream) with the status screen's
// fixed texts drawn; tracking is off, so no reply brings a command.
struct Setup {
  Setup()
      : input(open("/dev/null", O_RDONLY)),
        output(open("/dev/null", O_WRONLY)),
        console(input, output) {
    dorvane::fillSelectionNames(state);
    console.clearScreen();
    dorvane::drawTitleAndHelp(console);
  }
  void take(const Text& reply) {
    if (const auto kind = dorvane::decodeReply(state, reply)) {
      dorvane::drawReply(console, state, *kind);
    }
  }
  ~Setup() {
    console.restoreConsole();
    close(input);
    close(output);
  }
  int input;
  int output;
  dorvane::Console console;
  dorvane::TrackerState state;
};

// An FA reply whose last digit changes from one reply to the next.
void BM_DecodeAndDrawVfoA(benchmark::State& state) {
  Setup setup;
  const std::array<Text, 2> replies = {Text("FA00014195000;"), Text("FA00014195001;")};
  std::size_t next = 0;
  for (auto _ : state) {
    setup.take(replies[next]);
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
    setup.take(replies[next]);
    next ^= 1;
  }
}
BENCHMARK(BM_DecodeAndDrawInfo);

// A reply that nothing recognises: only the type test.
void BM_DecodeUnknown(benchmark::State& state) {
  Setup setup;
  const Text reply("ID009;");
  for (auto _ : state) setup.take(reply);
}
BENCHMARK(BM_DecodeUnknown);

}  // namespace
