// SPDX-License-Identifier: GPL-3.0-or-later
// readReply: the one reading of a reply from the radio (its kind, the text taken for it, its form
// and its fields), and the texts dorvane asks the radio with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "kenwood/replies.h"

namespace dorvane::kenwood {

// The three queries, in the order the tracker sends them, and what the radio answers to a
// command it cannot carry out.
inline constexpr std::string_view kInfoQuery = "IF;";
inline constexpr std::string_view kVfoAQuery = "FA;";
inline constexpr std::string_view kVfoBQuery = "FB;";
inline constexpr std::string_view kRefusal = "?;";

// The query that a reply of the kind answers ("IF;", "FA;", "FB;"); "" for other.
std::string_view queryFor(ReplyKind kind);

// The whole length, ";" included, of the reply of the kind: kInfoLength for info, kVfoLength
// for vfoA and vfoB, 0 for other.
std::size_t replyLength(ReplyKind kind);

// What a text ending in ";" holds as a reply, read once for every reader.
struct Reply {
  // The kind told by the text's first two characters. Stray characters ahead of a reply (a line
  // end, a noise byte, the start of a reply cut short) hide its kind or make it longer than its
  // kind: then the reply is the tail that replyTail finds, when it has a kind and the text has
  // none, or the same kind as the text; failing that, a tail of kShortestInfo to kLongestInfo
  // characters that begins "IF" with 11 digits at 3 to 13 and ends ";" (the longest first).
  ReplyKind kind = ReplyKind::other;
  // The kind the text's first two characters tell, before any tail is looked for: where a reader
  // must not look past stray characters (the tracker's in-flight order).
  ReplyKind headKind = ReplyKind::other;
  std::string_view text;  // the text taken for the reply: the whole text, or that tail
  // Of the form the radio sends: an FA or FB reply of 14 characters with 11 digits, an IF reply
  // of 38 with 11 digits at 3 to 13 (wellFormedVfoReply, wellFormedInfoReply).
  bool wellFormed = false;
  bool refusal = false;  // the text is "?;"
  // The frequency field (characters 3 to 13) when it is 11 digits.
  std::optional<std::uint64_t> frequency;
  // The IF reply's one-character fields: transmit ('1' transmitting), mode (a mode digit),
  // function ('0' VFO A, '1' VFO B, '2' memory on the display), scan and split ('1' on). An IF
  // reply of kShortestInfo to kLongestInfo characters ending in ";" has them at their places
  // counted from the end (10th to 6th, ";" the 1st), which in the 38-character form are 29 to
  // 33; any other IF reply at 29 to 33, each when the reply reaches it. Nothing for a reply of
  // another kind.
  std::optional<char> transmit;
  std::optional<char> mode;
  std::optional<char> function;
  std::optional<char> scan;
  std::optional<char> split;
  // An IF reply whose fields can be read: kShortestInfo to kLongestInfo characters ending in ";",
  // 11 digits at 3 to 13, a function digit 0 to 2 and a split digit 0 or 1.
  bool fieldsReadable = false;
};

// The lengths of the IF replies whose fields are read from the end: the radio's 38 characters,
// and the forms of other makers' radios and simulators (a field one shorter, or up to three more
// characters ahead of the RIT/XIT offset).
inline constexpr std::size_t kShortestInfo = 37;
inline constexpr std::size_t kLongestInfo = 41;

Reply readReply(std::string_view text);

}  // namespace dorvane::kenwood
