// SPDX-License-Identifier: GPL-3.0-or-later
// parseRequest: a line of the rigctl protocol, its command looked up by short or long name.
#include "rigctld/rigctl_request.h"

#include <cctype>

#include "rigctld/rigctl_commands.h"

namespace dorvane {

namespace {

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

bool blankLine(std::string_view line) {
  for (char c : line) {
    if (!isBlank(c) && c != '\r') return false;
  }
  return true;
}

Request parseRequest(std::string_view line) {
  Request request;
  if (blankLine(line)) return request;
  while (!line.empty() && (isBlank(line.back()) || line.back() == '\r')) line.remove_suffix(1);
  while (!line.empty() && isBlank(line.front())) line.remove_prefix(1);
  if (isExtendedMark(line.front())) {
    request.separator = line.front() == '+' ? '\n' : line.front();
    line.remove_prefix(1);
  }
  request.op = Op::malformed;
  const Command* found = nullptr;
  std::string_view rest;
  if (!line.empty() && line.front() == '\\') {
    std::size_t end = 1;
    while (end < line.size() && !isBlank(line[end])) ++end;
    found = commandNamed(line.substr(1, end - 1));
    rest = line.substr(end);
  } else if (!line.empty()) {
    found = commandNamed(line.front());
    rest = line.substr(1);
    // A one-character command stands alone or is followed by a blank.
    if (!rest.empty() && !isBlank(rest.front())) found = nullptr;
  }
  if (found == nullptr) return request;
  request.command = found;
  request.name = std::string(found->longName);
  request.args = splitArgs(rest);
  if (found->op == Op::unavailable) {
    request.op = Op::unavailable;
  } else if (static_cast<int>(request.args.size()) == found->argCount) {
    request.op = found->op;
  }
  return request;
}

}  // namespace dorvane
