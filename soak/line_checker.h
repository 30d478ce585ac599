// LineChecker: holds every command dorvane sends against what it owes the radio for the replies
// it has been given, in order. Raises std::runtime_error with the reason at the first difference.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace soak {

enum class Tracking { off, turningOn, on, turningOff };

class LineChecker {
 public:
  // What a checked command asks of the radio.
  struct Taken {
    char query = 0;                        // 'I', 'A' or 'B' for "IF;", "FA;", "FB;"; 0 for none
    std::optional<std::uint64_t> setVfoB;  // the frequency of an FB set command
  };

  // Checks one command, ";" included, and says what the radio must do about it.
  Taken take(const std::string& command);
  // The radio has sent dorvane this reply ('I', 'A' or 'B'); for FA, VFO A's frequency.
  void replied(char type, std::uint64_t vfoAHz = 0);

  // A key that switches tracking has gone to dorvane: from now on, at some FA reply, it goes on
  // with `offset` (the offset dorvane captures), or off.
  void expectTrackingOn(float offset);
  void expectTrackingOff();

  Tracking tracking() const { return tracking_; }
  float offset() const { return offset_; }
  // Replies whose every command has come in.
  std::uint64_t repliesAccounted() const { return accounted_; }
  bool allAccounted() const { return outstanding_.empty() && prelude_ == kPrelude; }

  std::uint64_t commandsChecked() const { return commands_; }
  std::uint64_t setCommandsChecked() const { return setCommands_; }
  std::uint64_t noCommandChecked() const { return noCommand_; }  // FA replies, target outside
  std::uint64_t charactersChecked() const { return characters_; }

 private:
  struct Reply {
    char type;
    std::uint64_t vfoAHz;
    std::uint64_t number;  // counted from 1
  };
  static constexpr int kPrelude = 4;  // "AI0;", then the first three queries

  [[noreturn]] void fail(const std::string& command, const std::string& why) const;
  Taken query(char type);

  int prelude_ = 0;
  std::deque<Reply> outstanding_;
  bool setCommandSeen_ = false;  // for the FA reply at the front
  Tracking tracking_ = Tracking::off;
  float offset_ = 0;
  float nextOffset_ = 0;
  std::uint64_t replies_ = 0;
  std::uint64_t accounted_ = 0;
  std::uint64_t commands_ = 0;
  std::uint64_t setCommands_ = 0;
  std::uint64_t noCommand_ = 0;
  std::uint64_t characters_ = 0;
  std::string recent_;  // the last commands, for the message
};

}  // namespace soak
