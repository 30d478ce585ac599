// SPDX-License-Identifier: GPL-3.0-or-later
// console_probe: drives the real Console on its terminal for the tmux tests.
//
//   console_probe DIR [live|hold|segv]
//
// Draws the title and help line (the help line's line end scrolls), rows of code page 437
// glyphs and a text full of escape bytes, then writes DIR/model (the 2000 cell codes) and
// DIR/ready. "live" then logs every key text from pollKey to DIR/keys as hex, one key a line,
// until Alt-X; "hold" waits for DIR/release before it looks at the keys, so that keys typed
// meanwhile wait unread; "segv" crashes. Writes its pid to DIR/pid first.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "devices/console/console.h"

namespace {

void writeFile(const std::string& path, const std::string& bytes) {
  const std::string partial = path + ".part";
  {
    std::ofstream out(partial, std::ios::binary);
    out << bytes;
  }
  std::rename(partial.c_str(), path.c_str());
}

bool exists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

std::string hex(const dorvane::Text& key) {
  static const char digits[] = "0123456789abcdef";
  std::string line;
  for (unsigned char byte : key.view()) {
    if (!line.empty()) line += ' ';
    line += digits[byte >> 4];
    line += digits[byte & 15];
  }
  return line;
}

dorvane::Text codes(int first, int last, const std::string& skip = "") {
  std::string bytes;
  for (int code = first; code <= last; ++code) {
    if (skip.find(static_cast<char>(code)) == std::string::npos)
      bytes.push_back(static_cast<char>(code));
  }
  return dorvane::Text(bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string dir = argv[1];
  const std::string mode = argc > 2 ? argv[2] : "live";
  writeFile(dir + "/pid", std::to_string(getpid()));

  dorvane::Console console;
  console.clearScreen();
  console.moveCursor(6, 23);
  console.writeLine("Wynbel's Kenwood Dorvane");
  console.moveCursor(24, 1);
  console.writeLine("Alt-X> eXit    Space Bar> B Tracks A    O's show communication activity");
  // Every code below 32 that is not a control code, then 127 to 255 (runs onto row 11).
  console.moveCursor(8, 1);
  console.writeLine(codes(0, 31, std::string("\a\t\n\v\f\r\x1c\x1d\x1e\x1f", 10)));
  console.moveCursor(10, 1);
  console.writeLine(codes(127, 255));
  // What a radio reply could carry: it must show as glyphs, not act on the terminal.
  console.moveCursor(14, 1);
  console.writeLine("\x1b[2J\x1b]0;x\a safe");

  std::string model;
  for (int row = 1; row <= dorvane::Screen::rows; ++row) {
    for (int column = 1; column <= dorvane::Screen::columns; ++column) {
      model.push_back(static_cast<char>(console.screen().cell(row, column)));
    }
  }
  writeFile(dir + "/model", model);
  writeFile(dir + "/ready", "");

  if (mode == "segv") {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    raise(SIGSEGV);
    return 3;
  }
  if (mode == "hold") {
    while (!exists(dir + "/release")) usleep(10000);
  }
  std::string log;
  for (;;) {
    const dorvane::Text key = console.pollKey();
    if (key.empty()) {
      usleep(2000);
      continue;
    }
    log += hex(key) + "\n";
    writeFile(dir + "/keys", log);
    if (key == dorvane::Text(std::string_view("\0-", 2))) break;
  }
  console.restoreConsole();
  return 0;
}
