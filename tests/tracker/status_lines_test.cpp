// SPDX-License-Identifier: GPL-3.0-or-later
// StatusLines on the core fed as the loop feeds it: a line for each change of what the screen
// shows, none for a reply that changes nothing, whatever the counts on the reason rows do.
#include "tracker/status_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core_run.h"

namespace dorvane {
namespace {

using namespace std::chrono_literals;
using testing::CoreRun;

const std::string kVfoA = "FA00014195000;";
const std::string kVfoB = "FB00014190000;";
const std::string kWhere = "/dev/ttyUSB0 at 4800 bit/s";

// A run whose every event's lines are kept.
struct ToldRun {
  ToldRun() {
    run.onActions = [this](const Actions& actions) {
      for (std::string& line : lines.after(run.core, actions)) told.push_back(std::move(line));
    };
    run.start();
  }
  std::vector<std::string> take() { return std::exchange(told, {}); }

  CoreRun run{{4800, "/dev/ttyUSB0", 0}};
  StatusLines lines;
  std::vector<std::string> told;
};

using Lines = std::vector<std::string>;

TEST(StatusLinesTest, TheRadioAnsweringFallingSilentAndBackIsToldOnceEach) {
  ToldRun t;
  EXPECT_EQ(t.lines.started(t.run.core), kWhere + ": waiting for the radio");
  EXPECT_EQ(t.take(), Lines{});
  for (int i = 0; i < 3; ++i) t.run.fromRadio(kVfoA + kVfoB);
  EXPECT_EQ(t.take(), Lines{"the radio answers on " + kWhere});
  t.run.pass(6s, 100ms);  // the count on the reason rows goes on, the line does not
  EXPECT_EQ(t.take(), Lines{"no reply for 3 s from " + kWhere +
                            ": is the radio on, at 4800 bit/s? dorvane --probe /dev/ttyUSB0"});
  t.run.fromRadio(kVfoA);
  t.run.pass(100ms);
  EXPECT_EQ(t.take(), Lines{"the radio answers again on " + kWhere});
}

TEST(StatusLinesTest, AReasonIsToldWhenItComesAndWhenItGoes) {
  ToldRun t;
  t.run.fromRadio(kVfoA);
  t.take();
  for (int i = 0; i < 8; ++i) t.run.fromRadio("?;");
  EXPECT_EQ(t.take(), Lines{"4 replies in a row refused (?;) on " + kWhere +
                            ": does the radio take IF, FA and FB? dorvane --probe /dev/ttyUSB0"});
  t.run.fromRadio(kVfoB);
  EXPECT_EQ(t.take(), Lines{"the replies from " + kWhere + " are good again"});
}

TEST(StatusLinesTest, TrackingAndKeyingAreToldWithTheOffsetAndWho) {
  ToldRun t;
  t.run.fromRadio(kVfoA + kVfoB);
  t.take();
  t.run.key(" ");
  EXPECT_EQ(t.take(), Lines{"tracking on: B = A - 5.000 kHz"});
  t.run.fromRadio(kVfoA);
  EXPECT_EQ(t.take(), Lines{}) << "a retune changes nothing the screen tells";
  t.run.key("3");
  EXPECT_EQ(t.take(), Lines{"tracking on: B = A + 3.000 kHz"});
  t.run.key(" ");
  EXPECT_EQ(t.take(), Lines{"tracking off"});
  t.run.guestCommands("TX;", "rigctl client 2");
  EXPECT_EQ(t.take(), Lines{"transmitting: keyed by rigctl client 2"});
  t.run.guestCommands("MD2;", "rigctl client 2");
  EXPECT_EQ(t.take(), Lines{});
  t.run.guestCommands("RX;", "rigctl client 2");
  EXPECT_EQ(t.take(), Lines{"receiving: unkeyed by rigctl client 2"});
}

}  // namespace
}  // namespace dorvane
