// SPDX-License-Identifier: GPL-3.0-or-later
// KeyDecoder: turns the bytes a terminal sends for keys into key texts. Pure: each byte comes
// with the time it arrived, and the decoder never reads a clock.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "devices/console/key_store.h"
#include "devices/console/terminal_types.h"
#include "devices/text/text.h"

namespace dorvane {

// Key texts: one character for a key that produces one (DEL 127 from the Backspace key gives
// 8), NUL followed by the PC extended key code for the recognised keys without a character.
// Understood: the sequences of xterm (CSI and SS3, modifier digits 2 to 8), the Linux console
// (ESC [ [ A..E for F1-F5), rxvt/urxvt (ESC [ n ~ with the $, ^ and @ modifier suffixes,
// ESC O a..d for Ctrl with an arrow) and tmux/screen; ESC before a key or a sequence means
// Alt; a NUL byte is Ctrl-2; UTF-8 characters with a code page 437 glyph give its code.
// Sequences that are not understood, keys without a key text and broken UTF-8 are dropped
// whole; part of a sequence never comes out as keys. Alt-X also comes as the 8-bit byte 0xF8
// (Alt setting the high bit), as its UTF-8 form (U+00F8), and as x or X typed within
// altXAfterEsc of an Esc key, which itself still comes out. Decoded keys wait in a fixed KeyStore;
// a key decoded while it is full is dropped and counted.
class KeyDecoder {
 public:
  // Times in milliseconds on any steady clock.
  using Millis = dorvane::Millis;

  // An ESC that is not followed by the rest of a sequence within this time is the Esc key.
  // Terminals send a sequence in one write, so its bytes arrive together; 50 ms is far below
  // the time between two keystrokes of a person and far above a sequence split in transit.
  static constexpr Millis escTimeout = 50;
  // An x typed this soon after an Esc key is Alt-X, for a person typing Esc and x apart.
  static constexpr Millis altXAfterEsc = 1000;

  // One byte from the terminal and the time it arrived. Arrival times never decrease.
  void feed(unsigned char byte, Millis arrival);
  // Resolves a sequence begun escTimeout or more before `now` (a lone ESC becomes Esc).
  void advance(Millis now);
  // The oldest decoded key text, if any.
  std::optional<Text> takeKey();
  bool hasKeys() const { return !keys_.empty(); }
  // The keys dropped for want of room since the last call.
  std::size_t takeDropped();
  // When an unfinished sequence resolves by advance, if one is waiting.
  std::optional<Millis> deadline() const;

 private:
  void start(unsigned char byte, Millis arrival);
  void expire();
  void finishSequence();
  void finishUtf8();
  void drop();
  void emit(const std::string& keyText);

  std::string pending_;  // an unfinished ESC sequence or UTF-8 character
  Millis pendingSince_ = 0;
  int utf8Needed_ = 0;       // continuation bytes still expected for a UTF-8 character
  bool discarding_ = false;  // swallowing the rest of an overlong sequence
  KeyStore keys_;
  std::size_t dropped_ = 0;
  std::optional<Millis> loneEscAt_;  // when the latest byte began an Esc key, if it did
};

}  // namespace dorvane
