// SPDX-License-Identifier: GPL-3.0-or-later
// The pieces of the radio's replies to IF, FA and FB that readReply (reply.h) puts together:
// their kinds and lengths, the IF reply's fields, the frequency field, and when a reply is well
// formed. Characters count from 1, as the radio's
// command references count them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace dorvane::kenwood {

// What a reply answers, told by its first two characters.
enum class ReplyKind { other, info, vfoA, vfoB };

inline constexpr std::size_t kInfoLength = 38;  // "IF", 35 characters, ";"
inline constexpr std::size_t kVfoLength = 14;   // "FA" or "FB", the frequency field, ";"

// The frequency field of every IF, FA and FB reply and of the FA and FB commands: characters 3
// to 13, the frequency in hertz, most significant digit first.
inline constexpr std::size_t kFrequencyAt = 3;
inline constexpr std::size_t kFrequencyDigits = 11;
inline constexpr std::uint64_t kMaxFrequency = 99'999'999'999;  // what 11 digits hold

// The IF reply's one-character fields.
inline constexpr std::size_t kTransmitAt = 29;  // 0 receiving, 1 transmitting
inline constexpr std::size_t kModeAt = 30;      // the mode digit
inline constexpr std::size_t kFunctionAt = 31;  // 0 VFO A, 1 VFO B, 2 memory on the display
inline constexpr std::size_t kSplitAt = 33;     // 0 off, 1 on

// "IF" is info, "FA" vfoA, "FB" vfoB; anything else, a shorter text included, is other.
ReplyKind replyKind(std::string_view reply);

// The whole length of a reply, ";" included, told by its first character: 38 for 'I' (IF is the
// one reply that begins so), 14 for 'F' (FA and FB); 0 for any other.
std::size_t replyLength(char first);

// A well-formed FA or FB reply (`kind` vfoA or vfoB): the two letters, the 11 digits of the
// frequency field, ";", and nothing else.
bool wellFormedVfoReply(std::string_view reply, ReplyKind kind);

// A well-formed IF reply: 38 characters, "IF", 11 digits at 3 to 13, ";" at the end.
bool wellFormedInfoReply(std::string_view reply);

// An IF reply whose fields can be read: "IF", at least 38 characters ending in ";" (some radios
// add fields after the 37th), 11 digits at 3 to 13, a function digit 0 to 2 at 31 and a split
// digit 0 or 1 at 33.
bool readableInfoReply(std::string_view reply);

// The reply a text holds behind stray characters (a line end, a noise byte) that hide its kind:
// its last 14 characters when they are a well-formed FA or FB reply; else, in a text longer than
// 38 characters, its last 38 when they begin "IF" and end ";". Kind other, and an empty reply,
// when neither holds.
struct ReplyTail {
  ReplyKind kind = ReplyKind::other;
  std::string_view reply;
};
ReplyTail replyTail(std::string_view text);

// Characters 3 to 13 of a reply (fewer when it is shorter).
std::string_view frequencyField(std::string_view reply);

// The frequency an 11-digit field stands for, in hertz; nothing for any other field.
std::optional<std::uint64_t> readFrequency(std::string_view field);

// The character at `position` of a reply, or `otherwise` when the reply is shorter.
char characterAt(std::string_view reply, std::size_t position, char otherwise);

}  // namespace dorvane::kenwood
