// SPDX-License-Identifier: GPL-3.0-or-later
// KeyDecoder: one table of terminal sequences per key, one table of PC extended key codes, and
// the small state machine that finds where a sequence ends.
#include "devices/console/key_decoder.h"

#include <map>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "devices/console/cp437.h"

namespace dorvane {

namespace {

constexpr unsigned char kEsc = 27;
constexpr unsigned char kEightBitAltX = 0xF8;  // 'x' with the high bit set
constexpr char32_t kAltXCodePoint = 0xF8;      // the same byte read as Latin-1, sent in UTF-8
constexpr int kAltXCode = 45;
constexpr std::size_t kLongestSequence = 32;

// The keys without a character that terminals send as sequences.
enum class Key {
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PgUp,
  PgDn,
  Ins,
  Del,
  BackTab,
};

// Modifier bits, as in xterm's modifier digit minus one.
enum : int { kShift = 1, kAlt = 2, kCtrl = 4 };

struct KeyPress {
  Key key;
  int modifiers;
};

Key functionKey(int index) {
  return static_cast<Key>(static_cast<int>(Key::F1) + index);
}

// Every sequence understood, per terminal family, with the key and modifiers it stands for.
const std::unordered_map<std::string, KeyPress>& sequenceTable() {
  static const std::unordered_map<std::string, KeyPress> table = [] {
    std::unordered_map<std::string, KeyPress> sequences;
    const auto add = [&](std::string sequence, Key key, int modifiers) {
      sequences.emplace(std::move(sequence), KeyPress{key, modifiers});
    };
    const std::string csi = "\x1b[";
    const std::string ss3 = "\x1bO";

    // xterm, tmux, screen: ESC [ X, ESC O X, with the modifier as ESC [ 1 ; m X or ESC O m X.
    struct Final {
      char final;
      Key key;
      bool plainCsi;  // also sent as a bare ESC [ X
    };
    const Final finals[] = {
        {'A', Key::Up, true},   {'B', Key::Down, true}, {'C', Key::Right, true},
        {'D', Key::Left, true}, {'H', Key::Home, true}, {'F', Key::End, true},
        {'P', Key::F1, false},  {'Q', Key::F2, false},  {'R', Key::F3, false},
        {'S', Key::F4, false},
    };
    for (const Final& row : finals) {
      add(ss3 + row.final, row.key, 0);
      if (row.plainCsi) add(csi + row.final, row.key, 0);
      for (int digit = 2; digit <= 8; ++digit) {
        add(csi + "1;" + std::to_string(digit) + row.final, row.key, digit - 1);
        add(ss3 + std::to_string(digit) + row.final, row.key, digit - 1);
      }
    }

    // ESC [ n ~ (xterm, rxvt, Linux console, tmux), with ; m for the modifier (xterm) or the
    // suffixes ^ (Ctrl), $ (Shift) and @ (Ctrl-Shift) in place of ~ (rxvt).
    struct Numbered {
      int number;
      Key key;
    };
    const Numbered numbered[] = {
        {1, Key::Home}, {2, Key::Ins},  {3, Key::Del},  {4, Key::End},  {5, Key::PgUp},
        {6, Key::PgDn}, {7, Key::Home}, {8, Key::End},  {11, Key::F1},  {12, Key::F2},
        {13, Key::F3},  {14, Key::F4},  {15, Key::F5},  {17, Key::F6},  {18, Key::F7},
        {19, Key::F8},  {20, Key::F9},  {21, Key::F10}, {23, Key::F11}, {24, Key::F12},
    };
    for (const Numbered& row : numbered) {
      const std::string stem = csi + std::to_string(row.number);
      add(stem + "~", row.key, 0);
      add(stem + "^", row.key, kCtrl);
      add(stem + "$", row.key, kShift);
      add(stem + "@", row.key, kCtrl | kShift);
      for (int digit = 2; digit <= 8; ++digit) {
        add(stem + ";" + std::to_string(digit) + "~", row.key, digit - 1);
      }
    }
    // rxvt sends Shift-F3 to Shift-F10 as F13 to F20.
    const Numbered shiftedRxvt[] = {
        {25, Key::F3}, {26, Key::F4}, {28, Key::F5}, {29, Key::F6},
        {31, Key::F7}, {32, Key::F8}, {33, Key::F9}, {34, Key::F10},
    };
    for (const Numbered& row : shiftedRxvt) {
      add(csi + std::to_string(row.number) + "~", row.key, kShift);
      add(csi + std::to_string(row.number) + "^", row.key, kCtrl | kShift);
    }

    // Linux console: F1 to F5.
    for (int index = 0; index < 5; ++index) {
      add(csi + "[" + static_cast<char>('A' + index), functionKey(index), 0);
    }

    // rxvt: Shift with an arrow as ESC [ a..d, Ctrl with an arrow as ESC O a..d.
    const Key arrows[] = {Key::Up, Key::Down, Key::Right, Key::Left};
    for (int index = 0; index < 4; ++index) {
      add(csi + static_cast<char>('a' + index), arrows[index], kShift);
      add(ss3 + static_cast<char>('a' + index), arrows[index], kCtrl);
    }

    add(csi + "Z", Key::BackTab, 0);
    return sequences;
  }();
  return table;
}

// The PC extended key code of each key and modifier combination that has one.
const std::map<std::pair<Key, int>, int>& extendedCodeTable() {
  static const std::map<std::pair<Key, int>, int> table = [] {
    std::map<std::pair<Key, int>, int> codes;
    for (int index = 0; index < 10; ++index) {
      const Key key = functionKey(index);
      codes[{key, 0}] = 59 + index;
      codes[{key, kShift}] = 84 + index;
      codes[{key, kCtrl}] = 94 + index;
      codes[{key, kAlt}] = 104 + index;
    }
    for (int index = 0; index < 2; ++index) {
      const Key key = functionKey(10 + index);
      codes[{key, 0}] = 133 + index;
      codes[{key, kShift}] = 135 + index;
      codes[{key, kCtrl}] = 137 + index;
      codes[{key, kAlt}] = 139 + index;
    }
    const std::pair<std::pair<Key, int>, int> rest[] = {
        {{Key::Home, 0}, 71},       {{Key::Up, 0}, 72},        {{Key::PgUp, 0}, 73},
        {{Key::Left, 0}, 75},       {{Key::Right, 0}, 77},     {{Key::End, 0}, 79},
        {{Key::Down, 0}, 80},       {{Key::PgDn, 0}, 81},      {{Key::Ins, 0}, 82},
        {{Key::Del, 0}, 83},        {{Key::BackTab, 0}, 15},   {{Key::Left, kCtrl}, 115},
        {{Key::Right, kCtrl}, 116}, {{Key::End, kCtrl}, 117},  {{Key::PgDn, kCtrl}, 118},
        {{Key::Home, kCtrl}, 119},  {{Key::PgUp, kCtrl}, 132},
    };
    for (const auto& [press, code] : rest) codes[press] = code;
    return codes;
  }();
  return table;
}

// The extended code of Alt with a character key, 0 when it has none. Both cases of a letter
// give the same code.
int altCode(unsigned char byte) {
  static constexpr std::string_view rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static constexpr int firstCodes[] = {16, 30, 44};
  const unsigned char lower = (byte >= 'A' && byte <= 'Z') ? byte - 'A' + 'a' : byte;
  for (int row = 0; row < 3; ++row) {
    const std::size_t at = rows[row].find(static_cast<char>(lower));
    if (at != std::string_view::npos) return firstCodes[row] + static_cast<int>(at);
  }
  if (byte >= '1' && byte <= '9') return 120 + (byte - '1');
  if (byte == '0') return 129;
  if (byte == '-') return 130;
  if (byte == '=') return 131;
  return 0;
}

std::string extendedKeyText(int code) {
  return std::string{'\0', static_cast<char>(code)};
}

bool isFinalByte(unsigned char byte) {
  return byte >= 0x40 && byte <= 0x7E;
}

}  // namespace

void KeyDecoder::feed(unsigned char byte, Millis arrival) {
  if ((!pending_.empty() || discarding_) && arrival - pendingSince_ >= escTimeout) expire();

  if (discarding_) {
    if (byte >= 0x20 && byte <= 0x3F) return;
    discarding_ = false;
    if (isFinalByte(byte)) return;
    start(byte, arrival);
    return;
  }
  if (pending_.empty()) {
    start(byte, arrival);
    return;
  }
  if (utf8Needed_ > 0) {
    if ((byte & 0xC0) == 0x80) {
      pending_.push_back(static_cast<char>(byte));
      if (--utf8Needed_ == 0) finishUtf8();
      return;
    }
    drop();
    start(byte, arrival);
    return;
  }

  // Inside an ESC sequence: one or two ESCs (the second meaning Alt), then its body.
  const std::size_t escapes = pending_.size() > 1 && pending_[1] == kEsc ? 2 : 1;
  const std::string_view body = std::string_view(pending_).substr(escapes);
  if (body.empty()) {
    if (byte == kEsc) {
      if (escapes == 1) {
        pending_.push_back(static_cast<char>(byte));
      } else {
        drop();  // Alt-Esc has no key text
        start(byte, arrival);
      }
    } else if (byte == '[' || byte == 'O') {
      pending_.push_back(static_cast<char>(byte));
    } else if (escapes == 1) {
      pending_.clear();
      if (const int code = altCode(byte)) emit(extendedKeyText(code));
    } else {
      drop();
      start(byte, arrival);
    }
    return;
  }
  if (byte < 0x20 || byte >= 0x7F) {
    // A control byte cannot continue a sequence: the broken part goes, the byte stands alone.
    drop();
    start(byte, arrival);
    return;
  }
  const bool ss3 = body[0] == 'O';
  const bool ss3Bare = body == "O";
  const bool afterCsi = body == "[";
  const bool afterLinuxPrefix = body == "[[";
  pending_.push_back(static_cast<char>(byte));  // body is not used past this point
  if (ss3) {
    const bool modifierDigit = byte >= '0' && byte <= '9' && ss3Bare;
    if (modifierDigit) return;
    if (isFinalByte(byte)) {
      finishSequence();
    } else {
      drop();
    }
    return;
  }
  // CSI: parameter and intermediate bytes up to a final byte; rxvt's $ also ends one, and the
  // Linux console's ESC [ [ takes one more byte.
  if (afterCsi && byte == '[') return;
  if (afterLinuxPrefix || isFinalByte(byte) || byte == '$') {
    finishSequence();
    return;
  }
  if (pending_.size() > kLongestSequence) {
    pending_.clear();
    discarding_ = true;
  }
}

void KeyDecoder::advance(Millis now) {
  if ((!pending_.empty() || discarding_) && now - pendingSince_ >= escTimeout) expire();
}

std::optional<Text> KeyDecoder::takeKey() {
  return keys_.take();
}

std::size_t KeyDecoder::takeDropped() {
  const std::size_t dropped = dropped_;
  dropped_ = 0;
  return dropped;
}

std::optional<KeyDecoder::Millis> KeyDecoder::deadline() const {
  if (pending_.empty() && !discarding_) return std::nullopt;
  return pendingSince_ + escTimeout;
}

void KeyDecoder::start(unsigned char byte, Millis arrival) {
  const bool afterEsc = loneEscAt_ && arrival - *loneEscAt_ < altXAfterEsc;
  loneEscAt_.reset();
  pendingSince_ = arrival;
  if (afterEsc && (byte == 'x' || byte == 'X')) {
    emit(extendedKeyText(kAltXCode));
  } else if (byte == kEightBitAltX) {
    emit(extendedKeyText(kAltXCode));
  } else if (byte == 0) {
    emit(extendedKeyText(3));  // Ctrl-2, Ctrl-Space
  } else if (byte == kEsc) {
    pending_.assign(1, static_cast<char>(byte));
  } else if (byte == 127) {
    emit("\b");  // the Backspace key on most terminals
  } else if (byte < 0x80) {
    emit(std::string(1, static_cast<char>(byte)));
  } else if (byte >= 0xC2 && byte <= 0xF4) {
    utf8Needed_ = byte < 0xE0 ? 1 : byte < 0xF0 ? 2 : 3;
    pending_.assign(1, static_cast<char>(byte));
  }
  // Any other byte cannot begin a UTF-8 character and is dropped.
}

void KeyDecoder::expire() {
  if (pending_ == "\x1b") {
    emit("\x1b");
    loneEscAt_ = pendingSince_;
  } else if (pending_ == "\x1bO") {
    emit(extendedKeyText(altCode('O')));
  }
  drop();
  discarding_ = false;
}

void KeyDecoder::finishSequence() {
  const auto& sequences = sequenceTable();
  const bool alt = pending_.size() > 1 && pending_[1] == kEsc;
  const auto found = sequences.find(alt ? pending_.substr(1) : pending_);
  pending_.clear();
  if (found == sequences.end()) return;
  const auto& codes = extendedCodeTable();
  const int modifiers = found->second.modifiers | (alt ? kAlt : 0);
  const auto code = codes.find({found->second.key, modifiers});
  if (code != codes.end()) emit(extendedKeyText(code->second));
}

void KeyDecoder::finishUtf8() {
  const auto lead = static_cast<unsigned char>(pending_[0]);
  char32_t codePoint = lead & (pending_.size() == 2 ? 0x1F : pending_.size() == 3 ? 0x0F : 0x07);
  for (std::size_t index = 1; index < pending_.size(); ++index) {
    codePoint = (codePoint << 6) | (static_cast<unsigned char>(pending_[index]) & 0x3F);
  }
  pending_.clear();
  if (codePoint == kAltXCodePoint) {
    emit(extendedKeyText(kAltXCode));
  } else if (const auto code = cp437FromCodePoint(codePoint))
    emit(std::string(1, static_cast<char>(*code)));
}

void KeyDecoder::drop() {
  pending_.clear();
  utf8Needed_ = 0;
}

void KeyDecoder::emit(const std::string& keyText) {
  if (!keys_.push(keyText)) ++dropped_;
}

}  // namespace dorvane
