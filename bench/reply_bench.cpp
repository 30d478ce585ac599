// SPDX-License-Identifier: GPL-3.0-or-later
// How long taking and drawing one reply takes: the core's takeReply and the status screen's
// drawings written to the real Console, the renderer's bytes going to /dev/null, as dorvane does
// for every reply.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <chrono>

#include "devices/console/console.h"
#include "tracker/core/tracker_core.h"
#include "tracker/status_screen.h"

namespace {

using dorvane::Text;

// A console on /dev/null (not a terminal, so a plain byte stream) with the status screen's
// fixed texts drawn; tracking is off, so no reply brings a command. Each reply is taken as the
// answer to a query sent for it (the turn's queries go out after it, as in the run).
struct Setup {
  Setup()
      : input(open("/dev/null", O_RDONLY)),
        output(open("/dev/null", O_WRONLY)),
        console(input, output) {
    console.clearScreen();
    paint(dorvane::titleAndHelp());
    core.start(now);
    core.queriesDue(now);
  }
  void paint(const dorvane::Drawings& drawings) {
    for (const dorvane::Drawing& drawing : drawings) {
      console.moveCursor(drawing.row, drawing.column);
      for (std::size_t piece = 0; piece + 1 < drawing.pieces.size(); ++piece) {
        console.writeText(drawing.pieces[piece]);
      }
      console.writeLine(drawing.pieces.back());
    }
  }
  void take(const Text& reply) {
    core.replyEnded(reply);
    const dorvane::Actions actions = core.takeReply(reply);
    drawings.clear();
    dorvane::drawChanges(drawings, core, actions.redraw);
    paint(drawings);
    core.queriesDue(now);
  }
  ~Setup() {
    console.restoreConsole();
    close(input);
    close(output);
  }
  int input;
  int output;
  dorvane::Console console;
  dorvane::TrackerCore core{dorvane::CoreSetup{4800, "/dev/null", 0}};
  std::chrono::steady_clock::time_point now;
  dorvane::Drawings drawings;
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
