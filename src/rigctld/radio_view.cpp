// RadioView: the latest replies, and the commands sent since laid over them.
#include "rigctld/radio_view.h"

#include "kenwood/replies.h"

namespace dorvane {

namespace {

using kenwood::ReplyKind;

// Where the fields stand in the copies, counted from 0.
constexpr std::size_t kFrequencyAt = kenwood::kFrequencyAt - 1;
constexpr std::size_t kFrequencyDigits = kenwood::kFrequencyDigits;
constexpr std::size_t kTransmitAt = kenwood::kTransmitAt - 1;
constexpr std::size_t kModeAt = kenwood::kModeAt - 1;
constexpr std::size_t kFunctionAt = kenwood::kFunctionAt - 1;
constexpr std::size_t kSplitAt = kenwood::kSplitAt - 1;

std::uint64_t frequencyOf(const std::string& reply) {
  return kenwood::readFrequency(kenwood::frequencyField(reply)).value_or(0);
}

}  // namespace

void RadioView::takeReply(std::string_view reply) {
  if (kenwood::wellFormedInfoReply(reply)) take(info_, reply);
  if (kenwood::wellFormedVfoReply(reply, ReplyKind::vfoA)) take(vfoA_, reply);
  if (kenwood::wellFormedVfoReply(reply, ReplyKind::vfoB)) take(vfoB_, reply);
}

void RadioView::take(Copy& copy, std::string_view reply) {
  if (!copy.known) {
    if (copy.unknownFor > 0) {
      --copy.unknownFor;
      return;
    }
    copy.reply = std::string(reply);
    copy.known = true;
    copy.held.fill(0);
    return;
  }
  for (std::size_t i = 0; i < reply.size(); ++i) {
    if (copy.held[i] > 0) {
      --copy.held[i];
    } else {
      copy.reply[i] = reply[i];
    }
  }
}

void RadioView::set(Copy& copy, std::size_t position, std::string_view characters, int inFlight) {
  if (!copy.known) return;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    copy.reply[position + i] = characters[i];
    copy.held[position + i] = inFlight;
  }
}

void RadioView::commandsSent(std::string_view commands, QueriesInFlight inFlight) {
  while (!commands.empty()) {
    const std::size_t end = commands.find(';');
    if (end == std::string_view::npos) return;
    const std::string_view command = commands.substr(0, end);
    commands.remove_prefix(end + 1);
    const std::string_view name = command.substr(0, 2);
    const std::string_view value = command.size() > 2 ? command.substr(2) : std::string_view();
    if ((name == "FA" || name == "FB") && value.size() == kFrequencyDigits) {
      set(name == "FA" ? vfoA_ : vfoB_, kFrequencyAt, value,
          name == "FA" ? inFlight.vfoA : inFlight.vfoB);
      if (info_.known && function() == (name == "FA" ? '0' : '1')) {
        set(info_, kFrequencyAt, value, inFlight.info);
      }
    } else if (name == "FR" && value.size() == 1) {
      set(info_, kFunctionAt, value, inFlight.info);
      set(info_, kSplitAt, "0", inFlight.info);
      const Copy& shown = value == "0" ? vfoA_ : vfoB_;
      if (value == "2" || !shown.known) {
        // The memory channel's frequency is not known until the radio reports it.
        info_.known = false;
        info_.unknownFor = inFlight.info;
      } else {
        set(info_, kFrequencyAt, shown.reply.substr(kFrequencyAt, kFrequencyDigits), inFlight.info);
      }
    } else if (name == "FT" && value.size() == 1) {
      if (info_.known) set(info_, kSplitAt, value[0] == function() ? "0" : "1", inFlight.info);
    } else if (name == "MD" && value.size() == 1) {
      set(info_, kModeAt, value, inFlight.info);
    } else if ((name == "TX" || name == "RX") && value.empty()) {
      set(info_, kTransmitAt, name == "TX" ? "1" : "0", inFlight.info);
    }
  }
}

bool RadioView::complete() const {
  return info_.known && vfoA_.known && vfoB_.known;
}

std::uint64_t RadioView::vfoA() const {
  return frequencyOf(vfoA_.reply);
}
std::uint64_t RadioView::vfoB() const {
  return frequencyOf(vfoB_.reply);
}
std::uint64_t RadioView::displayFrequency() const {
  return frequencyOf(info_.reply);
}

char RadioView::function() const {
  return info_.reply.size() > kFunctionAt ? info_.reply[kFunctionAt] : '0';
}
char RadioView::modeDigit() const {
  return info_.reply.size() > kModeAt ? info_.reply[kModeAt] : '0';
}
bool RadioView::split() const {
  return info_.reply.size() > kSplitAt && info_.reply[kSplitAt] == '1';
}
bool RadioView::transmitting() const {
  return info_.reply.size() > kTransmitAt && info_.reply[kTransmitAt] == '1';
}

}  // namespace dorvane
