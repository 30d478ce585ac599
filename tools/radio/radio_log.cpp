// SPDX-License-Identifier: GPL-3.0-or-later
// RadioLog: timestamped lines, flushed one by one.
#include "radio_log.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace radio {

// Builds one text line per event and flushes it at once, so the file is current while the radio
// runs. Until open succeeds file_ is null and record does nothing.
RadioLog::~RadioLog() {
  if (file_) std::fclose(file_);
}

void RadioLog::open(const std::string& path) {
  file_ = std::fopen(path.c_str(), "w");
  if (!file_) throw std::runtime_error("cannot open the log " + path + ": " + std::strerror(errno));
}

void RadioLog::record(Clock::time_point when, std::string_view tag, std::string_view bytes) {
  if (!file_) return;
  auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count();
  std::string line = std::to_string(micros / 1'000'000);
  char fraction[16];
  // Padding to six digits keeps the value right: 12000345 microseconds give "12.000345", not
  // "12.345".
  std::snprintf(fraction, sizeof fraction, ".%06lld ", static_cast<long long>(micros % 1'000'000));
  line += fraction;
  line += tag;
  line += ' ';
  for (char c : bytes) {
    // Unsigned, so that byte 0xE9 prints as \xE9 and not as a sign-extended negative number.
    auto byte = static_cast<unsigned char>(c);
    if (byte == '\\') {
      line += "\\\\";
    } else if (byte < 0x20 || byte >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      line += hex;
    } else {
      line += c;
    }
  }
  line += '\n';
  std::fputs(line.c_str(), file_);
  std::fflush(file_);
}

}  // namespace radio
