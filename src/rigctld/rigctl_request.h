// SPDX-License-Identifier: GPL-3.0-or-later
// Request: one line of the rigctl protocol taken apart: the command, its arguments and, for the
// extended response protocol, the separator of the answer's records.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dorvane {

struct Command;

// Which command a request is (the op of its row in the command table), or what else the line is.
enum class Op {
  none,         // an empty line: no answer
  malformed,    // not a command of the protocol, or the wrong number of arguments
  unavailable,  // a command of the protocol that this radio does not offer here
  getFreq,
  setFreq,
  getMode,
  setMode,
  getVfo,
  setVfo,
  getPtt,
  setPtt,
  getSplitVfo,
  setSplitVfo,
  getSplitFreq,
  setSplitFreq,
  getSplitMode,
  setSplitMode,
  getVfoInfo,
  getVfoList,
  getModes,
  getPowerstat,
  getInfo,
  getLockMode,
  chkVfo,
  dumpState,
  quit,
};

struct Request {
  Op op = Op::none;
  const Command* command = nullptr;  // its row in the command table; nothing for an unknown name
  std::string name;               // the command's long name ("get_freq"), for the extended echo
  std::vector<std::string> args;  // as the client wrote them
  char separator = 0;  // 0: the default protocol; otherwise the extended one, records ending so
};

// Takes apart one line (without its "\n"; a trailing "\r" and blanks are ignored). A line starts
// with an optional punctuation character that asks for the extended response protocol ("+" for
// records ending in "\n"), then a one-character command or "\" and a long command name, then
// arguments separated by blanks. Each command takes the number of arguments its row says.
Request parseRequest(std::string_view line);

// A line of nothing but blanks and "\r": a request of Op::none, which has no answer.
bool blankLine(std::string_view line);

// The line (without its "\n") is one a web client sends: an HTTP request line
// ("POST /path HTTP/1.1") or a header line ("Host: 127.0.0.1:4532"), whatever its case and with a
// trailing "\r" or not. No line of the rigctl protocol has either form. A line cut short still
// shows a header's name.
bool looksLikeHttp(std::string_view line);

}  // namespace dorvane
