// SPDX-License-Identifier: GPL-3.0-or-later
// The \dump_state answer. Its layout is the one the NET rigctl client reads: protocol version,
// model, ITU region, receive and transmit ranges, tuning steps, filters, RIT, XIT and IF shift
// limits, announcements, preamplifiers and attenuators, then the function, level and parameter
// masks, which are all 0 since none of them is served, and the key=value lines up to "done".
#include "rigctld/dump_state.h"

namespace dorvane {

namespace {

std::string hertz(std::uint64_t hz) {
  return std::to_string(hz) + ".000000";
}

constexpr const char* kEndOfRanges = "0 0 0 0 0 0 0\n";

// The receive ranges, each for every mode served (0x1bf) on both VFOs.
std::string receiveLines(const RadioModel& model) {
  std::string lines;
  for (const FrequencyRange& range : model.receives) {
    lines += hertz(range.low) + " " + hertz(range.high) + " 0x1bf -1 -1 0x3 0x0\n";
  }
  return lines + kEndOfRanges;
}

// The transmit ranges: for each, 5 to 100 W in every mode but AM, and 2 to 40 W in AM.
std::string transmitLines(const RadioModel& model) {
  std::string lines;
  for (const FrequencyRange& range : transmitRanges(model)) {
    const std::string span = hertz(range.low) + " " + hertz(range.high);
    lines += span + " 0x1be 5000 100000 0x3 0x0\n";
    lines += span + " 0x1 2000 40000 0x3 0x0\n";
  }
  return lines + kEndOfRanges;
}

}  // namespace

std::string dumpStateText(const RadioModel& model) {
  const std::string number = std::to_string(model.hamlibModel);
  return "1\n" + number + "\n0\n" + receiveLines(model) + transmitLines(model) +
         "0x1bf 0\n"
         "0 0\n"
         "0x1bf 12000\n"
         "0x1bf 6000\n"
         "0x1bf 2700\n"
         "0x1bf 500\n"
         "0x1bf 250\n"
         "0 0\n"
         "1270\n"
         "1270\n"
         "0\n"
         "0\n"
         "\n"
         "\n"
         "0x0\n"
         "0x0\n"
         "0x0\n"
         "0x0\n"
         "0x0\n"
         "0x0\n"
         "vfo_ops=0x0\n"
         "ptt_type=0x1\n"
         "targetable_vfo=0x1\n"
         "has_set_vfo=1\n"
         "has_get_vfo=1\n"
         "has_set_freq=1\n"
         "has_get_freq=1\n"
         "has_set_conf=0\n"
         "has_get_conf=0\n"
         "has_power2mW=0\n"
         "has_mW2power=0\n"
         "timeout=500\n"
         "rig_model=" +
         number + "\n" +
         "rigctld_version=dorvane " DORVANE_VERSION
         "\n"
         "agc_levels=\n"
         "ctcss_list= 67.0 71.9 74.4 77.0 79.7 82.5 85.4 88.5 91.5 94.8 97.4 100.0 103.5 107.2 "
         "110.9 "
         "114.8 118.8 123.0 127.3 131.8 136.5 141.3 146.2 151.4 156.7 162.2 167.9 173.8 179.9 "
         "186.2 "
         "192.8 203.5 210.7 218.1 225.7 233.6 241.8 250.3\n"
         "done\n";
}

}  // namespace dorvane
