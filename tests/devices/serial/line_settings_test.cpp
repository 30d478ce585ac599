// SPDX-License-Identifier: GPL-3.0-or-later
// Reading serial settings texts: the tracker's own text in its spellings, options, and texts
// that cannot be read.
#include "devices/serial/line_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "devices/text/run_error.h"

namespace dorvane {
namespace {

// Checks how a settings text such as "com1:4800,N,8,2,DS8" becomes a LineSettings, and which texts
// are refused with error 64. Accepted texts are compared field by field against trackerSettings,
// either as it stands or with a few fields changed, and a mismatch prints both sides through
// describe. Refused texts go through errorNumberOf or a try block that also checks the message. A
// field added to LineSettings has to be added to the comparison and to describe, or a difference
// in it goes unseen.
bool sameSettings(const LineSettings& a, const LineSettings& b) {
  return a.port == b.port && a.speed == b.speed && a.parity == b.parity &&
         a.dataBits == b.dataBits && a.stopBits == b.stopBits && a.ctsTimeout == b.ctsTimeout &&
         a.dsrTimeout == b.dsrTimeout && a.cdTimeout == b.cdTimeout &&
         a.openTimeout == b.openTimeout && a.receiveBufferSize == b.receiveBufferSize &&
         a.transmitBufferSize == b.transmitBufferSize;
}

// Spells out the compared fields for failure messages. Parity is a char, so it is wrapped in a
// string; std::to_string would print its character code instead of the letter.
std::string describe(const LineSettings& s) {
  return "port " + std::to_string(s.port) + " speed " + std::to_string(s.speed) + " parity " +
         std::string(1, s.parity) + " data " + std::to_string(s.dataBits) + " stop " +
         std::to_string(s.stopBits) + " cts " + std::to_string(s.ctsTimeout) + " dsr " +
         std::to_string(s.dsrTimeout) + " cd " + std::to_string(s.cdTimeout) + " open " +
         std::to_string(s.openTimeout) + " rb " + std::to_string(s.receiveBufferSize) + " tb " +
         std::to_string(s.transmitBufferSize);
}

// The number of the RunError that reading the text raises, or -1 when it reads.
int errorNumberOf(const std::string& text) {
  // Only a RunError is turned into a number. Any other exception leaves the function and fails the
  // test that called it.
  try {
    readLineSettings(Text(text));
  } catch (const RunError& error) {
    return error.number();
  }
  return -1;
}

// The values expected for the tracker's text, and the base that other cases change. Only DS8 is
// given as an option, so the rest are defaults: 1000 for CTS, 0 for CD and 512 for both buffers.
// The open timeout is ten times the larger of the DSR and CD timeouts, here 10 * 8 = 80; the CTS
// timeout does not count, or it would be 10000.
LineSettings trackerSettings() {
  LineSettings s;
  s.port = 1;
  s.speed = 4800;
  s.parity = 'N';
  s.dataBits = 8;
  s.stopBits = 2;
  s.ctsTimeout = 1000;
  s.dsrTimeout = 8;
  s.cdTimeout = 0;
  s.openTimeout = 80;
  s.receiveBufferSize = 512;
  s.transmitBufferSize = 512;
  return s;
}

TEST(LineSettingsTest, TrackerTextReadsTheSameInEverySpelling) {
  // Upper and lower case read the same, and blanks and tabs are skipped wherever they stand, even
  // inside an option as in "D S 8".
  for (const char* text :
       {"com1:4800,N,8,2,DS8", "COM1:4800,N,8,2,DS8", "com1:4800,n,8,2,ds8",
        "com1:4800, N, 8, 2, DS8", "Com1 : 4800 ,N ,8 ,2 ,D S 8 ", "\tcom1:\t4800,N,8,2,DS8"}) {
    const auto got = readLineSettings(Text(text));
    EXPECT_TRUE(sameSettings(got, trackerSettings())) << text << ": " << describe(got);
  }
}

TEST(LineSettingsTest, FieldsAndOptionsSetTheirValues) {
  struct Case {
    const char* text;
    LineSettings expected;
  };
  // Copies the tracker's settings and applies one change, so each case names only the fields its
  // text alters. A case that drops DS8 must also set openTimeout, because that value is derived
  // from it.
  auto with = [](auto change) {
    LineSettings s = trackerSettings();
    change(s);
    return s;
  };
  // An option without a number counts as 0 for CS and DS, while a bare OP keeps the derived open
  // timeout. An OP with a number wins over the derived value whether it comes before or after DS.
  const Case cases[] = {
      {"COM2:4800,N,8,2,DS8", with([](LineSettings& s) { s.port = 2; })},
      {"COM1:9600,E,7,1,DS8", with([](LineSettings& s) {
         s.speed = 9600, s.parity = 'E', s.dataBits = 7, s.stopBits = 1;
       })},
      {"COM1:75,O,5,1,DS8",
       with([](LineSettings& s) { s.speed = 75, s.parity = 'O', s.dataBits = 5, s.stopBits = 1; })},
      {"COM1:19200,N,8,2,DS8", with([](LineSettings& s) { s.speed = 19200; })},
      {"COM1:4800,N,8,2", with([](LineSettings& s) { s.dsrTimeout = 0, s.openTimeout = 0; })},
      {"COM1:4800,N,8,2,CD20,DS8",
       with([](LineSettings& s) { s.cdTimeout = 20, s.openTimeout = 200; })},
      {"COM1:4800,N,8,2,DS8,CS0", with([](LineSettings& s) { s.ctsTimeout = 0; })},
      {"COM1:4800,N,8,2,DS8,CS", with([](LineSettings& s) { s.ctsTimeout = 0; })},
      {"COM1:4800,N,8,2,DS", with([](LineSettings& s) { s.dsrTimeout = 0, s.openTimeout = 0; })},
      {"COM1:4800,N,8,2,DS8,OP500", with([](LineSettings& s) { s.openTimeout = 500; })},
      {"COM1:4800,N,8,2,OP500,DS8", with([](LineSettings& s) { s.openTimeout = 500; })},
      {"COM1:4800,N,8,2,DS8,OP", with([](LineSettings& s) { s.openTimeout = 80; })},
      {"COM1:4800,N,8,2,DS8,RB1024,TB64",
       with([](LineSettings& s) { s.receiveBufferSize = 1024, s.transmitBufferSize = 64; })},
      // Ten times the larger timeout, capped at 65535.
      {"COM1:4800,N,8,2,DS6553",
       with([](LineSettings& s) { s.dsrTimeout = 6553, s.openTimeout = 65530; })},
      {"COM1:4800,N,8,2,DS6554",
       with([](LineSettings& s) { s.dsrTimeout = 6554, s.openTimeout = 65535; })},
      {"COM1:4800,N,8,2,DS65535,CS65535", with([](LineSettings& s) {
         // Ten times 65535 is 655350, so the open timeout stops at the cap of 65535.
         s.dsrTimeout = 65535, s.ctsTimeout = 65535, s.openTimeout = 65535;
       })},
  };
  for (const auto& c : cases) {
    const auto got = readLineSettings(Text(c.text));
    EXPECT_TRUE(sameSettings(got, c.expected))
        << c.text << "\n got  " << describe(got) << "\n want " << describe(c.expected);
  }
}

TEST(LineSettingsTest, EveryListedSpeedIsTakenAndNoOther) {
  for (std::uint32_t speed :
       {75, 110, 150, 300, 600, 1200, 1800, 2400, 4800, 9600, 19200, 38400, 57600, 115200}) {
    const std::string text = "com1:" + std::to_string(speed) + ",N,8,2";
    EXPECT_EQ(readLineSettings(Text(text)).speed, speed) << text;
  }
  // Some of these would pass if the number were cut to fewer bits: 4294967296 + 4800 becomes 4800
  // in 32 bits. The speed must be compared at its full size.
  for (long speed : {0L, 50L, 134L, 1000L, 4801L, 14400L, 28800L, 65535L, 65536L, 76800L, 115201L,
                     230400L, 4294967296L + 4800L}) {
    const std::string text = "com1:" + std::to_string(speed) + ",N,8,2";
    EXPECT_EQ(errorNumberOf(text), 64) << text;
  }
}

TEST(LineSettingsTest, UnreadableTextsRaiseBadFileName) {
  // Several entries sit just past an accepted limit: DS65536 is refused although DS65535 reads,
  // and RB needs a number above 0 although DS and CS may go without one. A line feed at the end is
  // refused too, so it is not a blank as a tab is.
  const char* cases[] = {
      // Port name.
      "", "com1", "com1,4800,N,8,2", "com3:4800,N,8,2,DS8", "com0:4800,N,8,2,DS8",
      "lpt1:4800,N,8,2,DS8", "co1:4800,N,8,2,DS8", "com12:4800,N,8,2,DS8", "xcom1:4800,N,8,2",
      // Speed.
      "com1:4800x,N,8,2,DS8", "com1:-4800,N,8,2,DS8", "com1:99999999999999999999,N,8,2",
      // Missing fields.
      "com1:", "com1:4800", "com1:4800,N", "com1:4800,N,8", "com1:,N,8,2,DS8", "com1:4800,,8,2,DS8",
      "com1:4800,N,,2,DS8", "com1:4800,N,8,,DS8", "com1:4800,N,8,2,",
      // Field values.
      "com1:4800,X,8,2,DS8", "com1:4800,NN,8,2,DS8", "com1:4800,8,N,2,DS8", "com1:4800,N,4,2",
      "com1:4800,N,9,2", "com1:4800,N,8,0", "com1:4800,N,8,3", "com1:4800,N,8,1.5",
      // Options.
      "com1:4800,N,8,2,DS8X", "com1:4800,N,8,2,DS65536", "com1:4800,N,8,2,XX8", "com1:4800,N,8,2,D",
      "com1:4800,N,8,2,RB0", "com1:4800,N,8,2,RB", "com1:4800,N,8,2,LF", "com1:4800,N,8,2,DS-8",
      // Garbage.
      ":::::", "com1:4800;N;8;2", "\x01\xff\x7f", "com1:4800,N,8,2,DS8\n"};
  for (const char* text : cases) {
    try {
      readLineSettings(Text(text));
      ADD_FAILURE() << "read without error: \"" << text << '"';
    } catch (const RunError& error) {
      EXPECT_EQ(error.number(), 64) << text;
      EXPECT_STREQ(error.what(), "Bad file name") << text;
    }
  }
}

TEST(LineSettingsTest, NulInsideTheTextIsNotABlank) {
  // The length of 20 counts the 19 visible characters and the NUL after them. Without it the
  // string would end before the NUL and read as the tracker's valid text.
  const std::string withNul("com1:4800,N,8,2,DS8\0", 20);
  EXPECT_EQ(errorNumberOf(withNul), 64);
}

}  // namespace
}  // namespace dorvane
