// SPDX-License-Identifier: GPL-3.0-or-later
// parseRequest: the command table of the rigctl protocol, by short and long name.
#include "rigctld/rigctl_request.h"

#include <array>
#include <cctype>

namespace dorvane {

namespace {

// One row of the command table. parseRequest scans the rows from the top and stops at the first
// match, so a long name listed twice, as "quit" is under 'q' and 'Q', resolves to its first row;
// rows that share a name must therefore agree on op and argCount.
struct CommandName {
  // Compared char with char against the line's first byte, so values such as '\xf3' match whether
  // char is signed or not.
  char shortName;  // 0 when the command has only a long name
  std::string_view longName;
  Op op;
  // An exact count, not a minimum. The -1 of refused commands is never compared, since
  // parseRequest tests for Op::unavailable first.
  int argCount;
};

// The commands served, then the rest of the protocol's commands, which are refused as not
// available. Arguments of refused commands are not counted.
constexpr std::array kCommands{
    CommandName{'F', "set_freq", Op::setFreq, 1},
    CommandName{'f', "get_freq", Op::getFreq, 0},
    CommandName{'M', "set_mode", Op::setMode, 2},
    CommandName{'m', "get_mode", Op::getMode, 0},
    CommandName{'V', "set_vfo", Op::setVfo, 1},
    CommandName{'v', "get_vfo", Op::getVfo, 0},
    CommandName{'T', "set_ptt", Op::setPtt, 1},
    CommandName{'t', "get_ptt", Op::getPtt, 0},
    CommandName{'S', "set_split_vfo", Op::setSplitVfo, 2},
    CommandName{'s', "get_split_vfo", Op::getSplitVfo, 0},
    CommandName{'I', "set_split_freq", Op::setSplitFreq, 1},
    CommandName{'i', "get_split_freq", Op::getSplitFreq, 0},
    CommandName{'x', "get_split_mode", Op::getSplitMode, 0},
    CommandName{'X', "set_split_mode", Op::setSplitMode, 2},
    CommandName{'\xf3', "get_vfo_info", Op::getVfoInfo, 1},
    CommandName{0, "get_vfo_list", Op::getVfoList, 0},
    CommandName{0, "get_modes", Op::getModes, 0},
    CommandName{'\x88', "get_powerstat", Op::getPowerstat, 0},
    CommandName{'_', "get_info", Op::getInfo, 0},
    CommandName{0, "get_lock_mode", Op::getLockMode, 0},
    CommandName{0, "chk_vfo", Op::chkVfo, 0},
    CommandName{0, "dump_state", Op::dumpState, 0},
    CommandName{'q', "quit", Op::quit, 0},
    CommandName{'Q', "quit", Op::quit, 0},
    CommandName{'J', "set_rit", Op::unavailable, -1},
    CommandName{'j', "get_rit", Op::unavailable, -1},
    CommandName{'Z', "set_xit", Op::unavailable, -1},
    CommandName{'z', "get_xit", Op::unavailable, -1},
    CommandName{'Y', "set_ant", Op::unavailable, -1},
    CommandName{'y', "get_ant", Op::unavailable, -1},
    CommandName{'b', "send_morse", Op::unavailable, -1},
    CommandName{'\x8b', "get_dcd", Op::unavailable, -1},
    CommandName{'R', "set_rptr_shift", Op::unavailable, -1},
    CommandName{'r', "get_rptr_shift", Op::unavailable, -1},
    CommandName{'O', "set_rptr_offs", Op::unavailable, -1},
    CommandName{'o', "get_rptr_offs", Op::unavailable, -1},
    CommandName{'C', "set_ctcss_tone", Op::unavailable, -1},
    CommandName{'c', "get_ctcss_tone", Op::unavailable, -1},
    CommandName{'D', "set_dcs_code", Op::unavailable, -1},
    CommandName{'d', "get_dcs_code", Op::unavailable, -1},
    CommandName{'\x90', "set_ctcss_sql", Op::unavailable, -1},
    CommandName{'\x91', "get_ctcss_sql", Op::unavailable, -1},
    CommandName{'\x92', "set_dcs_sql", Op::unavailable, -1},
    CommandName{'\x93', "get_dcs_sql", Op::unavailable, -1},
    CommandName{'N', "set_ts", Op::unavailable, -1},
    CommandName{'n', "get_ts", Op::unavailable, -1},
    CommandName{'U', "set_func", Op::unavailable, -1},
    CommandName{'u', "get_func", Op::unavailable, -1},
    CommandName{'L', "set_level", Op::unavailable, -1},
    CommandName{'l', "get_level", Op::unavailable, -1},
    CommandName{'P', "set_parm", Op::unavailable, -1},
    CommandName{'p', "get_parm", Op::unavailable, -1},
    CommandName{'B', "set_bank", Op::unavailable, -1},
    CommandName{'E', "set_mem", Op::unavailable, -1},
    CommandName{'e', "get_mem", Op::unavailable, -1},
    CommandName{'G', "vfo_op", Op::unavailable, -1},
    CommandName{'g', "scan", Op::unavailable, -1},
    CommandName{'H', "set_channel", Op::unavailable, -1},
    CommandName{'h', "get_channel", Op::unavailable, -1},
    CommandName{'A', "set_trn", Op::unavailable, -1},
    CommandName{'a', "get_trn", Op::unavailable, -1},
    CommandName{'*', "reset", Op::unavailable, -1},
    CommandName{'\x87', "set_powerstat", Op::unavailable, -1},
    CommandName{'\x89', "send_dtmf", Op::unavailable, -1},
    CommandName{'\x8a', "recv_dtmf", Op::unavailable, -1},
    CommandName{'\xf5', "get_rig_info", Op::unavailable, -1},
    CommandName{'1', "dump_caps", Op::unavailable, -1},
    CommandName{'2', "power2mW", Op::unavailable, -1},
    CommandName{'4', "mW2power", Op::unavailable, -1},
    CommandName{'w', "send_cmd", Op::unavailable, -1},
    CommandName{'W', "send_cmd_rx", Op::unavailable, -1},
    CommandName{0, "set_clock", Op::unavailable, -1},
    CommandName{0, "get_clock", Op::unavailable, -1},
    CommandName{0, "set_vfo_opt", Op::unavailable, -1},
    CommandName{0, "set_lock_mode", Op::unavailable, -1},
};

// "\r" is not a blank: the parsers strip it at the end of a line only, so one in the middle stays
// part of an argument.
bool isBlank(char c) {
  return c == ' ' || c == '\t';
}

// Punctuation that asks for the extended response protocol; "\" starts a long name, "?" and "_"
// are commands of their own.
bool isExtendedMark(char c) {
  // The cast is needed because ispunct is undefined for negative values, which bytes above 0x7f
  // have where char is signed. "*" is excluded too, being the short name of "reset".
  return std::ispunct(static_cast<unsigned char>(c)) && c != '\\' && c != '?' && c != '_' &&
         c != '*';
}

// A run of blanks counts as one separator, so no argument is ever empty: " VFOA  1" gives "VFOA"
// and "1". The arguments are copies and outlive the line they came from.
std::vector<std::string> splitArgs(std::string_view text) {
  std::vector<std::string> args;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && isBlank(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !isBlank(text[i])) ++i;
    // After trailing blanks both loops stop at the end of the text with i equal to start, and
    // nothing is added.
    if (i > start) args.emplace_back(text.substr(start, i - start));
  }
  return args;
}

// A character of an HTTP token: a method or a header name.
bool isTokenChar(char c) {
  // ":" and the blank are not in the set, so tokenLength stops at either, which is how
  // looksLikeHttp tells the two forms apart.
  return std::isalnum(static_cast<unsigned char>(c)) ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::size_t tokenLength(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && isTokenChar(text[n])) ++n;
  return n;
}

}  // namespace

// Leading blanks are kept, unlike in parseRequest, so an indented header line does not match. The
// server drops the client when this returns true, so a form added here must not match any rigctl
// command.
bool looksLikeHttp(std::string_view line) {
  while (!line.empty() && (isBlank(line.back()) || line.back() == '\r')) line.remove_suffix(1);
  const std::size_t name = tokenLength(line);
  // Long commands leave here: "\" is not a token character, so "\get_freq" has a token of length
  // 0.
  if (name == 0) return false;
  if (name < line.size() && line[name] == ':') return true;  // a header line
  // A request line: the method, one blank, the target, one blank, the version.
  if (name == line.size() || line[name] != ' ') return false;
  // For "GET / HTTP/1.1" name is 3, the target starts at 4, targetEnd is 5 and version is
  // "HTTP/1.1".
  const std::size_t targetEnd = line.find(' ', name + 1);
  // "F 14074000" has no second blank and ends here, as does a line with two blanks after its first
  // word, whose target would be empty.
  if (targetEnd == std::string_view::npos || targetEnd == name + 1) return false;
  const std::string_view version = line.substr(targetEnd + 1);
  constexpr std::string_view kHttp = "HTTP/";
  // Keeps the loop below within version. "M USB 2400" gets this far and is ruled out here, "2400"
  // being shorter than "HTTP/".
  if (version.size() < kHttp.size()) return false;
  for (std::size_t i = 0; i < kHttp.size(); ++i) {
    // Only the line's side is raised to capitals, as kHttp already is, so "http/1.1" matches too.
    // What follows the slash is not examined.
    if (std::toupper(static_cast<unsigned char>(version[i])) != kHttp[i]) return false;
  }
  return true;
}

// Keeps no state, so the server can call it twice on the same line: in takeLine to discard empty
// lines and in process to run the rest.
Request parseRequest(std::string_view line) {
  while (!line.empty() && (isBlank(line.back()) || line.back() == '\r')) line.remove_suffix(1);
  while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
  Request request;
  // Op::none is left for lines with nothing but blanks; a lone "+" is not empty and becomes
  // malformed below.
  if (line.empty()) return request;
  if (isExtendedMark(line.front())) {
    // ";f" separates its records with ";", while "+f" uses a newline, not the "+" itself.
    request.separator = line.front() == '+' ? '\n' : line.front();
    line.remove_prefix(1);
  }
  // The default from here on: each path that finds no command, or the wrong number of arguments,
  // returns with it unchanged.
  request.op = Op::malformed;
  const CommandName* found = nullptr;
  std::string_view rest;
  if (!line.empty() && line.front() == '\\') {
    // Starts past the "\". For "\set_freq 14074000" end stops at 9, name is "set_freq" and rest is
    // " 14074000". A lone "\" gives an empty name, which no row has.
    std::size_t end = 1;
    while (end < line.size() && !isBlank(line[end])) ++end;
    const std::string_view name = line.substr(1, end - 1);
    for (const CommandName& command : kCommands) {
      if (command.longName == name) {
        found = &command;
        break;
      }
    }
    rest = line.substr(end);
  } else if (!line.empty()) {
    for (const CommandName& command : kCommands) {
      // Without the test for 0, a line starting with a NUL byte would match the first row that has
      // only a long name.
      if (command.shortName != 0 && command.shortName == line.front()) {
        found = &command;
        break;
      }
    }
    rest = line.substr(1);
    // A one-character command stands alone or is followed by a blank.
    if (!rest.empty() && !isBlank(rest.front())) found = nullptr;
  }
  if (found == nullptr) return request;
  // Name and arguments are filled in before the count is checked, so a known command with the
  // wrong number of arguments still carries them for the error answer's echo.
  request.name = std::string(found->longName);
  request.args = splitArgs(rest);
  // Tested before the count, so "J" and "J 100" are both unavailable rather than malformed.
  if (found->op == Op::unavailable) {
    request.op = Op::unavailable;
  } else if (static_cast<int>(request.args.size()) == found->argCount) {
    // Reached only on an exact count: "F" with no argument and "f 1" with one too many both stay
    // malformed.
    request.op = found->op;
  }
  return request;
}

}  // namespace dorvane
