// SPDX-License-Identifier: GPL-3.0-or-later
// A radio at another machine, over loopback: dorvane on a local pty made by socat, TCP to the
// radio's serial port shared by socat or ser2net, and dorvane-radio behind it. The commands are
// those the operators' notes give.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/gtest/tmux_session.h"
#include "support/process.h"
#include "support/test_files.h"

namespace dorvane {
namespace {

using testing::at;
using testing::findProgram;
using testing::Process;
using testing::readFile;
using testing::TmuxSession;

constexpr int kWait = 10000;  // ms: generous, for things that should happen

// The TCP port that process pid listens on, found through its sockets in /proc.
std::optional<int> listeningPort(pid_t pid) {
  std::vector<std::string> inodes;
  const std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
  if (DIR* d = opendir(fdDir.c_str())) {
    while (dirent* e = readdir(d)) {
      char target[256];
      const ssize_t n = readlink((fdDir + "/" + e->d_name).c_str(), target, sizeof target - 1);
      if (n <= 0) continue;
      std::smatch m;
      const std::string link(target, static_cast<std::size_t>(n));
      if (std::regex_match(link, m, std::regex("socket:\\[(\\d+)\\]"))) inodes.push_back(m[1]);
    }
    closedir(d);
  }
  // "sl local_address rem_address st ... inode": a listener has st 0A.
  std::istringstream table(readFile("/proc/net/tcp"));
  std::string line;
  const std::regex row(
      "\\s*\\d+: [0-9A-F]{8}:([0-9A-F]{4}) [0-9A-F]{8}:[0-9A-F]{4} "
      "0A(?:\\s+\\S+){5}\\s+(\\d+)\\b.*");
  while (std::getline(table, line)) {
    std::smatch m;
    if (!std::regex_match(line, m, row)) continue;
    for (const auto& inode : inodes) {
      if (inode == m[2].str()) return std::stoi(m[1].str(), nullptr, 16);
    }
  }
  return std::nullopt;
}

enum class Bridge { socat, ser2net };

class RemoteRadioTest : public ::testing::TestWithParam<Bridge> {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    socat = findProgram("socat");
    if (socat.empty()) GTEST_SKIP() << "socat is not installed";
    if (GetParam() == Bridge::ser2net) {
      ser2net = findProgram("ser2net");
      if (ser2net.empty()) GTEST_SKIP() << "ser2net is not installed";
    }
    char pattern[] = "/tmp/dorvane-remote.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    tmux.reset();
    local.reset();
    shared.reset();
    radio.reset();
    if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
  }

  // dorvane-radio, its port shared on a free loopback port, and the operator's pty
  // (dir/radio) connected to it.
  void startChain() {
    radio = std::make_unique<Process>(
        std::vector<std::string>{DORVANE_RADIO_BIN, "--vfoa", "14195000", "--vfob", "14200000"});
    auto device = radio->readLine(kWait);
    ASSERT_TRUE(device.has_value()) << "the radio printed no device";

    if (GetParam() == Bridge::socat) {
      shared = std::make_unique<Process>(std::vector<std::string>{
          socat, "TCP-LISTEN:0,bind=127.0.0.1,reuseaddr", "FILE:" + *device + ",raw,echo=0"});
    } else {
      std::ofstream(dir + "/ser2net.yaml") << "connection: &radio\n"
                                              "  accepter: tcp,127.0.0.1,0\n"
                                              "  connector: serialdev,"
                                           << *device
                                           << ",4800n82,local\n"
                                              "  options:\n"
                                              "    kickolduser: true\n";
      shared = std::make_unique<Process>(std::vector<std::string>{
          ser2net, "-n", "-d", "-c", dir + "/ser2net.yaml", "-P", dir + "/ser2net.pid"});
    }
    std::optional<int> port;
    ASSERT_TRUE(testing::waitUntil([&] {
      return (port = listeningPort(shared->pid())).has_value();
    })) << "the radio's port was not shared";

    local = std::make_unique<Process>(std::vector<std::string>{
        socat, "PTY,link=" + dir + "/radio,raw,echo=0", "TCP:127.0.0.1:" + std::to_string(*port)});
    struct stat st {};
    ASSERT_TRUE(testing::waitUntil([&] { return stat((dir + "/radio").c_str(), &st) == 0; }))
        << "socat made no local pty";
  }
  void startDorvane() {
    const std::string command = DORVANE_BIN "; echo $? > " + dir + "/status; exec sleep 600";
    tmux = std::make_unique<TmuxSession>(
        command, std::vector<std::string>{"DORVANE_COM1=" + dir + "/radio"});
  }
  std::string control(const std::string& command) {
    radio->writeLine(command);
    return radio->readLine(kWait).value_or("(no answer)");
  }

  std::string socat;
  std::string ser2net;
  std::string dir;
  std::unique_ptr<Process> radio;
  std::unique_ptr<Process> shared;  // the radio machine's end of the TCP link
  std::unique_ptr<Process> local;   // the operator's end: socat's pty
  std::unique_ptr<TmuxSession> tmux;
};

TEST_P(RemoteRadioTest, TrackingWorksAcrossTheNetwork) {
  startChain();
  if (HasFatalFailure()) return;
  startDorvane();
  ASSERT_TRUE(tmux->rowIs(16, at(26, "VFO-B> 14.200.000 mHz"))) << tmux->screenDump();
  EXPECT_TRUE(tmux->rowIs(14, at(26, "VFO-A> 14.195.000 mHz"))) << tmux->screenDump();
  tmux->sendKeys("Space");
  ASSERT_TRUE(tmux->rowIs(10, at(32, "TRACK ON"))) << tmux->screenDump();
  EXPECT_EQ(control("knob +2500"), "ok");
  EXPECT_TRUE(tmux->rowIs(14, at(26, "VFO-A> 14.197.500 mHz"))) << tmux->screenDump();
  EXPECT_TRUE(tmux->rowIs(16, at(26, "VFO-B> 14.202.500 mHz"))) << tmux->screenDump();
  // The retuning command crossed the link to the radio.
  EXPECT_TRUE(testing::waitUntil(
      [&] { return control("state").find("vfob=14202500 ") != std::string::npos; }));
  tmux->sendKeys("M-x");
  EXPECT_TRUE(testing::waitUntil([&] { return readFile(dir + "/status") == "0\n"; }));
}

TEST_P(RemoteRadioTest, ALostLinkEndsDorvaneWithTheErrorLine) {
  startChain();
  if (HasFatalFailure()) return;
  startDorvane();
  ASSERT_TRUE(tmux->rowIs(16, at(26, "VFO-B> 14.200.000 mHz"))) << tmux->screenDump();
  shared.reset();  // the radio's machine goes away; the local socat ends and its pty with it
  EXPECT_TRUE(tmux->rowIs(1, "ERROR - Check COM port, IF-232, and Radio!")) << tmux->screenDump();
  EXPECT_TRUE(testing::waitUntil([&] { return readFile(dir + "/status") == "1\n"; }));
}

INSTANTIATE_TEST_SUITE_P(Bridges, RemoteRadioTest,
                         ::testing::Values(Bridge::socat, Bridge::ser2net), [](const auto& info) {
                           return info.param == Bridge::socat ? "socat" : "ser2net";
                         });

}  // namespace
}  // namespace dorvane
