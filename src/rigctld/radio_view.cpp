// SPDX-License-Identifier: GPL-3.0-or-later
// RadioView: the fields of the latest replies the radio sent, as readReply reads them.
#include "rigctld/radio_view.h"

#include <utility>

#include "kenwood/commands.h"
#include "kenwood/radio_id.h"
#include "kenwood/reply.h"

namespace dorvane {

using kenwood::ReplyKind;

// Keeps the latest state the radio has reported and answers questions about it, sending nothing
// itself. The radio's reports come in through takeReply, which replaces the fields of the reply's
// kind; shows compares set commands with those fields to tell whether the radio has taken them.
// Until a reply has come its getters give 0, '0' or false, so has or complete must be asked to
// tell a report from a default.
RadioView::Taken RadioView::takeReply(std::string_view text) {
  const kenwood::Reply reply = kenwood::readReply(text);
  switch (reply.kind) {
    case ReplyKind::info:
      if (!reply.fieldsReadable) {
        ++unreadableInfo_;
        break;
      }
      unreadableInfo_ = 0;
      // A readable IF reply has every field, its frequency too.
      info_ = Info{reply.frequency.value_or(0), reply.transmit.value_or('0'),
                   reply.mode.value_or('0'), reply.function.value_or('0'),
                   reply.split.value_or('0')};
      // The display frequency is that of the VFO on the display: the latest report of it.
      if (info_->function == '0' && vfoA_) vfoA_ = info_->frequency;
      // Only a VFO already reported is refreshed, so complete still waits for an FA and an FB
      // reply of their own; with a memory ('2') on the display neither changes.
      if (info_->function == '1' && vfoB_) vfoB_ = info_->frequency;
      // Once dropped, the standing mode does not come back when the radio returns to its digit.
      if (standing_ && standing_->digit != info_->mode) standing_.reset();
      return {reply.kind, true};
    case ReplyKind::vfoA:
    case ReplyKind::vfoB:
      // A malformed reply leaves the held frequency as it was and is returned as not taken.
      if (!kenwood::wellFormedVfoReply(reply.text, reply.kind)) break;
      (reply.kind == ReplyKind::vfoA ? vfoA_ : vfoB_) = reply.frequency.value_or(0);
      return {reply.kind, true};
    case ReplyKind::other:
      if (const std::optional<std::string> code = kenwood::findIdAnswer(std::string(text))) {
        model_ = radioModel(code);
      } else if (text.ends_with("DA0;") || text.ends_with("DA1;")) {
        // Matching the end alone lets stray characters stand ahead of the answer.
        dataSwitch_ = text.ends_with("DA1;");
      }
      // Answers to ID and DA change the view, yet are returned as not taken.
      break;
  }
  return {reply.kind, false};
}

// The next readable IF reply drops it if the digit differs, so a call made before the radio has
// changed mode can lose it.
void RadioView::standDataMode(char plainDigit, std::string token) {
  standing_ = Standing{plainDigit, std::move(token)};
}

std::string RadioView::standingDataMode() const {
  if (!standing_ || !info_ || info_->mode != standing_->digit) return "";
  return standing_->token;
}

bool RadioView::shows(std::string_view commands) const {
  if (!commands.empty() && commands.back() != ';') return false;
  bool shown = true;
  kenwood::forEachCommand(commands, [this, &shown](std::string_view command) {
    if (command == "DA;") return;  // a query: it sets nothing
    if (command == "DA0;" || command == "DA1;") {
      // An empty dataSwitch_ equals neither true nor false, so neither command is shown before the
      // radio has answered "DA;".
      shown = shown && dataSwitch_ == (command == "DA1;");
      return;
    }
    // The length test also keeps size() - 3 below from wrapping around.
    if (command.size() < 3 || !has(kenwood::carryingReply(command))) {
      shown = false;
      return;
    }
    const std::string_view name = command.substr(0, 2);
    // What lies between the name and the ';': "FA00014074000;" gives "00014074000".
    const std::string_view value = command.substr(2, command.size() - 3);
    if (name == "FA" || name == "FB") {
      const std::optional<std::uint64_t> hz = kenwood::readFrequency(value);
      shown = shown && hz && *hz == (name == "FA" ? vfoA() : vfoB());
    } else if (name == "FR" && value.size() == 1) {
      shown = shown && function() == value[0];
    } else if (name == "FT" && value.size() == 1) {
      // FT names the transmit VFO, and split means it differs from the one on the display: with
      // function '0', "FT1;" needs split on and "FT0;" needs it off.
      shown = shown && split() == (value[0] != function());
    } else if (name == "MD" && value.size() == 1) {
      shown = shown && modeDigit() == value[0];
    } else if ((name == "TX" || name == "RX") && value.empty()) {
      shown = shown && transmitting() == (name == "TX");
    } else {
      shown = false;
    }
  });
  return shown;
}

bool RadioView::complete() const {
  return info_ && vfoA_ && vfoB_;
}

bool RadioView::has(ReplyKind kind) const {
  switch (kind) {
    case ReplyKind::info:
      return info_.has_value();
    case ReplyKind::vfoA:
      return vfoA_.has_value();
    case ReplyKind::vfoB:
      return vfoB_.has_value();
    case ReplyKind::other:
      break;
  }
  return false;
}

bool RadioView::infoUnreadable() const {
  // info_ is never emptied once set, so after one readable IF reply this stays false.
  return !info_ && unreadableInfo_ >= kUnreadableRun;
}

std::uint64_t RadioView::vfoA() const {
  return vfoA_.value_or(0);
}
std::uint64_t RadioView::vfoB() const {
  return vfoB_.value_or(0);
}
std::uint64_t RadioView::displayFrequency() const {
  return info_ ? info_->frequency : 0;
}

char RadioView::function() const {
  return info_ ? info_->function : '0';
}
char RadioView::modeDigit() const {
  return info_ ? info_->mode : '0';
}
bool RadioView::split() const {
  return info_ && info_->split == '1';
}
bool RadioView::transmitting() const {
  return info_ && info_->transmit == '1';
}

}  // namespace dorvane
