// SPDX-License-Identifier: GPL-3.0-or-later
// The real Console in a real terminal (tmux): what the screen shows, the key texts that typed
// keys give, and the terminal given back as it was found, also after signals and a crash.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "devices/console/cp437.h"
#include "devices/console/screen.h"
#include "support/gtest/tmux_session.h"

namespace dorvane {
namespace {

using testing::TmuxSession;
using testing::waitUntil;
using namespace std::chrono_literals;

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// A private directory for the probe's files, removed at the end.
class ProbeDir {
 public:
  ProbeDir() {
    char pattern[] = "/tmp/dorvane-console-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~ProbeDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path file(const char* name) const { return path_ / name; }
  bool has(const char* name) const { return std::filesystem::exists(file(name)); }

 private:
  std::filesystem::path path_;
};

// The probe in a tmux pane, between two `stty -g` snapshots of the pane's terminal ("after"
// appears whole, once the snapshot is written). The pane stays open afterwards so that the
// screen and the cursor the probe left can be looked at.
struct ProbeRun {
  explicit ProbeRun(const std::string& mode)
      : session("cd '" + dir.path().string() +
                "' && stty -g > before && '" CONSOLE_PROBE_BIN "' . " + mode +
                "; echo $? > status; stty -g > after.part; mv after.part after; exec sleep 600") {}

  bool ready() {
    return waitUntil([&] { return dir.has("ready"); });
  }
  bool finished() {
    return waitUntil([&] { return dir.has("after"); });
  }
  std::vector<std::string> keys() { return lines(readFile(dir.file("keys"))); }
  bool keyCountReaches(std::size_t count) {
    return waitUntil([&] { return dir.has("keys") && keys().size() >= count; });
  }
  int status() { return std::stoi(readFile(dir.file("status"))); }

  // The rows the probe's model holds, as the terminal should show them: glyphs in UTF-8 for
  // the first `columns` cells, trailing blanks removed.
  std::vector<std::string> modelRows(int rows = Screen::rows, int columns = Screen::columns) {
    const std::string cells = readFile(dir.file("model"));
    std::vector<std::string> result;
    for (int row = 0; row < rows; ++row) {
      std::string text;
      for (int column = 0; column < columns; ++column) {
        text += cp437Glyph(static_cast<unsigned char>(cells.at(row * Screen::columns + column)));
      }
      text.erase(text.find_last_not_of(' ') + 1);
      result.push_back(text);
    }
    return result;
  }

  ProbeDir dir;
  TmuxSession session;
};

#define SKIP_WITHOUT_TMUX() \
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed"

TEST(TmuxSessionTest, ReportsScreenCursorAndADeadPane) {
  SKIP_WITHOUT_TMUX();
  TmuxSession shell("printf 'value=%s\\033[3;5H' \"$PROBE_VALUE\"; exec sleep 600",
                    {"PROBE_VALUE=42"});
  ASSERT_TRUE(shell.waitFor([](const auto& rows) { return rows[0] == "value=42"; }))
      << shell.lastCapture()[0];
  EXPECT_EQ(shell.lastCapture().size(), 25u);
  EXPECT_TRUE(waitUntil([&] { return shell.cursor().row == 3 && shell.cursor().column == 5; }));
  EXPECT_FALSE(shell.paneDead());

  // A pane whose command has ended stays, dead. (tmux does not always learn the exit status of
  // a pane's command: a test that needs it has the command write it to a file.)
  TmuxSession ending("exit 7");
  EXPECT_TRUE(waitUntil([&] { return ending.paneDead(); }));
}

TEST(ConsoleTmuxTest, TerminalShowsWhatTheModelHolds) {
  SKIP_WITHOUT_TMUX();
  ProbeRun probe("live");
  ASSERT_TRUE(probe.ready());
  const std::vector<std::string> expected = probe.modelRows();
  ASSERT_TRUE(probe.session.waitFor([&](const auto& rows) { return rows == expected; }))
      << "row 8 shown: " << probe.session.lastCapture()[7] << "\nrow 8 model: " << expected[7];

  const auto& shown = probe.session.lastCapture();
  EXPECT_EQ(shown[4], std::string(22, ' ') + "Wynbel's Kenwood Dorvane");  // scrolled to row 5
  EXPECT_EQ(shown[22], "Alt-X> eXit    Space Bar> B Tracks A    O's show communication activity");
  EXPECT_EQ(shown[23], "");
  EXPECT_EQ(shown[24], "");
  EXPECT_EQ(shown[7].rfind(" ☺☻♥♦♣♠◘♫☼►", 0), 0u) << shown[7];
  EXPECT_EQ(shown[9].rfind("⌂Çüé", 0), 0u) << shown[9];
  EXPECT_NE(shown[9].find("░▒▓│"), std::string::npos);
  EXPECT_EQ(shown[13], "←[2J←]0;x safe");
  EXPECT_FALSE(probe.session.cursor().visible);

  // A smaller terminal shows one line saying so instead of a screen cut off; back at full size
  // everything is repainted.
  for (const auto& [columns, rows] : {std::pair{50, 15}, std::pair{80, 24}}) {
    probe.session.resize(columns, rows);
    std::vector<std::string> notice(static_cast<std::size_t>(rows));
    notice[0] = "terminal " + std::to_string(columns) + "x" + std::to_string(rows) +
                " too small: dorvane needs 80x25";
    EXPECT_TRUE(probe.session.waitFor([&](const auto& shown) { return shown == notice; }))
        << probe.session.screenDump();
  }
  probe.session.resize(80, 25);
  EXPECT_TRUE(probe.session.waitFor([&](const auto& rows) { return rows == expected; }));

  // After a stop the terminal may show anything: SIGCONT repaints it and hides the cursor.
  probe.session.tmux({"send-keys", "-R", "-t", "main"});  // resets the pane: blank, cursor shown
  ASSERT_TRUE(probe.session.waitFor([](const auto& rows) { return rows[4].empty(); }));
  kill(std::stoi(readFile(probe.dir.file("pid"))), SIGCONT);
  EXPECT_TRUE(probe.session.waitFor([&](const auto& rows) { return rows == expected; }));
  EXPECT_FALSE(probe.session.cursor().visible);

  probe.session.sendKeys("M-x");
  ASSERT_TRUE(probe.finished());
  EXPECT_EQ(probe.status(), 0);
  EXPECT_EQ(probe.session.capture(), expected) << "the screen stays as last drawn";
}

// The run's last frame stands after it also in a terminal too small for the screen, as far as it
// fits, in place of the line that said it was too small.
TEST(ConsoleTmuxTest, ATerminalTooSmallIsLeftWithWhatFitsOfTheLastFrame) {
  SKIP_WITHOUT_TMUX();
  ProbeRun probe("live");
  ASSERT_TRUE(probe.ready());
  const std::vector<std::string> expected = probe.modelRows();
  ASSERT_TRUE(probe.session.waitFor([&](const auto& rows) { return rows == expected; }));
  probe.session.resize(50, 15);
  ASSERT_TRUE(probe.session.waitFor([](const auto& rows) {
    return rows[0] == "terminal 50x15 too small: dorvane needs 80x25";
  })) << probe.session.screenDump();
  probe.session.sendKeys("M-x");
  ASSERT_TRUE(probe.finished());
  EXPECT_EQ(probe.status(), 0);
  const std::vector<std::string> clipped = probe.modelRows(15, 50);
  EXPECT_TRUE(probe.session.waitFor([&](const auto& rows) { return rows == clipped; }))
      << probe.session.screenDump();
}

TEST(ConsoleTmuxTest, TypedKeysGiveTheirKeyTexts) {
  SKIP_WITHOUT_TMUX();
  ProbeRun probe("live");
  ASSERT_TRUE(probe.ready());
  const struct {
    std::vector<std::string> keys;
    const char* keyText;
  } typed[] = {
      {{"Space"}, "20"},   {{"F1"}, "00 3b"},      {{"Up"}, "00 48"},     {{"C-c"}, "03"},
      {{"C-z"}, "1a"},     {{"BTab"}, "00 0f"},    {{"F12"}, "00 86"},    {{"C-Left"}, "00 73"},
      {{"S-F2"}, "00 55"}, {{"M-a"}, "00 1e"},     {{"C-Up", "q"}, "71"}, {{"x"}, "78"},
      {{"Escape"}, "1b"},  {{"C-Space"}, "00 03"}, {{"M-x"}, "00 2d"},
  };
  std::size_t count = 0;
  for (const auto& key : typed) {
    SCOPED_TRACE(key.keys[0]);
    probe.session.sendKeys(key.keys);
    ASSERT_TRUE(probe.keyCountReaches(++count));
    EXPECT_EQ(probe.keys().back(), key.keyText);
  }
  ASSERT_TRUE(probe.finished());
  EXPECT_EQ(probe.status(), 0);
  EXPECT_EQ(readFile(probe.dir.file("after")), readFile(probe.dir.file("before")));
  const TmuxSession::Cursor cursor = probe.session.cursor();
  EXPECT_TRUE(cursor.visible);
  EXPECT_EQ(cursor.row, 15);  // the writing position after the last line drawn
  EXPECT_EQ(cursor.column, 1);
}

TEST(ConsoleTmuxTest, KeysWaitingUnreadKeepTheirArrivalTimes) {
  SKIP_WITHOUT_TMUX();
  ProbeRun probe("hold");
  ASSERT_TRUE(probe.ready());
  probe.session.sendKeys("Escape");
  // The operator's pause between the two keys, longer than the second within which x after Esc
  // is Alt-X.
  std::this_thread::sleep_for(1300ms);
  probe.session.sendKeys("x");
  std::this_thread::sleep_for(300ms);
  probe.session.sendKeys("M-x");
  std::ofstream(probe.dir.file("release")).close();
  ASSERT_TRUE(probe.finished());
  EXPECT_EQ(probe.keys(), (std::vector<std::string>{"1b", "78", "00 2d"}));
}

TEST(ConsoleTmuxTest, TerminalIsGivenBackAfterSignalsAndCrashes) {
  SKIP_WITHOUT_TMUX();
  const struct {
    const char* mode;
    int signal;  // sent from outside; 0 when the probe crashes by itself
    int status;
  } endings[] = {
      {"live", SIGTERM, 128 + SIGTERM},
      {"live", SIGHUP, 128 + SIGHUP},
      {"live", SIGQUIT, 128 + SIGQUIT},
      {"segv", 0, 128 + SIGSEGV},
  };
  for (const auto& ending : endings) {
    SCOPED_TRACE(::testing::Message() << ending.mode << " signal " << ending.signal);
    ProbeRun probe(ending.mode);
    ASSERT_TRUE(probe.ready());
    if (ending.signal != 0) {
      ASSERT_TRUE(waitUntil([&] { return !probe.session.cursor().visible; }));
      kill(std::stoi(readFile(probe.dir.file("pid"))), ending.signal);
    }
    ASSERT_TRUE(probe.finished());
    EXPECT_EQ(probe.status(), ending.status);
    EXPECT_EQ(readFile(probe.dir.file("after")), readFile(probe.dir.file("before")));
    EXPECT_TRUE(probe.session.cursor().visible);
  }
}

}  // namespace
}  // namespace dorvane
