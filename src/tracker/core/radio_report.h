// SPDX-License-Identifier: GPL-3.0-or-later
// RadioReport: what the radio has last reported: its latest IF, FA and FB replies, and the mode
// and transmit mark of the latest IF reply that reaches them.
#pragma once

#include <optional>

#include "devices/text/text.h"
#include "kenwood/reply.h"

namespace dorvane {

// A reply as the tracker reads it: kenwood::readReply, and whether the tracker can use it.
struct TrackerReading {
  kenwood::Reply reply;
  Text taken;  // the text taken for the reply (reply.text)
  // False for an IF reply whose function character, which the status screen reads as a number to
  // pick the name of what is on the display, cannot be read so: such a reply is taken as lost.
  bool readable = true;
};
// The IF reply's function (what is on the display) and split fields as the status screen reads
// them: the character at its place, as kenwood::readReply finds it (counted from the end in the
// forms of 37 to 41 characters), "" for a reply that does not reach it.
Text infoField(const std::optional<char>& field);
TrackerReading readTrackerReply(const Text& text);

class RadioReport {
 public:
  // Keeps a readable IF, FA or FB reply as the latest of its kind, with an IF reply's function and
  // split fields; an IF reply that reaches the mode field gives the mode and whether the radio
  // transmits (the TX/RX field is "1"). Returns whether the mode or the transmit mark changed.
  // Other kinds change nothing.
  bool take(const TrackerReading& reading);

  // The latest replies, "" before the first; each holds the text taken for it, ";" included.
  const Text& lastInfo() const { return lastInfo_; }
  const Text& lastVfoA() const { return lastVfoA_; }
  const Text& lastVfoB() const { return lastVfoB_; }
  // The latest IF reply's function and split fields (infoField).
  const Text& function() const { return function_; }
  const Text& split() const { return split_; }
  char mode() const { return mode_; }  // 0 before the first IF reply that gives it
  bool transmitting() const { return transmitting_; }

 private:
  Text lastInfo_;
  Text lastVfoA_;
  Text lastVfoB_;
  Text function_;
  Text split_;
  char mode_ = 0;
  bool transmitting_ = false;
};

}  // namespace dorvane
