// SPDX-License-Identifier: GPL-3.0-or-later
// SetOnLine: the replies counted by kind since the set went out.
#include "rigctld/set_on_line.h"

#include <algorithm>
#include <utility>

#include "kenwood/commands.h"

namespace dorvane {

namespace {

// The count of replies of `kind` among the queries; nothing for a kind no query asks for.
int* countOf(QueriesInFlight& queries, kenwood::ReplyKind kind) {
  switch (kind) {
    case kenwood::ReplyKind::info:
      return &queries.info;
    case kenwood::ReplyKind::vfoA:
      return &queries.vfoA;
    case kenwood::ReplyKind::vfoB:
      return &queries.vfoB;
    case kenwood::ReplyKind::other:
      break;
  }
  return nullptr;
}

}  // namespace

SetOnLine::SetOnLine(std::uint64_t client, std::string commands, QueriesInFlight before,
                     TimePoint deadline)
    : client_(client),
      commands_(std::move(commands)),
      carrier_(kenwood::carryingReply(commands_)),
      before_(before),
      deadline_(deadline),
      keying_(commands_ == kenwood::kTransmitCommand || commands_ == kenwood::kReceiveCommand) {}

SetOnLine::Verdict SetOnLine::refusal() {
  const int asked = before_.info + before_.vfoA + before_.vfoB;
  const int heard = std::min(since_.info, before_.info) + std::min(since_.vfoA, before_.vfoA) +
                    std::min(since_.vfoB, before_.vfoB);
  // The replies asked for before the set have all come, or been refused: this is the set's
  // place. Before that, the refusal answers one of the queries sent ahead of the set.
  if (heard + refusedAhead_ >= asked) return Verdict::refused;
  ++refusedAhead_;
  return Verdict::pending;
}

SetOnLine::Verdict SetOnLine::reply(kenwood::ReplyKind kind, bool taken, const RadioView& view) {
  int* const since = countOf(since_, kind);
  if (since == nullptr) return Verdict::pending;
  const int count = ++*since;
  if (!taken) return Verdict::pending;
  // Any reply that shows the set answers it: one asked for before it, as when replies lost on
  // the line leave fewer to come than were counted in flight, or the IF reply for the VFO on the
  // display.
  if (view.shows(commands_)) return Verdict::shown;
  if (kind != carrier_ || count <= *countOf(before_, kind)) return Verdict::pending;
  if (keying_) return Verdict::shown;
  // The first full report after the set may have left the radio before the set took effect.
  constexpr int kReportsShown = 2;
  return ++fullAfter_ >= kReportsShown ? Verdict::refused : Verdict::pending;
}

}  // namespace dorvane
