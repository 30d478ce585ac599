// SPDX-License-Identifier: GPL-3.0-or-later
// StatusLines: what the status screen tells, as plain lines for a run without a screen (stderr,
// a service's journal): one line when a state the screen shows changes, never one per reply.
// Pure: it reads the core's const view after each event's actions, as the screen does, and
// words the reasons and the offset with the screen's own texts.
#pragma once

#include <string>
#include <vector>

#include "tracker/core/tracker_core.h"

namespace dorvane {

class StatusLines {
 public:
  // The line is open: "DEVICE at SPEED bit/s: waiting for the radio".
  std::string started(const TrackerCore& core) const;

  // The lines an event's actions make, the core as it stands after them, in this order: the radio
  // answering (the first time "the radio answers on ...", after a silence "the radio answers
  // again ..."), the reason rows when their kind changes (both rows in one line; a reason that
  // goes without a reply coming says the replies are good again), tracking switched on (with the
  // offset as the screen shows it), off, or its offset changed, and the transmitter keyed or
  // unkeyed by a text that went out, with who sent it. Each without a line end.
  std::vector<std::string> after(const TrackerCore& core, const Actions& actions);

 private:
  bool answered_ = false;      // the radio has answered since the start or the latest silence
  bool everAnswered_ = false;  // it has answered in this run
  Reason::Kind reason_ = Reason::none;
  bool tracking_ = false;
  float offset_ = 0;
};

}  // namespace dorvane
