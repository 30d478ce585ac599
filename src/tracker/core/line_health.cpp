// SPDX-License-Identifier: GPL-3.0-or-later
// The line's health and the reason it gives.
#include "tracker/core/line_health.h"

namespace dorvane {

void LineHealth::start(Clock::time_point now) {
  // Without a common starting moment, silence would be counted from the clock's epoch.
  heardAt_ = now;
  repliedAt_ = now;
  receivedAt_ = now;
}

void LineHealth::heard(Clock::time_point now) {
  heardAt_ = now;
  receivedAt_ = now;
}

void LineHealth::decoded(bool wellFormed, bool ofAQuery) {
  if (wellFormed) {
    malformedInARow_ = 0;
    refusedInARow_ = 0;
    garbage_ = 0;
  } else {
    ++malformedInARow_;
  }
  // The time is the one heard() stored, so heard() must run for the reply's characters first.
  // Malformed replies count too.
  if (ofAQuery) repliedAt_ = heardAt_;
}

bool LineHealth::updateReason(Clock::time_point now) {
  const auto silent = std::chrono::floor<std::chrono::seconds>(now - repliedAt_);
  // Measured from receivedAt_, since silenceHandled moves heardAt_ forward without any character
  // having come.
  const bool heardLately = now - receivedAt_ < kNoReply;
  Reason reason;
  if (heardLately && refusedInARow_ > kFewInARow) {
    reason = {Reason::refused, refusedInARow_};
  } else if (heardLately && garbage_ > 0) {
    reason = {Reason::garbage, garbage_};
  } else if (heardLately && unreadableInfoInARow_ > kFewInARow) {
    reason = {Reason::unreadableInfo, unreadableInfoInARow_, unreadableInfoLength_};
  } else if (heardLately && malformedInARow_ > kFewInARow) {
    reason = {Reason::malformed, malformedInARow_};
  } else if (silent >= kNoReply) {
    // Whole seconds, rounded down: 2.9 s gives no reason, 3.9 s gives 3.
    reason = {Reason::silent, static_cast<int>(silent.count())};
  }
  // The count is compared too, so going from 4 to 5 refusals is a change.
  const bool changed = !(reason == reason_);
  reason_ = reason;
  return changed;
}

}  // namespace dorvane
