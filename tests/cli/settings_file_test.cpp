// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file: what each kind of file sets or why it is refused, where it is looked for,
// and how it stands under the command line and over the environment.
#include "settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "command_line.h"
#include "support/test_files.h"

namespace dorvane {
namespace {

using namespace std::string_literals;

// A listening address as --rigctld names it, "" for none.
std::string text(const std::optional<ListenAddress>& address) {
  // Addresses are compared as text, so that one that is missing and one that is set differ plainly
  // and a failure shows both readably.
  return address ? listenAddressText(*address) : "";
}

// readSettings gets the text itself, so no file has to exist here; the path only serves to name
// the place in an error, as in "path:2: ...".
const std::string kPath = "/home/op/.config/dorvane/dorvane.conf";

// For a case with an error the settings are left empty, as the test does not look at them then.
struct FileCase {
  const char* name;
  std::string text;
  std::string error;  // "" for a good file
  Settings settings;  // what a good file sets
};

// These are the values of the long example below; push and track have cases of their own.
Settings all() {
  Settings settings;
  settings.device = "/dev/serial/by-id/usb-FTDI_FT232R_A1B2-if00-port0";
  settings.speed = 38400;
  // The speed has a usual value even when no one chose it, so a separate flag tells a chosen speed
  // from that one.
  settings.speedGiven = true;
  settings.noDsr = true;
  // An explicit "no" is a setting of its own, not the same as leaving the name out: it later
  // switches off what the environment asks for.
  settings.noCts = false;
  settings.rigctld = ListenAddress{"127.0.0.1", 4533};
  settings.pace = 5;
  settings.txLimit = 60;
  return settings;
}

TEST(SettingsFileTest, AFileSetsWhatItNamesOrSaysWhichLineIsWrong) {
  const std::vector<FileCase> cases = {
      {"empty", "", "", {}},
      {"every setting, with comments and blanks",
       "# the station's TS-850S\n"
       "\n"
       "device = /dev/serial/by-id/usb-FTDI_FT232R_A1B2-if00-port0\n"
       "  speed=38400\n"
       "\t# no DSR on this cable\n"
       "no-dsr = yes\n"
       "no-cts = no\r\n"
       "rigctld = 127.0.0.1:4533\n"
       "pace = 5\n"
       "tx-limit = 60\n",
       "", all()},
      {"a bad transmit limit",
       "tx-limit = 3601\n",
       kPath + ":1: '3601' is not a limit --tx-limit takes (0 to 3600 seconds)",
       {}},
      {"a bad pace",
       "pace = fast\n",
       kPath + ":1: 'fast' is not a pace --pace takes (0 to 1000 cycles a second)",
       {}},
      {"switches in their other words", "no-dsr = off\nno-cts = true\n", "",
       [] {
         // "off" gives the same stored false as "no" does, and "true" the same as "yes".
         Settings s;
         s.noDsr = false;
         s.noCts = true;
         return s;
       }()},
      {"push on", "push = on\n", "",
       [] {
         Settings s;
         s.push = true;
         return s;
       }()},
      {"push off", "push = no\n", "",
       [] {
         // As with the cable switches, "no" must be stored as false, the value the file asked for.
         Settings s;
         s.push = false;
         return s;
       }()},
      {"a bad speed",
       "device = /dev/ttyUSB0\nspeed = 12345\n",
       kPath + ":2: '12345' is not a speed --speed takes (1200, 2400, 4800, 9600, 19200, 38400, "
               "57600 or 115200)",
       {}},
      {"a bad port",
       "rigctld = 99999\n",
       kPath + ":1: --rigctld '99999': port '99999' is not a number from 1 to 65535",
       {}},
      {"a bad switch",
       "# cable\nno-dsr = maybe\n",
       kPath + ":2: no-dsr takes yes or no, not 'maybe'",
       {}},
      {"no value", "device =\n", kPath + ":1: device has no value", {}},
      {"an unknown name",
       "speed = 4800\nbaud = 4800\n",
       kPath + ":2: unknown setting 'baud' (device, speed, no-dsr, no-cts, rigctld, log, pace, "
               "push, tx-limit, track)",
       {}},
      {"an option's own spelling",
       "--speed = 4800\n",
       kPath + ":1: unknown setting '--speed' (device, speed, no-dsr, no-cts, rigctld, log, pace, "
               "push, tx-limit, track)",
       {}},
      {"a name set twice",
       "speed = 4800\n\nspeed = 9600\n",
       kPath + ":3: speed is set twice (first on line 1)",
       {}},
      {"not name = value",
       "device /dev/ttyUSB0\n",
       kPath + ":1: 'device /dev/ttyUSB0' is not a 'name = value' line",
       {}},
      {"a NUL byte in a value",
       "speed = 9600\ndevice = /dev/tty\0USB0\n"s,
       kPath + ":2: a NUL byte: a settings file is text",
       {}},
      {"a NUL byte in a comment", "# \0\n"s, kPath + ":1: a NUL byte: a settings file is text", {}},
      {"a byte-order mark at the start",
       "\xef\xbb\xbf"
       "device = /dev/ttyUSB0\n",
       "",
       [] {
         Settings s;
         // The three bytes of the mark are skipped, so the first name is read as "device" and not
         // with the mark stuck to its front.
         s.device = "/dev/ttyUSB0";
         return s;
       }()},
      {"escape sequences are shown, not sent",
       "\x1b[2J\x1b]2;title\x07 = 1\n",
       kPath + ":1: unknown setting '\\x1b[2J\\x1b]2;title\\x07' (device, speed, no-dsr, no-cts, "
               "rigctld, log, pace, push, tx-limit, track)",
       {}},
      {"a long line is cut",
       std::string(10'000, 'a') + "\n",
       kPath + ":1: '" + std::string(60, 'a') + "...' is not a 'name = value' line",
       {}},
      {"a long value is cut",
       "no-cts = " + std::string(100, 'y') + "\n",
       kPath + ":1: no-cts takes yes or no, not '" + std::string(60, 'y') + "...'",
       {}},
      {"track on", "track = on\n", "",
       [] {
         // "on" turns tracking on and leaves the offset as a fresh Settings has it.
         Settings s;
         s.track = true;
         return s;
       }()},
      {"track at an offset", "track = -2k\n", "",
       [] {
         Settings s;
         s.track = true;
         // The k multiplies by 1000 and the sign is kept: -2k becomes -2000 hertz.
         s.trackOffset = -2000;
         return s;
       }()},
      {"track 0 is an offset, not off", "track = 0\n", "",
       [] {
         Settings s;
         // 0 could be taken for a switch's "off"; here it is a number, so tracking is on with no
         // distance between the VFOs. Only the word "off", in the next case, leaves the settings
         // as they were.
         s.track = true;
         s.trackOffset = 0;
         return s;
       }()},
      {"track off", "track = off\n", "", {}},
      {"a bad track",
       "track = 5 kHz\n",
       kPath + ":1: '5 kHz' is not an offset --track takes (hertz, or kHz with k, VFO B from VFO "
               "A: +5000, -2k, 0; at most 10000k)",
       {}},
      {"no-screen is for the command line",
       "no-screen = yes\n",
       kPath + ":1: unknown setting 'no-screen' (device, speed, no-dsr, no-cts, rigctld, log, "
               "pace, push, tx-limit, track)",
       {}},
      {"a comment after a value is part of it",
       "speed = 4800 # usual\n",
       kPath + ":1: '4800 # usual' is not a speed --speed takes (1200, 2400, 4800, 9600, 19200, "
               "38400, 57600 or 115200)",
       {}},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh Settings for each case keeps a value read in one from hiding a value missing in the
    // next.
    Settings read;
    EXPECT_EQ(readSettings(c.text, kPath, read), c.error);
    // After an error only the message is promised here; what the lines before the bad one may have
    // set is not checked.
    if (!c.error.empty()) continue;
    EXPECT_EQ(read.device, c.settings.device);
    EXPECT_EQ(read.speedGiven, c.settings.speedGiven);
    // Without a speed in the file, the number is just the usual one and says nothing about the
    // reading.
    if (c.settings.speedGiven) {
      EXPECT_EQ(read.speed, c.settings.speed);
    }
    EXPECT_EQ(read.noDsr, c.settings.noDsr);
    EXPECT_EQ(read.noCts, c.settings.noCts);
    EXPECT_EQ(text(read.rigctld), text(c.settings.rigctld));
    EXPECT_EQ(read.pace, c.settings.pace);
    EXPECT_EQ(read.txLimit, c.settings.txLimit);
    EXPECT_EQ(read.track, c.settings.track);
    EXPECT_EQ(read.trackOffset, c.settings.trackOffset);
    EXPECT_EQ(read.push, c.settings.push);
  }
}

// loadSettings on a file, its usage error.
std::string load(const std::string& path, bool named) {
  // The settings are thrown away; callers that need the values call loadSettings themselves. The
  // flag says whether the user named the file, which decides if its absence is an error.
  Settings settings;
  return loadSettings(path, named, settings);
}

TEST(SettingsFileTest, AMissingFileSetsNothingUnlessNamedAndAnUnreadableOneIsAnError) {
  testing::TempDir dir;
  const std::string missing = dir.path() + "/dorvane.conf";
  // The same missing path is tried both ways: looked for in its usual place it may be absent, but
  // a file the user asked for must be there.
  EXPECT_EQ(load(missing, false), "");
  EXPECT_EQ(load(missing, true),
            "cannot read the settings file " + missing + ": No such file or directory");
  EXPECT_EQ(load("", false), "");  // no HOME: no file to look for

  // A directory opens and cannot be read; as another user, a file without read permission.
  EXPECT_EQ(load(dir.path(), false),
            "cannot read the settings file " + dir.path() + ": Is a directory");
  const std::string file = dir.path() + "/other.conf";
  // The unnamed stream is destroyed at the end of this statement, which writes out and closes the
  // file before it is read below.
  std::ofstream(file) << "speed = 9600\n";
  Settings settings;
  EXPECT_EQ(loadSettings(file, true, settings), "");
  EXPECT_EQ(settings.speed, 9600u);
  // Root may read a file whatever its permission bits say, so the refusal can only be seen as
  // another user.
  if (geteuid() != 0) {
    ASSERT_EQ(chmod(file.c_str(), 0), 0);
    // Not being named excuses only a file that is absent; one that is there and cannot be read is
    // an error even so.
    EXPECT_EQ(load(file, false), "cannot read the settings file " + file + ": Permission denied");
  }
}

TEST(SettingsFileTest, OnlyARegularFileOfAtMost64KiBIsRead) {
  testing::TempDir dir;
  const std::string fifo = dir.path() + "/fifo.conf";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string zeroLink = dir.path() + "/zero.conf";
  // The link shows that the kind is judged by what the path leads to, not by the link itself.
  ASSERT_EQ(symlink("/dev/zero", zeroLink.c_str()), 0);
  const std::string large = dir.path() + "/large.conf";
  // With the newline this makes exactly kMaxSettingsFile bytes, the largest size accepted; the
  // next file is one byte longer. The filling of '#' makes it a single comment, so the large file
  // reads without an error and sets nothing.
  std::ofstream(large) << std::string(kMaxSettingsFile - 1, '#') << "\n";
  const std::string tooLarge = dir.path() + "/too-large.conf";
  std::ofstream(tooLarge) << std::string(kMaxSettingsFile, '#') << "\n";
  struct Case {
    std::string path;
    std::string why;  // "" for a file that is read
  };
  const std::vector<Case> cases = {
      {"/dev/zero", "not a regular file (a character device)"},
      {zeroLink, "not a regular file (a character device)"},
      // A FIFO without a writer, which a blocking open would wait on for ever.
      {fifo, "not a regular file (a FIFO)"},
      {"/proc/self/status", "not a regular file (one of the kernel's)"},
      {large, ""},
      {tooLarge, "larger than 64 KiB"},
  };
  for (const Case& c : cases) {
    // All these paths exist, so the result must be the same whether or not the user named them.
    for (const bool named : {true, false}) {
      EXPECT_EQ(load(c.path, named),
                c.why.empty() ? "" : "cannot read the settings file " + c.path + ": " + c.why)
          << c.path;
    }
  }
  // /proc/kmsg waits for the kernel's next message; where this user may open it, it is refused
  // as the kernel's, else it cannot be opened.
  const std::string kmsg = load("/proc/kmsg", true);
  // Which message comes depends on the system and the user, so each of the four is accepted. What
  // matters as well is that the call returns at all and does not wait for a message.
  EXPECT_TRUE(kmsg ==
                  "cannot read the settings file /proc/kmsg: not a regular file (one of the "
                  "kernel's)" ||
              kmsg == "cannot read the settings file /proc/kmsg: Permission denied" ||
              kmsg == "cannot read the settings file /proc/kmsg: Operation not permitted" ||
              kmsg == "cannot read the settings file /proc/kmsg: No such file or directory")
      << kmsg;
}

TEST(SettingsFileTest, TheFileIsLookedForUnderXdgConfigHomeElseHome) {
  // XDG_CONFIG_HOME takes the place of HOME's .config, so no ".config" is added to it.
  EXPECT_EQ(defaultSettingsPath("/x/cfg", "/home/op"), "/x/cfg/dorvane/dorvane.conf");
  EXPECT_EQ(defaultSettingsPath(nullptr, "/home/op"), "/home/op/.config/dorvane/dorvane.conf");
  // An empty or relative XDG_CONFIG_HOME counts as unset.
  EXPECT_EQ(defaultSettingsPath("", "/home/op"), "/home/op/.config/dorvane/dorvane.conf");
  EXPECT_EQ(defaultSettingsPath("cfg", "/home/op"), "/home/op/.config/dorvane/dorvane.conf");
  // With no directory to start from the path is empty, which loadSettings takes as no file to look
  // for.
  EXPECT_EQ(defaultSettingsPath(nullptr, nullptr), "");
  EXPECT_EQ(defaultSettingsPath(nullptr, ""), "");
}

TEST(SettingsFileTest, TheCommandLineWinsOverTheFileAndTheFileOverTheEnvironment) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string file;
    // The first port is what the environment offers, the second what must come out once command
    // line and file have had their say.
    HostPort environment;
    HostPort port;
    unsigned speed;
  };
  const std::string everything =
      "device = /dev/ttyUSB1\nspeed = 38400\nno-dsr = yes\nno-cts = no\nrigctld = 4533\n"
      "pace = 5\n";
  // Both switches are spelled out as "no" because leaving them out would let the environment's
  // values through.
  const std::string cableOff = "no-dsr = no\nno-cts = no\n";
  const HostPort environment{"/dev/ttyS3", {true, true}};
  // In the second case the device and speed come from the command line, while the cable switches,
  // which it does not mention, still come from the file. Where neither gives a speed, 4800 is
  // expected.
  const std::vector<Case> cases = {
      {"the file over the environment",
       {},
       everything,
       environment,
       {"/dev/ttyUSB1", {true, false}},
       38400},
      {"the command line over the file",
       {"--speed", "9600", "/dev/ttyACM0"},
       everything,
       environment,
       {"/dev/ttyACM0", {true, false}},
       9600},
      {"the file switches the environment's cable setting off",
       {},
       cableOff,
       environment,
       {"/dev/ttyS3", {false, false}},
       4800},
      {"the command line switches it on over the file",
       {"--no-dsr"},
       cableOff,
       environment,
       {"/dev/ttyS3", {true, false}},
       4800},
      {"what the file leaves alone comes from the environment",
       {},
       "",
       environment,
       environment,
       4800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The order matters: the command line is read first, the file then fills in the same Settings
    // without replacing what is there, and port1 turns to the environment last, for what is still
    // open.
    Settings line = readCommandLine(c.arguments);
    ASSERT_EQ(line.usageError, "");
    ASSERT_EQ(readSettings(c.file, kPath, line), "");
    const HostPort port = port1(line, c.environment);
    EXPECT_EQ(port.device, c.port.device);
    EXPECT_EQ(port.cable.noDsr, c.port.cable.noDsr);
    EXPECT_EQ(port.cable.noCts, c.port.cable.noCts);
    EXPECT_EQ(line.speed, c.speed);
  }
  // A port given alone listens on 127.0.0.1. Here the command line's 4540 must survive the file's
  // 4533, which the next reading, without the option, does take.
  Settings line = readCommandLine({"--rigctld", "4540"});
  ASSERT_EQ(readSettings(everything, kPath, line), "");
  EXPECT_EQ(text(line.rigctld), "127.0.0.1:4540");
  line = readCommandLine({});
  ASSERT_EQ(readSettings(everything, kPath, line), "");
  EXPECT_EQ(text(line.rigctld), "127.0.0.1:4533");
  EXPECT_EQ(line.pace, 5u);
  // Zero is a chosen pace, not a missing one, so the file's 5 must not replace it.
  line = readCommandLine({"--pace", "0"});
  ASSERT_EQ(readSettings(everything, kPath, line), "");
  EXPECT_EQ(line.pace, 0u);
  // A value the command line overrides is still read, and a bad one is still an error.
  line = readCommandLine({"--speed", "9600"});
  EXPECT_EQ(readSettings("speed = fast\n", kPath, line),
            kPath +
                ":1: 'fast' is not a speed --speed takes (1200, 2400, 4800, 9600, 19200, "
                "38400, 57600 or 115200)");
}

TEST(SettingsFileTest, TheProbesLinesReadBackAsTheCommandItPrints) {
  // The CTS setting is left alone on purpose: neither the settings lines nor the command may
  // mention a switch that was not set.
  Settings found;
  found.device = "/dev/ttyUSB0";
  found.speed = 38400;
  found.speedGiven = true;
  found.noDsr = true;
  const std::string lines = settingsText(found);
  EXPECT_EQ(lines, "device = /dev/ttyUSB0\nspeed = 38400\nno-dsr = yes\n");
  EXPECT_EQ(commandText(found), "dorvane --speed 38400 --no-dsr /dev/ttyUSB0");
  // Both ways a user can take up the probe's advice are followed to the port they lead to: the
  // printed lines read as a file, and the printed command's arguments.
  Settings fromFile = readCommandLine({});
  ASSERT_EQ(readSettings(lines, kPath, fromFile), "");
  const Settings given = readCommandLine({"--speed", "38400", "--no-dsr", "/dev/ttyUSB0"});
  // The environment differs from what was found in device and DSR, so a value lost on either way
  // would show as "/dev/ttyS0" or as a switch that is off.
  const HostPort environment{"/dev/ttyS0", {false, false}};
  const HostPort a = port1(fromFile, environment);
  const HostPort b = port1(given, environment);
  EXPECT_EQ(a.device, b.device);
  EXPECT_EQ(a.cable.noDsr, b.cable.noDsr);
  EXPECT_EQ(a.cable.noCts, b.cable.noCts);
  EXPECT_EQ(fromFile.speed, given.speed);
}

}  // namespace
}  // namespace dorvane
