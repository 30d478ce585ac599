// SPDX-License-Identifier: GPL-3.0-or-later
// Reading dorvane's command line: what each form asks for, and the usage errors.
#include "command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dorvane {
namespace {

using Action = Settings::Action;

// Feeds lists of words to readCommandLine and checks the Settings that come back, then hands such
// Settings to the functions that use them: port1 picks the port, environmentUsageError and
// runUsageError judge what the words alone cannot tell, and commandText and settingsText write the
// choices down again. A mistake is not thrown but left as text in usageError, where an empty text
// means the words were accepted. Nearly all tests walk a table of rows in one loop, and the row's
// name or one of its words labels a failure. The tests share no state, so a row can be added
// without regard to the others.
struct Good {
  const char* name;
  std::vector<std::string> arguments;
  Action action;
  // Unset when no DEVICE word was given, which differs from a device with an empty name, a usage
  // error.
  std::optional<std::string> device;
  // 4800 in the rows that give no speed, as that is the default.
  unsigned speed;
  // Plain on or off; Settings also knows "not given", which the loop below folds into off.
  bool noDsr;
  bool noCts;
};

// The later of two speeds wins, so -s 9600 --speed 19200 gives 19200. Help ends the reading at
// once: the unknown option and the two devices after it raise no error. In -Vh the first letter
// decides, so the action is version.
TEST(CommandLineTest, GoodCommandLinesAskForWhatTheySay) {
  const std::vector<Good> cases = {
      {"nothing", {}, Action::run, std::nullopt, 4800, false, false},
      {"device", {"/dev/ttyUSB0"}, Action::run, "/dev/ttyUSB0", 4800, false, false},
      {"short speed apart",
       {"-s", "38400", "/dev/ttyUSB0"},
       Action::run,
       "/dev/ttyUSB0",
       38400,
       false,
       false},
      {"short speed joined", {"-s115200"}, Action::run, std::nullopt, 115200, false, false},
      {"long speed apart", {"--speed", "1200"}, Action::run, std::nullopt, 1200, false, false},
      {"long speed joined", {"--speed=57600"}, Action::run, std::nullopt, 57600, false, false},
      {"options after the device",
       {"/dev/ttyS1", "--no-dsr", "-s", "9600"},
       Action::run,
       "/dev/ttyS1",
       9600,
       true,
       false},
      {"the last speed counts",
       {"-s", "9600", "--speed", "19200"},
       Action::run,
       std::nullopt,
       19200,
       false,
       false},
      {"both cable options", {"--no-cts", "--no-dsr"}, Action::run, std::nullopt, 4800, true, true},
      {"a device after --", {"--", "-odd"}, Action::run, "-odd", 4800, false, false},
      {"a lone dash is a device", {"-"}, Action::run, "-", 4800, false, false},
      {"probe everything", {"--probe"}, Action::probe, std::nullopt, 4800, false, false},
      {"probe one device",
       {"--probe", "/dev/ttyUSB1"},
       Action::probe,
       "/dev/ttyUSB1",
       4800,
       false,
       false},
      {"help", {"-h"}, Action::help, std::nullopt, 4800, false, false},
      {"long help", {"--help"}, Action::help, std::nullopt, 4800, false, false},
      {"version", {"-V"}, Action::version, std::nullopt, 4800, false, false},
      {"long version", {"--version"}, Action::version, std::nullopt, 4800, false, false},
      {"help ends the reading",
       {"--help", "--bogus", "a", "b"},
       Action::help,
       std::nullopt,
       4800,
       false,
       false},
      {"letters in one word", {"-Vh"}, Action::version, std::nullopt, 4800, false, false},
  };
  for (const Good& c : cases) {
    const Settings line = readCommandLine(c.arguments);
    // No row gives --all, so it has to stay off everywhere.
    EXPECT_FALSE(line.all) << c.name;
    EXPECT_EQ(line.usageError, "") << c.name;
    EXPECT_EQ(line.action, c.action) << c.name;
    EXPECT_EQ(line.device, c.device) << c.name;
    EXPECT_EQ(line.speed, c.speed) << c.name;
    // noDsr is optional in Settings, so an option that was not given counts as false here; the
    // test of --push shows the difference between unset and set.
    EXPECT_EQ(line.noDsr.value_or(false), c.noDsr) << c.name;
    EXPECT_EQ(line.noCts.value_or(false), c.noCts) << c.name;
  }
}

TEST(CommandLineTest, TheProbeTakesSeveralDevicesOrAll) {
  // The option stands between the two devices, so the number of devices allowed can be judged only
  // after the last word: without --probe the same two would be a usage error.
  const Settings several = readCommandLine({"/dev/ttyUSB0", "--probe", "/dev/ttyUSB1"});
  EXPECT_EQ(several.usageError, "");
  EXPECT_EQ(several.action, Settings::Action::probe);
  // The devices keep the order in which they were given.
  EXPECT_EQ(several.devices, (std::vector<std::string>{"/dev/ttyUSB0", "/dev/ttyUSB1"}));
  EXPECT_FALSE(several.all);
  // --all comes before the --probe it depends on and is still accepted, so this pair too must be
  // checked after all words are read.
  const Settings all = readCommandLine({"--all", "--probe"});
  EXPECT_EQ(all.usageError, "");
  EXPECT_TRUE(all.all);
  // With --all the list stays empty; naming a device as well is refused, as the table of usage
  // errors shows.
  EXPECT_TRUE(all.devices.empty());
}

// The offered speeds are a closed list, and a value has to match one of them as text, not merely
// as a number.
TEST(CommandLineTest, EveryOfferedSpeedIsTakenAndNoOther) {
  for (unsigned speed : {1200u, 2400u, 4800u, 9600u, 19200u, 38400u, 57600u, 115200u}) {
    const Settings line = readCommandLine({"--speed", std::to_string(speed)});
    EXPECT_EQ(line.usageError, "") << speed;
    EXPECT_EQ(line.speed, speed);
    // Tells a speed that was asked for from the default: --speed 4800 and no option at all both
    // leave speed at 4800, but only the first sets this.
    EXPECT_TRUE(line.speedGiven);
  }
  // Near misses of each sort. "04800", "+4800" and "4800 " would pass a lenient number parser as
  // 4800, and the last value is too large for 64 bits, so it must be refused and not wrapped
  // round.
  for (const char* speed : {"300", "600", "1800", "14400", "230400", "0", "04800", "4800.0",
                            "+4800", "4800 ", "", "fast", "99999999999999999999"}) {
    // The empty text is still a word of its own, so it is a bad value and not a missing one.
    const Settings line = readCommandLine({"-s", speed});
    EXPECT_NE(line.usageError, "") << "'" << speed << "'";
  }
  EXPECT_FALSE(readCommandLine({}).speedGiven);
}

struct Bad {
  // Must hold at least one word, since the loops print arguments[0] when a row fails.
  std::vector<std::string> arguments;
  // The whole message, compared exactly; a change of wording in the parser has to be made here
  // too.
  const char* error;
};

// Words are read from left to right, so --bogus before --help is an error although --bogus after
// it is not. Long options have to be spelled out, hence --spee is unknown. In -sx the rest of the
// word is the value, so the message speaks of 'x'. An option that lacks its value is reported
// apart from one whose value is bad.
TEST(CommandLineTest, UsageErrorsNameWhatWasWrong) {
  const std::vector<Bad> cases = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"-sx"},
       "'x' is not a speed -s takes (1200, 2400, 4800, 9600, 19200, 38400, 57600 or "
       "115200)"},
      {{"--speed", "300"},
       "'300' is not a speed --speed takes (1200, 2400, 4800, 9600, 19200, "
       "38400, 57600 or 115200)"},
      {{"--speed"}, "option '--speed' needs a value (BAUD)"},
      {{"/dev/a", "-s"}, "option '-s' needs a value (BAUD)"},
      {{"--no-dsr=1"}, "option '--no-dsr' takes no value"},
      {{"--help=me"}, "option '--help' takes no value"},
      {{"/dev/a", "/dev/b"}, "more than one DEVICE ('/dev/a' and '/dev/b')"},
      {{"--all"}, "option '--all' goes only with --probe"},
      {{"--all=yes", "--probe"}, "option '--all' takes no value"},
      {{"--probe", "--all", "/dev/a"}, "--probe --all takes no DEVICE ('/dev/a')"},
      {{"--probe=/dev/a"}, "option '--probe' takes no value"},
      {{"--bogus", "--help"}, "unknown option '--bogus'"},
      {{"--spee", "4800"}, "unknown option '--spee'"},
      {{""}, "DEVICE is empty"},
      {{"--probe", ""}, "DEVICE is empty"},
  };
  for (const Bad& c : cases) {
    EXPECT_EQ(readCommandLine(c.arguments).usageError, c.error) << c.arguments[0];
  }
  // The program's name, the pointer to --help and the line end are added here, so the messages in
  // usageError carry none of them.
  EXPECT_EQ(usageErrorLine("unknown option '-x'"),
            "dorvane: unknown option '-x'; see 'dorvane --help'\n");
}

// An empty variable matters only if the run would take its device from it. A DEVICE word, --help,
// --version or --probe makes it irrelevant, so these rows expect no error.
TEST(CommandLineTest, AnEmptyDorvaneCom1IsAUsageErrorWhenItWouldNameTheDevice) {
  const struct {
    std::vector<std::string> arguments;
    // nullptr stands for a variable that is not set, "" for one that is set to nothing; only the
    // second can be an error.
    const char* dorvaneCom1;
    const char* error;
  } cases[] = {
      {{}, "", "DORVANE_COM1 is set but empty"},
      {{"-s", "9600"}, "", "DORVANE_COM1 is set but empty"},
      {{}, nullptr, ""},
      {{}, "/dev/ttyUSB0", ""},
      {{"/dev/ttyUSB0"}, "", ""},  // DEVICE wins
      {{"--help"}, "", ""},
      {{"--version"}, "", ""},
      {{"--probe"}, "", ""},
  };
  for (const auto& c : cases) {
    // The row without arguments needs its own label, because arguments[0] of an empty vector is
    // undefined.
    EXPECT_EQ(environmentUsageError(readCommandLine(c.arguments), c.dorvaneCom1), c.error)
        << (c.arguments.empty() ? "no arguments" : c.arguments[0]) << ", DORVANE_COM1 "
        << (c.dorvaneCom1 ? c.dorvaneCom1 : "unset");
  }
}

// The device is replaced but the cable flags are joined: a line marked missing by either side
// stays missing. With {true, false} from the environment and --no-cts among the words, the port
// gets {true, true}, even though DEVICE has replaced the environment's /dev/ttyS0.
TEST(CommandLineTest, DeviceWinsOverTheEnvironmentAndCableOptionsAddToIt) {
  struct Case {
    std::vector<std::string> arguments;
    // What the environment gives; the inner braces hold noDsr and then noCts.
    HostPort environment;
    HostPort port;
  };
  const std::vector<Case> cases = {
      {{"/dev/ttyUSB3"}, {"/dev/ttyS0", {}}, {"/dev/ttyUSB3", {}}},
      {{}, {"/dev/ttyACM0", {}}, {"/dev/ttyACM0", {}}},
      {{"--no-dsr"}, {"/dev/ttyS0", {}}, {"/dev/ttyS0", {true, false}}},
      {{"--no-cts", "/dev/ttyUSB0"}, {"/dev/ttyS0", {true, false}}, {"/dev/ttyUSB0", {true, true}}},
      {{}, {"/dev/ttyS0", {false, true}}, {"/dev/ttyS0", {false, true}}},
  };
  for (const Case& c : cases) {
    const HostPort port = port1(readCommandLine(c.arguments), c.environment);
    EXPECT_EQ(port.device, c.port.device);
    EXPECT_EQ(port.cable.noDsr, c.port.cable.noDsr) << port.device;
    EXPECT_EQ(port.cable.noCts, c.port.cable.noCts) << port.device;
  }
}

TEST(CommandLineTest, RigctldTakesAnAddressAndPort) {
  // Without the option there is no address at all, not a default one.
  EXPECT_EQ(readCommandLine({}).rigctld, std::nullopt);
  // Reads the words and writes the parsed address back as text. A refused address shows up as
  // "(none)", so a failure is a plain mismatch and an empty optional is never dereferenced.
  const auto address = [](const std::vector<std::string>& arguments) {
    const std::optional<ListenAddress> parsed = readCommandLine(arguments).rigctld;
    return parsed ? listenAddressText(*parsed) : "(none)";
  };
  // A port alone listens on the loopback address; listening on all interfaces has to be asked for,
  // as in the next line.
  EXPECT_EQ(address({"--rigctld", "4532"}), "127.0.0.1:4532");
  EXPECT_EQ(address({"--rigctld=0.0.0.0:4534", "/dev/ttyUSB0"}), "0.0.0.0:4534");
  // The brackets part the colons of an IPv6 address from the one before the port.
  EXPECT_EQ(address({"--rigctld", "[::1]:4535"}), "[::1]:4535");
  // A host name is refused because only numeric addresses, localhost and * are taken. The message
  // quotes the whole value first and then the part that is wrong.
  const std::vector<Bad> cases = {
      {{"--rigctld"}, "option '--rigctld' needs a value ([ADDR:]PORT)"},
      {{"--rigctld", "99999"}, "--rigctld '99999': port '99999' is not a number from 1 to 65535"},
      {{"--rigctld=example.org:4532"},
       "--rigctld 'example.org:4532': 'example.org' is not an address (a numeric IPv4 address, "
       "[IPv6 address], localhost or *)"},
  };
  for (const Bad& c : cases) {
    EXPECT_EQ(readCommandLine(c.arguments).usageError, c.error) << c.arguments[0];
  }
}

TEST(CommandLineTest, PaceTakesAWholeNumberOfCyclesASecond) {
  // Unset and 0 are different answers: 0 is a pace that can be asked for, as the first row shows.
  EXPECT_EQ(readCommandLine({}).pace, std::nullopt);
  const struct {
    std::vector<std::string> arguments;
    // Compared only in rows without an error; in the others it is unset and not looked at.
    std::optional<unsigned> pace;
    std::string error;
  } cases[] = {
      {{"--pace", "0"}, 0u, ""},
      {{"--pace", "5", "/dev/ttyUSB0"}, 5u, ""},
      {{"--pace=1000"}, 1000u, ""},
      {{"--pace", "1001"},
       std::nullopt,
       "'1001' is not a pace --pace takes (0 to 1000 cycles a second)"},
      {{"--pace=-1"}, std::nullopt, "'-1' is not a pace --pace takes (0 to 1000 cycles a second)"},
      {{"--pace", "2.5"},
       std::nullopt,
       "'2.5' is not a pace --pace takes (0 to 1000 cycles a second)"},
      {{"--pace"}, std::nullopt, "option '--pace' needs a value (HZ)"},
  };
  for (const auto& c : cases) {
    const Settings line = readCommandLine(c.arguments);
    EXPECT_EQ(line.usageError, c.error) << c.arguments[0];
    // After a usage error the rest of Settings is not checked, so the parser may leave pace as it
    // likes then.
    if (c.error.empty()) {
      EXPECT_EQ(line.pace, c.pace) << c.arguments.back();
    }
  }
}

TEST(CommandLineTest, TxLimitTakesAWholeNumberOfSecondsUpToAnHour) {
  // As with --pace, unset is kept apart from a limit of 0.
  EXPECT_EQ(readCommandLine({}).txLimit, std::nullopt);
  // The common end of the messages for a bad value; each row puts the quoted value in front.
  // --tx-limit= has an empty value and gets this message with '', while --tx-limit as the last
  // word has no value and gets the other one.
  const std::string range = " is not a limit --tx-limit takes (0 to 3600 seconds)";
  const struct {
    std::vector<std::string> arguments;
    std::optional<unsigned> limit;
    std::string error;
  } cases[] = {
      {{"--tx-limit", "0"}, 0u, ""},
      {{"--tx-limit=3600"}, 3600u, ""},
      {{"--tx-limit", "30", "/dev/ttyUSB0"}, 30u, ""},
      {{"--tx-limit", "3601"}, std::nullopt, "'3601'" + range},
      {{"--tx-limit=-1"}, std::nullopt, "'-1'" + range},
      {{"--tx-limit", "1e3"}, std::nullopt, "'1e3'" + range},
      {{"--tx-limit="}, std::nullopt, "''" + range},
      {{"--tx-limit"}, std::nullopt, "option '--tx-limit' needs a value (SECONDS)"},
  };
  for (const auto& c : cases) {
    const Settings line = readCommandLine(c.arguments);
    EXPECT_EQ(line.usageError, c.error) << c.arguments[0];
    // The limit counts only when the words were accepted.
    if (c.error.empty()) {
      EXPECT_EQ(line.txLimit, c.limit) << c.arguments.back();
    }
  }
}

// --track alone is a switch and takes no next word (that would be DEVICE); its offset comes
// after "=": VFO B from VFO A in hertz, or kilohertz with k, to the hertz and at most 10 MHz.
TEST(CommandLineTest, TrackTakesAnOffsetOnlyAfterAnEqualsSign) {
  // The end of each message for a bad offset, with the refused value quoted in front of it.
  const std::string takes =
      " is not an offset --track takes (hertz, or kHz with k, VFO B from VFO A: +5000, -2k, 0; "
      "at most 10000k)";
  const struct {
    std::vector<std::string> arguments;
    // Also false for --track=off, which is a valid word and not an error.
    bool track;
    // In hertz: 1.5k gives 1500 and -0.125K gives -125. 1.2345k would be 1234.5 Hz and is refused,
    // as is 10001k, which is 1000 Hz over the limit. A later plain --track clears an earlier
    // offset, so it is unset there while track is true.
    std::optional<long long> offset;
    std::optional<std::string> device;
    std::string error;
  } cases[] = {
      {{}, false, std::nullopt, std::nullopt, ""},
      {{"--track"}, true, std::nullopt, std::nullopt, ""},
      {{"--track", "5000"}, true, std::nullopt, "5000", ""},
      {{"--track=+5000"}, true, 5000, std::nullopt, ""},
      {{"--track=5000"}, true, 5000, std::nullopt, ""},
      {{"--track=-2k", "/dev/ttyUSB0"}, true, -2000, "/dev/ttyUSB0", ""},
      {{"--track=0"}, true, 0, std::nullopt, ""},
      {{"--track=1.5k"}, true, 1500, std::nullopt, ""},
      {{"--track=-0.125K"}, true, -125, std::nullopt, ""},
      {{"--track=10000k"}, true, 10'000'000, std::nullopt, ""},
      {{"--track=+5000", "--track"}, true, std::nullopt, std::nullopt, ""},
      {{"--track=off"}, false, std::nullopt, std::nullopt, ""},
      {{"--track=10001k"}, false, std::nullopt, std::nullopt, "'10001k'" + takes},
      {{"--track=1.5"}, false, std::nullopt, std::nullopt, "'1.5'" + takes},
      {{"--track=1.2345k"}, false, std::nullopt, std::nullopt, "'1.2345k'" + takes},
      {{"--track=k"}, false, std::nullopt, std::nullopt, "'k'" + takes},
      {{"--track=+"}, false, std::nullopt, std::nullopt, "'+'" + takes},
      {{"--track=5 kHz"}, false, std::nullopt, std::nullopt, "'5 kHz'" + takes},
      {{"--track="}, false, std::nullopt, std::nullopt, "''" + takes},
  };
  for (const auto& c : cases) {
    // The first row has no words, so arguments[0] may be read only after this check.
    const std::string shown = c.arguments.empty() ? "" : c.arguments[0];
    const Settings line = readCommandLine(c.arguments);
    EXPECT_EQ(line.usageError, c.error) << shown;
    // The remaining fields have no promised value once the words were refused.
    if (!c.error.empty()) continue;
    EXPECT_EQ(line.track, c.track) << shown;
    EXPECT_EQ(line.trackOffset, c.offset) << shown;
    EXPECT_EQ(line.device, c.device) << shown;
  }
  // Written down as the command line and the settings file give it.
  for (const std::string given : {"--track", "--track=+5000", "--track=-2000"}) {
    const Settings settings = readCommandLine({given});
    // Only what was given is written: the default speed does not appear, because no speed option
    // was read.
    EXPECT_EQ(commandText(settings), "dorvane " + given);
    // "--track=" is eight characters long, so substr(8) leaves the offset: "--track=+5000" becomes
    // "track = +5000". The plain switch has no offset and is written as "on".
    EXPECT_EQ(settingsText(settings),
              "track = " + (given == "--track" ? std::string("on") : given.substr(8)) + "\n");
  }
}

// Without a screen something must use the radio: a client, or tracking; the settings file may
// give either (the check comes once it is read).
TEST(CommandLineTest, NoScreenNeedsRigctldOrTrack) {
  const std::string needs =
      "--no-screen needs --rigctld or --track: without a screen, a client or tracking nothing "
      "would use the radio";
  EXPECT_EQ(runUsageError(readCommandLine({"--no-screen"})), needs);
  // --track=off is a track option that leaves tracking off, so it does not meet the need.
  EXPECT_EQ(runUsageError(readCommandLine({"--no-screen", "--track=off"})), needs);
  EXPECT_EQ(runUsageError(readCommandLine({"--no-screen", "--rigctld", "4532"})), "");
  EXPECT_EQ(runUsageError(readCommandLine({"--no-screen", "--track"})), "");
  EXPECT_EQ(runUsageError(readCommandLine({})), "");
  // Help never uses the radio, so the rule does not apply to it.
  EXPECT_EQ(runUsageError(readCommandLine({"--no-screen", "--help"})), "");
  // This one is found while reading the words, before runUsageError has a say.
  EXPECT_EQ(readCommandLine({"--no-screen=yes"}).usageError, "option '--no-screen' takes no value");
}

TEST(CommandLineTest, AWordInAMessageIsCutAt60CharactersAndShowsNoControlCharacter) {
  const std::string sixty(60, 'x');
  // 61 characters in 122 bytes. The cut after 60 characters must fall at byte 120; a cut that
  // counted bytes would keep only 30 of them.
  const std::string accents = [] {
    std::string word;
    for (int i = 0; i < 61; ++i) word += "\xc3\xa9";  // é, two bytes each
    return word;
  }();
  // The dashes count towards the 60: "--" with 58 letters is shown whole, while "--" with 60
  // letters loses two and gets "...". The C1 row splits its literals because a hex escape takes
  // every hex digit that follows, so "\x9b2J" in one piece would not be the byte 9b and then "2J".
  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{"--" + sixty.substr(2)},
       "unknown option '--xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'"},
      {{"--" + sixty},
       "unknown option '--xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...'"},
      {{"--speed", "\x1b[2J\x1b]0;owned\x07"},
       "'\\x1b[2J\\x1b]0;owned\\x07' is not a speed --speed takes (1200, 2400, 4800, 9600, 19200, "
       "38400, 57600 or 115200)"},
      {{"--pace", "\x7f\r"}, "'\\x7f\\x0d' is not a pace --pace takes (0 to 1000 cycles a second)"},
      // C1 controls, in UTF-8 and as the bare bytes an 8-bit terminal obeys.
      {{"--pace", "\xc2\x9b" "2J\x9b" "2J"},
       "'\\xc2\\x9b2J\\x9b2J' is not a pace --pace takes (0 to 1000 cycles a second)"},
      // Characters, not bytes, and never half of one.
      {{"--pace", accents},
       "'" + accents.substr(0, 120) +
           "...' is not a pace --pace takes (0 to 1000 cycles a second)"},
      {{"--rigctld", std::string(10'000'000, '9')},
       "--rigctld '" + std::string(60, '9') + "...': not [ADDR:]PORT"},
      {{"--rigctld", "\x1b:4532"},
       "--rigctld '\\x1b:4532': '\\x1b' is not an address (a numeric IPv4 address, [IPv6 address], "
       "localhost or *)"},
  };
  for (const auto& c : cases) {
    // The label is cut to 80 bytes, or a failure in the row with ten million digits would print
    // them all.
    EXPECT_EQ(readCommandLine(c.arguments).usageError, c.error) << c.arguments.back().substr(0, 80);
  }
}

TEST(CommandLineTest, TheCommandTextNamesSpeedMissingLinesAndTheDeviceAsTheShellTakesIt) {
  struct Case {
    std::string device;
    unsigned speed;
    // When false, noDsr is left unset and not set to false, as after a command line without the
    // option.
    bool dsrOff;
    bool ctsOff;
    std::string command;
  };
  // A path with a space goes into single quotes. A quote inside the path has to close them, stand
  // escaped and open them again, so /tmp/it's becomes '/tmp/it'\''s'. Plain paths stay unquoted.
  const std::vector<Case> cases = {
      {"/dev/ttyUSB0", 4800, false, false, "dorvane --speed 4800 /dev/ttyUSB0"},
      {"/dev/ttyUSB0", 38400, true, false, "dorvane --speed 38400 --no-dsr /dev/ttyUSB0"},
      {"/dev/ttyS0", 9600, true, true, "dorvane --speed 9600 --no-dsr --no-cts /dev/ttyS0"},
      {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2-if00-port0", 4800, false, true,
       "dorvane --speed 4800 --no-cts /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2-if00-port0"},
      {"/tmp/my radio", 4800, false, false, "dorvane --speed 4800 '/tmp/my radio'"},
      {"/tmp/it's", 4800, false, false, "dorvane --speed 4800 '/tmp/it'\\''s'"},
  };
  for (const Case& c : cases) {
    Settings found;
    found.device = c.device;
    found.speed = c.speed;
    // Marks the speed as chosen, so that even 4800, the default, is written out.
    found.speedGiven = true;
    if (c.dsrOff) found.noDsr = true;
    if (c.ctsOff) found.noCts = true;
    EXPECT_EQ(commandText(found), c.command) << c.device;
  }
}

TEST(CommandLineTest, PushIsASwitchThatIsWrittenBack) {
  const Settings off = readCommandLine({"/dev/ttyUSB0"});
  // Unset and not false, so that "not mentioned" can be told from a choice.
  EXPECT_FALSE(off.push.has_value());
  EXPECT_EQ(commandText(off).find("--push"), std::string::npos);
  const Settings on = readCommandLine({"--push", "/dev/ttyUSB0"});
  EXPECT_EQ(on.usageError, "");
  EXPECT_EQ(on.push, std::optional<bool>(true));
  EXPECT_NE(commandText(on).find("--push"), std::string::npos);
  // The settings file spells the switch as yes, although the command line takes no value for it,
  // as the last check shows.
  EXPECT_NE(settingsText(on).find("push = yes\n"), std::string::npos);
  EXPECT_NE(readCommandLine({"--push=on"}).usageError, "");
}

TEST(CommandLineTest, HelpNamesEveryOptionVariableAndKeyAndVersionIsTheProjects) {
  const std::string help = helpText();
  // Looks for each text as a whole, spacing included, so rewording the help can fail here even if
  // the option is still described.
  for (const char* word : {"Usage: dorvane [OPTIONS] [DEVICE]",
                           "-s, --speed BAUD",
                           "--no-dsr",
                           "--no-cts",
                           "-h, --help",
                           "-V, --version",
                           "DORVANE_COM1",
                           "DORVANE_COM1_NO_DSR",
                           "DORVANE_COM1_NO_CTS",
                           "Space bar",
                           "Alt-X",
                           "1 to 9",
                           "- and 1-9",
                           "> and <",
                           "115200",
                           "man dorvane",
                           "man -l man/dorvane.1",
                           "--rigctld [ADDR:]PORT",
                           "localhost",
                           "--probe [--all | DEVICE...]",
                           "--all",
                           "--pace HZ",
                           "--push"}) {
    EXPECT_NE(help.find(word), std::string::npos) << word;
  }
  std::size_t start = 0;
  // Walks the help line by line; start is always the first character of a line, and the loop ends
  // once the last line end is passed.
  while (start < help.size()) {
    const std::size_t end = help.find('\n', start);
    // Has to stop the test: npos + 1 wraps round to 0, and the loop would begin again at the first
    // line for ever.
    ASSERT_NE(end, std::string::npos) << "help ends without a line end";
    // Counts bytes without the line end, so that a line fits a terminal 80 columns wide.
    EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
    start = end + 1;
  }
  // The macro is a string literal that the compiler joins with its neighbours, so the expected
  // text follows the build's version.
  EXPECT_EQ(versionText(), "dorvane " DORVANE_PROJECT_VERSION "\n");
}

}  // namespace
}  // namespace dorvane
