// SPDX-License-Identifier: GPL-3.0-or-later
// The radio's report: the latest replies and the IF reply's mode and transmit mark.
#include "tracker/core/radio_report.h"

#include "devices/text/number.h"
#include "devices/text/run_error.h"

namespace dorvane {

namespace {

// The converted value is discarded: the answer is only whether either call throws RunError, and
// any other exception passes through to the caller.
bool functionReadable(const Text& function) {
  try {
    tableIndex(readNumber(function));
    return true;
  } catch (const RunError&) {
    return false;
  }
}

}  // namespace

Text infoField(const std::optional<char>& field) {
  return field ? Text(std::string(1, *field)) : Text();
}

TrackerReading readTrackerReply(const Text& text) {
  TrackerReading reading{kenwood::readReply(text.view()), Text()};
  reading.taken = Text(reading.reply.text);
  // The function field is tested for IF replies alone, so an FA or FB reply is readable whatever
  // it holds.
  reading.readable = reading.reply.kind != kenwood::ReplyKind::info ||
                     functionReadable(infoField(reading.reply.function));
  return reading;
}

// `readable` is not checked here, so callers must turn unreadable replies away first.
bool RadioReport::take(const TrackerReading& reading) {
  switch (reading.reply.kind) {
    case kenwood::ReplyKind::other:
      break;
    case kenwood::ReplyKind::info: {
      lastInfo_ = reading.taken;
      function_ = infoField(reading.reply.function);
      split_ = infoField(reading.reply.split);
      // A reply too short for the mode has already replaced the text, function and split; mode and
      // transmit mark keep their earlier values.
      if (!reading.reply.mode) break;
      const char mode = *reading.reply.mode;
      const bool transmitting = reading.reply.transmit == '1';
      // Compared before the fields are overwritten. With mode_ still 0, a first reply giving mode
      // '2' returns true; the same reply again returns false.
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
