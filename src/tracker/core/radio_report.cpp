// SPDX-License-Identifier: GPL-3.0-or-later
// The radio's report: the latest replies and the IF reply's mode and transmit mark.
#include "tracker/core/radio_report.h"

#include "devices/text/number.h"
#include "devices/text/run_error.h"

namespace dorvane {

namespace {

bool functionReadable(const Text& info) {
  try {
    tableIndex(readNumber(midText(info, kenwood::kFunctionAt, 1)));
    return true;
  } catch (const RunError&) {
    return false;
  }
}

}  // namespace

TrackerReading readTrackerReply(const Text& text) {
  TrackerReading reading{kenwood::readReply(text.view()), Text()};
  reading.taken = Text(reading.reply.text);
  reading.readable =
      reading.reply.kind != kenwood::ReplyKind::info || functionReadable(reading.taken);
  return reading;
}

bool RadioReport::take(const TrackerReading& reading) {
  switch (reading.reply.kind) {
    case kenwood::ReplyKind::other:
      break;
    case kenwood::ReplyKind::info: {
      lastInfo_ = reading.taken;
      if (!reading.reply.mode) break;
      const char mode = *reading.reply.mode;
      const bool transmitting = reading.reply.transmit == '1';
      const bool changed = mode != mode_ || transmitting != transmitting_;
      mode_ = mode;
      transmitting_ = transmitting;
      return changed;
    }
    case kenwood::ReplyKind::vfoA:
      lastVfoA_ = reading.taken;
      break;
    case kenwood::ReplyKind::vfoB:
      lastVfoB_ = reading.taken;
      break;
  }
  return false;
}

}  // namespace dorvane
