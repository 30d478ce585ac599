// SPDX-License-Identifier: GPL-3.0-or-later
// The radio service of the package: the systemd unit runs dorvane without a screen on the
// instance's device, as a sandboxed user of the dialout group, and passes systemd-analyze verify;
// the example settings file parses, and a run of the unit with it is no usage error.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "command_line.h"
#include "settings_file.h"
#include "support/process.h"
#include "support/test_files.h"

namespace dorvane {
namespace {

using testing::findProgram;
using testing::Process;
using testing::readFile;
using testing::TempDir;

const std::string kUnit = DORVANE_SOURCE_DIR "/packaging/dorvane@.service";
const std::string kExample = DORVANE_SOURCE_DIR "/packaging/example.conf";

// The value of the unit's KEY= line, "" when it has none.
std::string unitValue(const std::string& unit, const std::string& key) {
  std::smatch match;
  if (!std::regex_search(unit, match, std::regex("\n" + key + "=([^\n]*)"))) return "";
  return match[1].str();
}

std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

TEST(ServiceTest, TheUnitRunsDorvaneWithoutAScreenAsASandboxedDialoutUser) {
  const std::string unit = readFile(kUnit);
  ASSERT_FALSE(unit.empty()) << kUnit;
  EXPECT_EQ(unitValue(unit, "ExecStart"),
            "/usr/bin/dorvane --no-screen --config /etc/dorvane/%i.conf /dev/%i");
  for (const auto& [key, value] :
       std::vector<std::pair<std::string, std::string>>{{"DynamicUser", "yes"},
                                                        {"SupplementaryGroups", "dialout"},
                                                        {"Restart", "on-failure"},
                                                        {"RestartPreventExitStatus", "2"},
                                                        {"ProtectSystem", "strict"},
                                                        {"ProtectHome", "yes"},
                                                        {"PrivateTmp", "yes"},
                                                        {"NoNewPrivileges", "yes"},
                                                        {"DevicePolicy", "closed"},
                                                        {"DeviceAllow", "/dev/%i rw"}}) {
    EXPECT_EQ(unitValue(unit, key), value) << key;
  }
  // The instance ttyUSB0's command line, read as dorvane reads it.
  std::vector<std::string> arguments = words(
      std::regex_replace(unitValue(unit, "ExecStart"), std::regex("%i"), std::string("ttyUSB0")));
  arguments.erase(arguments.begin());
  const Settings settings = readCommandLine(arguments);
  EXPECT_EQ(settings.usageError, "");
  EXPECT_TRUE(settings.noScreen);
  EXPECT_EQ(settings.config, "/etc/dorvane/ttyUSB0.conf");
  EXPECT_EQ(settings.device, "/dev/ttyUSB0");
}

// The example's settings under the unit's command line: a run that serves rigctl, so not the
// usage error of --no-screen with nothing to do.
TEST(ServiceTest, TheExampleSettingsFileParsesAndGivesTheServiceSomethingToDo) {
  Settings settings = readCommandLine({"--no-screen", "--config", kExample, "/dev/ttyUSB0"});
  ASSERT_EQ(settings.usageError, "");
  EXPECT_EQ(loadSettings(kExample, true, settings), "");
  EXPECT_EQ(runUsageError(settings), "");
  ASSERT_TRUE(settings.rigctld.has_value());
  EXPECT_EQ(listenAddressText(*settings.rigctld), "127.0.0.1:4532");
  EXPECT_EQ(settings.device, "/dev/ttyUSB0") << "the unit's device, not the file's";
  // Every commented-out setting parses too, once its "# " is taken away.
  std::string uncommented;
  std::istringstream lines(readFile(kExample));
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, std::regex("# [a-z-]+ = .*"))) line = line.substr(2);
    uncommented += line + "\n";
  }
  Settings all;
  EXPECT_EQ(readSettings(uncommented, "example", all), "") << uncommented;
  EXPECT_TRUE(all.track);
}

// systemd-analyze verify on the unit, with ExecStart's program at the one built here (its check
// of the manual page is make package-check's, which has the package's pages); a unit it takes
// with a complaint fails as well, shown on a copy with a misspelt value.
TEST(ServiceTest, SystemdAnalyzeVerifiesTheUnit) {
  const std::string analyze = findProgram("systemd-analyze");
  if (analyze.empty()) GTEST_SKIP() << "systemd-analyze is not installed (systemd)";
  TempDir dir;
  const std::string unit = std::regex_replace(
      readFile(kUnit), std::regex("ExecStart=/usr/bin/dorvane "), "ExecStart=" DORVANE_BIN " ");
  const auto verify = [&](const std::string& text) {
    std::ofstream(dir.path() + "/dorvane@.service") << text;
    Process run({"/bin/sh", "-c",
                 "'" + analyze + "' verify --man=no '" + dir.path() +
                     "/dorvane@ttyUSB0.service' 2>&1; echo \"exit $?\""});
    std::string output;
    while (auto line = run.readLine(30000)) output += *line + "\n";
    run.waitExit(30000);
    return output;
  };
  EXPECT_EQ(verify(unit), "exit 0\n");
  EXPECT_NE(verify(std::regex_replace(unit, std::regex("ProtectHome=yes"), "ProtectHome=maybe")),
            "exit 0\n");
}

}  // namespace
}  // namespace dorvane
