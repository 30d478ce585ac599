// SPDX-License-Identifier: GPL-3.0-or-later
// parseRequest: short and long command names, arguments, the extended protocol's separator.
#include "rigctld/rigctl_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dorvane {
namespace {

// A served command gets its own Op, a known one that is not served is unavailable, a blank line is
// none, and the rest is malformed. A wrong argument count is malformed too, yet keeps the long
// name and the arguments, as "f VFOA" does with get_freq.
TEST(RigctlRequest, TakesApartTheLinesClientsSend) {
  struct Row {
    std::string line;
    Op op;
    std::string name;
    std::vector<std::string> args;
    char separator;
  };
  // The row with a zero byte gives its length, 2, because a string built from the bare literal
  // would stop at the zero, leaving "f", a valid request. The byte 0x88 is a short name like any
  // letter.
  const Row rows[] = {
      {"f", Op::getFreq, "get_freq", {}, 0},
      {"\\get_freq", Op::getFreq, "get_freq", {}, 0},
      {"F 14074000.000000", Op::setFreq, "set_freq", {"14074000.000000"}, 0},
      {"\\set_freq 7074000", Op::setFreq, "set_freq", {"7074000"}, 0},
      {"  F\t14074000  \r", Op::setFreq, "set_freq", {"14074000"}, 0},
      {"M USB 2400", Op::setMode, "set_mode", {"USB", "2400"}, 0},
      {"S 1 VFOB", Op::setSplitVfo, "set_split_vfo", {"1", "VFOB"}, 0},
      {"X USB 0", Op::setSplitMode, "set_split_mode", {"USB", "0"}, 0},
      {"\\get_vfo_info VFOA", Op::getVfoInfo, "get_vfo_info", {"VFOA"}, 0},
      {"\\get_vfo_list", Op::getVfoList, "get_vfo_list", {}, 0},
      {"+\\get_modes", Op::getModes, "get_modes", {}, '\n'},
      {"\\get_vfo_info", Op::malformed, "get_vfo_info", {}, 0},
      {"\\chk_vfo", Op::chkVfo, "chk_vfo", {}, 0},
      {"\\dump_state", Op::dumpState, "dump_state", {}, 0},
      {"\\get_powerstat", Op::getPowerstat, "get_powerstat", {}, 0},
      {"\x88", Op::getPowerstat, "get_powerstat", {}, 0},
      {"\\get_lock_mode", Op::getLockMode, "get_lock_mode", {}, 0},
      {"q", Op::quit, "quit", {}, 0},
      {"Q", Op::quit, "quit", {}, 0},
      {"+f", Op::getFreq, "get_freq", {}, '\n'},
      {";\\get_mode", Op::getMode, "get_mode", {}, ';'},
      {"|T 1", Op::setPtt, "set_ptt", {"1"}, '|'},
      {"", Op::none, "", {}, 0},
      {"   \r", Op::none, "", {}, 0},
      // The wrong number of arguments, unknown commands, commands run together.
      {"F", Op::malformed, "set_freq", {}, 0},
      {"f VFOA", Op::malformed, "get_freq", {"VFOA"}, 0},
      {"M USB", Op::malformed, "set_mode", {"USB"}, 0},
      {"S 1 VFOB x", Op::malformed, "set_split_vfo", {"1", "VFOB", "x"}, 0},
      {"ff", Op::malformed, "", {}, 0},
      {"F14074000", Op::malformed, "", {}, 0},
      {"\\foo", Op::malformed, "", {}, 0},
      {"\\", Op::malformed, "", {}, 0},
      {"K", Op::malformed, "", {}, 0},
      {"+", Op::malformed, "", {}, '\n'},
      {std::string("f\0", 2), Op::malformed, "", {}, 0},
      // Commands of the protocol that are not served here.
      {"L AF 0.5", Op::unavailable, "set_level", {"AF", "0.5"}, 0},
      {"w FA00014074000;", Op::unavailable, "send_cmd", {"FA00014074000;"}, 0},
      {"\\set_powerstat 0", Op::unavailable, "set_powerstat", {"0"}, 0},
      {"\\get_rig_info", Op::unavailable, "get_rig_info", {}, 0},
      {"j", Op::unavailable, "get_rit", {}, 0},
  };
  for (const Row& row : rows) {
    const Request request = parseRequest(row.line);
    EXPECT_EQ(request.op, row.op) << "'" << row.line << "'";
    // A malformed row with an empty name, such as "ff", promises nothing about name and arguments,
    // so they are compared only for the other rows. Blank lines are still compared, as their op is
    // none.
    if (request.op != Op::malformed || !row.name.empty()) {
      EXPECT_EQ(request.name, row.name) << row.line;
      EXPECT_EQ(request.args, row.args) << row.line;
    }
    // Checked for malformed lines as well: "+" alone still yields '\n', so an error can be
    // answered in the form the client asked for.
    EXPECT_EQ(request.separator, row.separator) << row.line;
  }
}

// A request line needs a method, a target and an HTTP version in either case, so "POST /" and
// "POST  HTTP/1.1" do not count. A header needs a name directly followed by its colon:
// "Content-Type:" counts even without a value, "Host : x" and ": value" do not. A false match
// would be costly, since the server closes the connection on one.
TEST(RigctlRequest, TellsTheLinesOfAWebClient) {
  struct Row {
    std::string line;
    bool http;
  };
  const Row rows[] = {
      {"POST / HTTP/1.1\r", true},
      {"GET /index.html?x=1 HTTP/1.0", true},
      {"OPTIONS * HTTP/1.1", true},
      {"post /x http/1.1", true},
      {"Host: 127.0.0.1:4532\r", true},
      {"host:127.0.0.1", true},
      {"Origin: null", true},
      {"User-Agent: Mozilla/5.0", true},
      {"Sec-Fetch-Mode: no-cors", true},
      {"Content-Type:", true},
      // The protocol's own lines, well-formed or not.
      {"F 14074000", false},
      {"\\set_freq 14074000", false},
      {"S 1 VFOB", false},
      {"M USB 2400", false},
      {"+\\get_freq", false},
      {";\\get_mode", false},
      {"\\dump_state", false},
      {"F 14074000 HTTPS", false},
      {"w FA00014074000;", false},
      {"", false},
      {"POST /", false},
      {"POST  HTTP/1.1", false},
      {": value", false},
      {"Host : x", false},
  };
  for (const Row& row : rows)
    EXPECT_EQ(looksLikeHttp(row.line), row.http) << "'" << row.line << "'";
}

}  // namespace
}  // namespace dorvane
