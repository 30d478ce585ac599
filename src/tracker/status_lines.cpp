// SPDX-License-Identifier: GPL-3.0-or-later
// StatusLines: each change of what the screen shows, as one line.
#include "tracker/status_lines.h"

#include <array>

#include "tracker/status_screen.h"

namespace dorvane {

namespace {

std::string where(const TrackerCore& core) {
  return core.setup().device + " at " + std::to_string(core.setup().speed) + " bit/s";
}

}  // namespace

std::string StatusLines::started(const TrackerCore& core) const {
  return where(core) + ": waiting for the radio";
}

// The members hold what was last told, and each block compares the core with them before updating
// them. The keying lines have no such memory: passing the same actions twice would repeat them.
std::vector<std::string> StatusLines::after(const TrackerCore& core, const Actions& actions) {
  std::vector<std::string> lines;
  const Redraw& redraw = actions.redraw;
  // A reply to one of the queries was taken: its line on the screen is redrawn.
  if ((redraw.info || redraw.vfoA || redraw.vfoB) && !answered_) {
    lines.push_back((everAnswered_ ? "the radio answers again on " : "the radio answers on ") +
                    where(core));
    answered_ = everAnswered_ = true;
  }
  // Only a change of kind makes a line. If the silence grows from 5 s to 6 s, the reason is
  // redrawn but nothing is added here.
  if (redraw.reason && core.health().reason().kind != reason_) {
    const Reason& reason = core.health().reason();
    // Kept because reason_ is overwritten next, while the branch for a reason that has gone needs
    // the old kind.
    const Reason::Kind before = reason_;
    reason_ = reason.kind;
    if (reason.kind == Reason::none) {
      // Silence ends with the radio answering again, said above.
      if (before != Reason::silent)
        lines.push_back("the replies from " + where(core) + " are good again");
    } else {
      const std::array<Text, 2> rows = reasonLines(reason, core.setup().device, core.setup().speed);
      lines.push_back(std::string(rows[0].view()) + ": " + std::string(rows[1].view()));
      // Re-arms the first block, so the next reply taken is announced. everAnswered_ stays as it
      // is: a radio silent from the start still gets "answers on", not "answers again".
      if (reason.kind == Reason::silent) answered_ = false;
    }
  }
  const Tracking& tracking = core.tracking();
  // An offset that changes while tracking is off makes no line; switching on tells the current
  // one.
  if ((actions.trackingChanged || redraw.tracking) &&
      (tracking.on() != tracking_ || (tracking.on() && tracking.offset() != offset_))) {
    lines.push_back(tracking.on()
                        ? "tracking on: " + std::string(offsetText(tracking.offset()).view())
                        : "tracking off");
    tracking_ = tracking.on();
    offset_ = tracking.offset();
  }
  for (const Send& send : actions.sends) {
    // Tests whether keying is given, not its value: false still makes the "receiving" line.
    if (!send.keying) continue;
    const std::string who = send.source.empty() ? "dorvane" : send.source;
    lines.push_back(*send.keying ? "transmitting: keyed by " + who
                                 : "receiving: unkeyed by " + who);
  }
  return lines;
}

}  // namespace dorvane
