// SPDX-License-Identifier: GPL-3.0-or-later
// RadioReport: what the radio has last reported: its latest IF, FA and FB replies, and the mode
// and transmit mark of the latest IF reply that reaches them.
#pragma once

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
TrackerReading readTrackerReply(const Text& text);

class RadioReport {
 public:
  // Keeps a readable IF, FA or FB reply as the latest of its kind; an IF reply that reaches
  // character 30 gives the mode and whether the radio transmits (character 29 is "1"). Returns
  // whether the mode or the transmit mark changed. Other kinds change nothing.
  bool take(const TrackerReading& reading);

  // The latest replies, "" before the first; each holds the text taken for it, ";" included.
  const Text& lastInfo() const { return lastInfo_; }
  const Text& lastVfoA() const { return lastVfoA_; }
  const Text& lastVfoB() const { return lastVfoB_; }
  char mode() const { return mode_; }  // 0 before the first IF reply that gives it
  bool transmitting() const { return transmitting_; }

 private:
  Text lastInfo_;
  Text lastVfoA_;
  Text lastVfoB_;
  char mode_ = 0;
  bool transmitting_ = false;
};

}  // namespace dorvane
