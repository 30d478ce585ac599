// SPDX-License-Identifier: GPL-3.0-or-later
// Terminal bytes to key texts: each terminal family's sequences, Alt, dropped keys, broken and
// unknown sequences, and the ESC timeout decided by arrival times.
#include "devices/console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dorvane {
namespace {

// Gives a KeyDecoder terminal bytes with made-up arrival times and compares the key texts that
// come out. The table tests go through check, which runs each case with decode on a decoder of its
// own and compares both sides as text made by describe. Time is only a number passed to feed and
// advance, so the timeout cases need no sleeping and give the same result on each run. The later
// tests drive one decoder by hand, because they look at its state between calls: a pending ESC,
// the deadline, the count of dropped keys.
struct Chunk {
  std::string bytes;
  KeyDecoder::Millis arrival;
};

// The keys must match in number and order as well as in content, so an empty list states that the
// input gives no key at all.
struct KeyCase {
  const char* name;
  std::vector<Chunk> input;
  std::vector<std::string> keys;
};

// An extended key text is a NUL and then a code: ext(72), the Up key, is the bytes 0 and 72. The
// braces list the two characters, since a string built from a C literal would end at the NUL.
std::string ext(int code) {
  return std::string{'\0', static_cast<char>(code)};
}

// Shows keys as decimal bytes, one bracket for each key: ext(72) and "x" become "[0 72][120]".
// Control bytes stay legible in a failure, and one key of two bytes can't pass for two keys of
// one.
std::string describe(const std::vector<std::string>& keys) {
  std::string text;
  for (const std::string& key : keys) {
    text += '[';
    for (std::size_t index = 0; index < key.size(); ++index) {
      if (index > 0) text += ' ';
      text += std::to_string(static_cast<unsigned char>(key[index]));
    }
    text += ']';
  }
  return text;
}

// Feeds every chunk at its arrival time, then lets any pending ESC time out.
std::vector<std::string> decode(const std::vector<Chunk>& input) {
  KeyDecoder decoder;
  KeyDecoder::Millis last = 0;
  for (const Chunk& chunk : input) {
    for (unsigned char byte : chunk.bytes) decoder.feed(byte, chunk.arrival);
    last = chunk.arrival;
  }
  // Far past the ESC timeout, counted from the last arrival, so that a lone ESC or half a sequence
  // at the end of the input is resolved before the keys are taken.
  decoder.advance(last + 1000);
  std::vector<std::string> keys;
  while (auto key = decoder.takeKey()) keys.emplace_back(key->view());
  return keys;
}

// A mismatch doesn't stop the loop: the remaining cases still run, and the trace names the one
// that failed.
void check(const std::vector<KeyCase>& cases) {
  for (const KeyCase& test : cases) {
    SCOPED_TRACE(test.name);
    const auto keys = decode(test.input);
    EXPECT_EQ(describe(keys), describe(test.keys));
  }
}

// With one arrival time for all bytes no timeout can pass between them; only the final advance in
// decode can resolve what is left open.
std::vector<Chunk> at0(const std::string& bytes) {
  return {{bytes, 0}};
}

// Some literals are split because a hex escape takes every hex digit that follows: "\xac" and "a"
// written together would be read as one escape.
TEST(KeyDecoderTest, CharacterKeys) {
  check({
      {"letters, in order", at0("aZ9"), {"a", "Z", "9"}},
      {"space bar", at0(" "), {" "}},
      {"Enter", at0("\r"), {"\r"}},
      {"Tab", at0("\t"), {"\t"}},
      {"Backspace as DEL and as BS", at0("\x7f\b"), {"\b", "\b"}},
      {"Ctrl-C and Ctrl-Z arrive as characters", at0("\x03\x1a"), {"\x03", "\x1a"}},
      {"Ctrl-2 / Ctrl-Space: a NUL byte", at0(std::string(1, '\0')), {ext(3)}},
      {"UTF-8 with a code page 437 glyph", at0("\xc3\xa9\xe2\x96\x91"), {"\x82", "\xb0"}},
      {"UTF-8 without one is dropped",
       at0("\xe2\x82\xac"
           "a"),
       {"a"}},
      {"a broken UTF-8 character is dropped whole",
       at0("\xc3"
           "a\xa9"
           "b"),
       {"a", "b"}},
  });
}

// The number after the semicolon is 1 plus Shift 1, Alt 2, Ctrl 4, so 5 is Ctrl and 6 is Ctrl with
// Shift. Shift-F5 is 84 + 4 = 88, while F11 and F12 have codes outside the F1 to F10 runs. The
// plain letter that ends the cases of dropped sequences shows that no byte leaked out as a key and
// that decoding goes on normally.
TEST(KeyDecoderTest, XtermSequences) {
  check({
      {"arrows, CSI and SS3",
       at0("\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA\x1bOD"),
       {ext(72), ext(80), ext(77), ext(75), ext(72), ext(75)}},
      {"Home and End", at0("\x1b[H\x1b[F\x1bOH\x1bOF"), {ext(71), ext(79), ext(71), ext(79)}},
      {"F1-F4 as SS3", at0("\x1bOP\x1bOQ\x1bOR\x1bOS"), {ext(59), ext(60), ext(61), ext(62)}},
      {"F5-F12",
       at0("\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~"),
       {ext(63), ext(64), ext(65), ext(66), ext(67), ext(68), ext(133), ext(134)}},
      {"Ins Del PgUp PgDn",
       at0("\x1b[2~\x1b[3~\x1b[5~\x1b[6~"),
       {ext(82), ext(83), ext(73), ext(81)}},
      {"Shift, Alt, Ctrl with F1",
       at0("\x1b[1;2P\x1b[1;3P\x1b[1;5P"),
       {ext(84), ext(104), ext(94)}},
      {"modifiers on numbered F keys",
       at0("\x1b[15;2~\x1b[21;5~\x1b[24;3~\x1b[23;2~\x1b[24;5~"),
       {ext(88), ext(103), ext(140), ext(135), ext(138)}},
      {"old xterm SS3 modifier", at0("\x1bO5Q"), {ext(95)}},
      {"Ctrl with the cursor keys",
       at0("\x1b[1;5D\x1b[1;5C\x1b[1;5F\x1b[6;5~\x1b[1;5H\x1b[5;5~"),
       {ext(115), ext(116), ext(117), ext(118), ext(119), ext(132)}},
      {"Shift-Tab", at0("\x1b[Z"), {ext(15)}},
      {"keys without a key text are dropped whole",
       at0("\x1b[1;5A\x1b[1;5B\x1b[1;2A\x1b[1;6P\x1b[2;5~\x1b[E\x1b[1;9A"
           "a"),
       {"a"}},
      {"unknown sequences are dropped whole",
       at0("\x1b[200~\x1b[<0;12;5M\x1b[?1;2c"
           "b"),
       {"b"}},
  });
}

// rxvt sends Shift-F3 as F13, hence 84 + 2 = 86. Four Ctrl-arrows go in but two keys are expected,
// since Ctrl with Up or Down has no key text; Alt-Up is missing from the last case for the same
// reason.
TEST(KeyDecoderTest, LinuxConsoleRxvtAndTmuxSequences) {
  check({
      {"Linux console F1-F5",
       at0("\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E"),
       {ext(59), ext(60), ext(61), ext(62), ext(63)}},
      {"Home and End as ESC [ 1 ~ and 4 ~ (Linux, tmux, screen)",
       at0("\x1b[1~\x1b[4~"),
       {ext(71), ext(79)}},
      {"rxvt F1 F2 and Home End",
       at0("\x1b[11~\x1b[12~\x1b[7~\x1b[8~"),
       {ext(59), ext(60), ext(71), ext(79)}},
      {"rxvt ^ is Ctrl, $ is Shift",
       at0("\x1b[11^\x1b[23$\x1b[24^\x1b[7^\x1b[8^\x1b[5^\x1b[6^"),
       {ext(94), ext(135), ext(138), ext(119), ext(117), ext(132), ext(118)}},
      {"rxvt Shift-F3 and Shift-F10 as F13 and F20", at0("\x1b[25~\x1b[34~"), {ext(86), ext(93)}},
      {"rxvt Ctrl with arrows", at0("\x1bOd\x1bOc\x1bOa\x1bOb"), {ext(115), ext(116)}},
      {"rxvt Shift-arrows and Shift-Ins have no key text",
       at0("\x1b[a\x1b[2$"
           "c"),
       {"c"}},
      {"ESC before a sequence is Alt",
       at0("\x1b\x1b[11~\x1b\x1bOS\x1b\x1b[A"),
       {ext(104), ext(107)}},
  });
}

// The 8-bit form of Alt-X is x with the top bit set: 0x78 + 0x80 = 0xf8. ESC O and ESC [ also
// begin sequences, so they count as Alt keys only once the timeout has passed with nothing after
// them.
TEST(KeyDecoderTest, AltKeys) {
  check({
      {"Alt-X in both cases", at0("\x1bx\x1bX"), {ext(45), ext(45)}},
      {"Alt-X as the 8-bit byte", at0("\xf8"), {ext(45)}},
      {"Alt-X as that byte in UTF-8", at0("\xc3\xb8"), {ext(45)}},
      {"Alt-X as the 8-bit byte inside broken UTF-8", at0("\xc3\xf8"), {ext(45)}},
      {"other 8-bit bytes are no keys",
       at0("\xf9\xe1"
           "a"),
       {"a"}},
      {"letter rows",
       at0("\x1bq\x1bp\x1b"
           "a\x1bl\x1bz\x1bm"),
       {ext(16), ext(25), ext(30), ext(38), ext(44), ext(50)}},
      {"digits, minus, equals",
       at0("\x1b"
           "1\x1b"
           "9\x1b"
           "0\x1b-\x1b="),
       {ext(120), ext(128), ext(129), ext(130), ext(131)}},
      {"Alt with keys that have no key text",
       at0("\x1b\x7f\x1b\r\x1b\t\x1b;\x1b,\x1b/"
           "d"),
       {"d"}},
      {"Alt-Esc", at0("\x1b\x1b"), {}},
      {"ESC O alone is Alt-O", at0("\x1bO"), {ext(24)}},
      {"ESC [ alone is Alt-[, which has no key text", at0("\x1b["), {}},
  });
}

// decode calls advance only at the end, so feed itself must resolve an ESC that has expired by the
// time the next byte arrives. Both limits are exclusive: x at timeout - 1 joins the ESC into a
// single Alt-X, x at the timeout gives Esc and then Alt-X, and x at altXAfterEsc is a plain x.
TEST(KeyDecoderTest, EscDecidedByArrivalTime) {
  const auto timeout = KeyDecoder::escTimeout;
  check({
      {"lone ESC", at0("\x1b"), {"\x1b"}},
      // An x typed within a second of an Esc key is Alt-X; the Esc key still comes first.
      {"Esc, then x later", {{"\x1b", 0}, {"x", 300}}, {"\x1b", ext(45)}},
      {"Esc, then x at the timeout", {{"\x1b", 0}, {"x", timeout}}, {"\x1b", ext(45)}},
      {"Esc, then X just inside a second",
       {{"\x1b", 0}, {"X", KeyDecoder::altXAfterEsc - 1}},
       {"\x1b", ext(45)}},
      {"Esc, then x a second later", {{"\x1b", 0}, {"x", KeyDecoder::altXAfterEsc}}, {"\x1b", "x"}},
      {"Esc, another key, then x", {{"\x1b", 0}, {"a", 100}, {"x", 200}}, {"\x1b", "a", "x"}},
      {"Esc, then another letter", {{"\x1b", 0}, {"q", 300}}, {"\x1b", "q"}},
      {"Esc Esc apart, then x",
       {{"\x1b", 0}, {"\x1b", 200}, {"x", 900}},
       {"\x1b", "\x1b", ext(45)}},
      {"x right after an Esc that was part of a sequence",
       {{"\x1b[A", 0}, {"x", 100}},
       {ext(72), "x"}},
      {"ESC and x just inside the timeout", {{"\x1b", 0}, {"x", timeout - 1}}, {ext(45)}},
      {"Esc Esc apart", {{"\x1b", 0}, {"\x1b", 200}}, {"\x1b", "\x1b"}},
      {"a sequence split in transit", {{"\x1b[", 0}, {"1;5", 5}, {"P", 10}}, {ext(94)}},
      {"half a sequence that stops", {{"\x1b[1;", 0}, {"5P", 300}}, {"5", "P"}},
      {"a control byte breaks a sequence", at0("\x1b[1\r"), {"\r"}},
      {"an overlong sequence is swallowed", at0("\x1b[" + std::string(60, '1') + "~z"), {"z"}},
  });
}

TEST(KeyDecoderTest, PendingEscWaitsForTheTimeout) {
  KeyDecoder decoder;
  decoder.feed(0x1b, 1000);
  decoder.advance(1000 + KeyDecoder::escTimeout - 1);
  EXPECT_FALSE(decoder.takeKey().has_value());
  // These arrival times may lie before the time already given to advance; what counts is their
  // distance from the ESC at 1000.
  decoder.feed('[', 1001);
  decoder.feed('1', 1001);
  decoder.advance(1010);
  EXPECT_FALSE(decoder.takeKey().has_value()) << "part of a sequence came out";
  decoder.feed('~', 1012);
  auto key = decoder.takeKey();
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->view(), ext(71));
  decoder.feed(0x1b, 2000);
  // Exactly at the timeout the ESC is a key; one millisecond earlier, as above, it still waits.
  decoder.advance(2000 + KeyDecoder::escTimeout);
  key = decoder.takeKey();
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->view(), "\x1b");
}

TEST(KeyDecoderTest, DeadlineSaysWhenAnUnfinishedSequenceResolves) {
  KeyDecoder decoder;
  EXPECT_FALSE(decoder.deadline().has_value());
  decoder.feed('a', 100);
  EXPECT_FALSE(decoder.deadline().has_value()) << "a whole key leaves nothing to resolve";
  decoder.feed(0x1b, 200);
  decoder.feed('[', 210);
  // Counted from the ESC at 200, not from the '[' at 210: later bytes don't extend the wait.
  EXPECT_EQ(decoder.deadline(), 200 + KeyDecoder::escTimeout);
  // Advancing to the deadline itself is enough, so a caller that sleeps until then needn't wake a
  // second time.
  decoder.advance(*decoder.deadline());
  EXPECT_FALSE(decoder.deadline().has_value());
  decoder.feed(0x1b, 300);
  decoder.feed('[', 300);
  for (int digit = 0; digit < 40; ++digit) decoder.feed('1', 300);  // swallowed as overlong
  EXPECT_EQ(decoder.deadline(), 300 + KeyDecoder::escTimeout);
}

// The store holds the first keys in the order typed; the rest are dropped and counted, and
// once keys are taken there is room again.
TEST(KeyDecoderTest, KeysBeyondTheFixedStoreAreDroppedAndCounted) {
  KeyDecoder decoder;
  // 44 keys more than fit. An F1 is three bytes but one key, so the count expected below is of
  // keys, not of bytes.
  const std::size_t typed = KeyStore::capacity + 44;
  for (std::size_t index = 0; index < typed; ++index) {
    if (index % 2 == 0) {
      decoder.feed(static_cast<unsigned char>('a' + index % 26), 0);
    } else {
      for (unsigned char byte : std::string("\x1bOP")) decoder.feed(byte, 0);  // F1
    }
  }
  EXPECT_EQ(decoder.takeDropped(), 44u);
  EXPECT_EQ(decoder.takeDropped(), 0u) << "counted once";
  for (std::size_t index = 0; index < KeyStore::capacity; ++index) {
    auto key = decoder.takeKey();
    ASSERT_TRUE(key.has_value()) << index;
    // Index 0 is "a", 1 is F1, 2 is "c": the oldest keys survive, and the overflow has replaced
    // none of them.
    EXPECT_EQ(key->view(),
              index % 2 == 0 ? std::string(1, static_cast<char>('a' + index % 26)) : ext(59))
        << index;
  }
  EXPECT_FALSE(decoder.hasKeys());
  decoder.feed('z', 1);
  auto key = decoder.takeKey();
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->view(), "z");
  // A key that found room adds nothing to the count.
  EXPECT_EQ(decoder.takeDropped(), 0u);
}

}  // namespace
}  // namespace dorvane
