// LineChecker: after each reply, the one query that replaces it; after an FA reply with
// tracking on, first the set command the retune rule gives (or none when the target is outside
// the field). While a key is on its way the FA replies say when tracking went on or off.
#include "line_checker.h"

#include <stdexcept>

#include "support/retune_rule.h"

namespace soak {

using dorvane::testing::retuneCommand;

namespace {

const char* const kPreludeCommands[] = {"AI0;", "IF;", "FA;", "FB;"};

const char* nameOf(Tracking tracking) {
  switch (tracking) {
    case Tracking::off:
      return "off";
    case Tracking::turningOn:
      return "being switched on";
    case Tracking::on:
      return "on";
    case Tracking::turningOff:
      return "being switched off";
  }
  return "?";
}

std::string queryFor(char type) {
  return std::string(type == 'I' ? "IF" : type == 'A' ? "FA" : "FB") + ";";
}

std::string shown(const std::optional<std::string>& command) {
  return command ? "\"" + *command + "\"" : "no set command";
}

}  // namespace

void LineChecker::fail(const std::string& command, const std::string& why) const {
  std::string where = "after " + std::to_string(accounted_) + " replies accounted for";
  if (!outstanding_.empty()) {
    const Reply& front = outstanding_.front();
    where += "; at reply " + std::to_string(front.number) + " (" + queryFor(front.type);
    if (front.type == 'A') where += " VFO A " + std::to_string(front.vfoAHz) + " Hz";
    where += ")";
  }
  throw std::runtime_error("dorvane sent \"" + command + "\": " + why + "; " + where +
                           "; tracking " + nameOf(tracking_) + ", offset held " +
                           std::to_string(static_cast<double>(offset_)) +
                           "; the commands before it: " + recent_);
}

void LineChecker::replied(char type, std::uint64_t vfoAHz) {
  outstanding_.push_back(Reply{type, vfoAHz, ++replies_});
}

void LineChecker::expectTrackingOn(float offset) {
  if (tracking_ != Tracking::off) throw std::logic_error("tracking is not off");
  tracking_ = Tracking::turningOn;
  nextOffset_ = offset;
}

void LineChecker::expectTrackingOff() {
  if (tracking_ != Tracking::on) throw std::logic_error("tracking is not on");
  tracking_ = Tracking::turningOff;
}

LineChecker::Taken LineChecker::query(char type) {
  Taken taken;
  taken.query = type;
  return taken;
}

LineChecker::Taken LineChecker::take(const std::string& command) {
  characters_ += command.size();
  ++commands_;
  recent_ += command;
  if (recent_.size() > 120) recent_.erase(0, recent_.size() - 120);

  if (prelude_ < kPrelude) {
    const std::string want = kPreludeCommands[prelude_];
    if (command != want) fail(command, "expected \"" + want + "\" at start-up");
    ++prelude_;
    static const char kPreludeQueries[] = {0, 'I', 'A', 'B'};
    return prelude_ == 1 ? Taken{} : query(kPreludeQueries[prelude_ - 1]);
  }
  if (outstanding_.empty()) fail(command, "no reply outstanding calls for anything more");

  const Reply& front = outstanding_.front();
  const std::string wantQuery = queryFor(front.type);
  if (front.type != 'A') {
    if (command != wantQuery) fail(command, "expected \"" + wantQuery + "\"");
    outstanding_.pop_front();
    ++accounted_;
    return query(front.type);
  }

  // An FA reply: what the rule gives with the offset held now, and with the one a key that is
  // on its way will capture.
  const auto current = retuneCommand(front.vfoAHz, offset_);
  const auto next = retuneCommand(front.vfoAHz, nextOffset_);
  if (command == wantQuery) {
    if (!setCommandSeen_) {
      switch (tracking_) {
        case Tracking::on:
          if (current) fail(command, "expected " + shown(current) + " before it");
          ++noCommand_;
          break;
        case Tracking::turningOff:
          if (current) tracking_ = Tracking::off;  // the rule gives one: the key took effect
          break;
        case Tracking::off:
        case Tracking::turningOn:
          break;
      }
    }
    setCommandSeen_ = false;
    outstanding_.pop_front();
    ++accounted_;
    return query('A');
  }
  if (setCommandSeen_) fail(command, "expected \"FA;\" after the set command");
  switch (tracking_) {
    case Tracking::off:
      fail(command, "no set command while tracking is off");
    case Tracking::turningOn:
      if (command != next) fail(command, "the first set command should be " + shown(next));
      tracking_ = Tracking::on;
      offset_ = nextOffset_;
      break;
    case Tracking::on:
    case Tracking::turningOff:
      if (command != current) fail(command, "expected " + shown(current));
      break;
  }
  setCommandSeen_ = true;
  ++setCommands_;
  Taken taken;
  taken.setVfoB = std::stoull(command.substr(2, 11));
  return taken;
}

}  // namespace soak
