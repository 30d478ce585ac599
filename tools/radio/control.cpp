// SPDX-License-Identifier: GPL-3.0-or-later
// The control interface's words and the number and escape readers they share with the options.
#include "control.h"

#include <vector>

#include "command_set.h"

namespace radio {

namespace {

// Cuts a line at blanks and tabs, a run of them counting as one gap, so an empty or blank line
// gives no words. The words are views into `line`, which must outlive them; textAfter() also
// relies on this to find a word's place in the line.
std::vector<std::string_view> splitWords(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    // Blanks at the end of the line leave `i` equal to `start`; without this test they would add
    // an empty word and upset the callers' word counts.
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// The value of one hex digit in either case, or -1 for any other character, which unescapeBytes()
// turns into a refusal.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A successful answer, "ok" alone or followed by `extra`. Commands with more to hand back than
// text fill in the other fields of the outcome afterwards.
ControlOutcome ok(std::string extra = {}) {
  ControlOutcome outcome;
  outcome.answer = extra.empty() ? "ok" : "ok " + extra;
  return outcome;
}

ControlOutcome error(std::string_view why) {
  ControlOutcome outcome;
  outcome.answer = "error: " + std::string(why);
  return outcome;
}

// Reads a number from 0 to `high`. The cast to unsigned needs `high` to be 0 or more, and that
// bound is also what lets the result fit an int.
std::optional<int> selection(std::string_view word, int high) {
  auto value = parseNumber(word, static_cast<std::uint64_t>(high));
  if (!value) return std::nullopt;
  return static_cast<int>(*value);
}

// `target` is written only once the whole text has been read as a frequency, so a refused command
// leaves the old value standing.
ControlOutcome setFrequency(std::uint64_t& target, const std::vector<std::string_view>& words) {
  if (words.size() != 2) return error("expected one frequency in Hz");
  auto hz = parseFrequency(words[1]);
  if (!hz) return error("bad frequency: " + std::string(words[1]));
  target = *hz;
  return ok();
}

// Moves VFO A by a step relative to where it stands. A step without a sign goes up, and since
// parseFrequency() reads it, commas are taken in it too.
ControlOutcome turnKnob(RadioState& state, const std::vector<std::string_view>& words) {
  if (words.size() != 2) return error("expected knob +HZ or -HZ");
  std::string_view amount = words[1];
  bool down = false;
  if (!amount.empty() && (amount[0] == '+' || amount[0] == '-')) {
    down = amount[0] == '-';
    amount.remove_prefix(1);
  }
  auto hz = parseFrequency(amount);
  if (!hz) return error("bad knob step: " + std::string(words[1]));
  // The step is compared with the room left before anything is added or taken away, because
  // unsigned arithmetic would wrap below 0. With vfoA at 100, "knob -200" is refused here since
  // 200 > 100, and vfoA stays at 100.
  if (down ? *hz > state.vfoA : *hz > kMaxFrequency - state.vfoA) {
    return error("knob step leaves the frequency range");
  }
  state.vfoA = down ? state.vfoA - *hz : state.vfoA + *hz;
  return ok();
}

// The text after `word` (a view into `line`) and the one blank or tab that ends it, blanks and
// all, with its escapes turned into bytes.
std::optional<std::string> textAfter(std::string_view line, std::string_view word) {
  // The offset comes from the two data pointers. For "raw  FA;" with two blanks, the word ends at
  // 3 and one blank is passed, so the text starts at 4 and keeps the second blank.
  std::size_t start = static_cast<std::size_t>(word.data() - line.data()) + word.size();
  if (start < line.size()) ++start;
  return unescapeBytes(line.substr(start));
}

// Alone it reports the switch, with on or off it sets it. This is the same `powered` flag that the
// PS command changes in answerCommand().
ControlOutcome power(RadioState& state, const std::vector<std::string_view>& words) {
  if (words.size() == 1) return ok(state.powered ? "power=1" : "power=0");
  if (words.size() != 2 || (words[1] != "on" && words[1] != "off")) {
    return error("expected power, power on or power off");
  }
  state.powered = words[1] == "on";
  return ok();
}

// The count of "WORD KIND [N]": N, or unset without it; "bad count" in `why` when N is not a
// count above 0.
std::optional<std::uint64_t> countWord(const std::vector<std::string_view>& words,
                                       std::string& why) {
  if (words.size() < 3) return std::nullopt;
  auto count = parseNumber(words[2], UINT32_MAX);
  // parseNumber() gives nothing for a bad count, just as a missing count does, so `why` is the
  // only way for the caller to tell the two apart. A count of 0 is returned as it is, with `why`
  // set.
  if (!count || *count == 0) why = "bad count: " + std::string(words[2]);
  return count;
}

ControlOutcome refuse(LineFaults& faults, const std::vector<std::string_view>& words) {
  if (words.size() == 2 && words[1] == "off") {
    faults.clearRefusals();
    return ok();
  }
  if (words.size() < 2 || words.size() > 3 || !isCommandKind(words[1])) {
    return error("expected refuse KIND [N] (KIND: two letters or any) or refuse off");
  }
  std::string why;
  auto count = countWord(words, why);
  // This has to come before `count` is used: an unset count is passed on as a command given
  // without N, which a mistyped N must not become.
  if (!why.empty()) return error(why);
  faults.refuse(std::string(words[1]), count);
  return ok();
}

ControlOutcome twice(LineFaults& faults, const std::vector<std::string_view>& words) {
  if (words.size() == 2 && words[1] == "off") {
    faults.clearDoubles();
    return ok();
  }
  // The word count is tested first, so that words[1] is not read when "twice" stands alone.
  if (words.size() < 2 || words.size() > 3 || !isCommandKind(words[1])) {
    return error("expected twice KIND [N] (KIND: two letters or any) or twice off");
  }
  std::string why;
  auto count = countWord(words, why);
  if (!why.empty()) return error(why);
  faults.sendTwice(std::string(words[1]), count);
  return ok();
}

// N replies to the query of KIND, as the radio would answer it now, sent though nobody asked.
ControlOutcome unasked(const RadioState& state, const std::vector<std::string_view>& words) {
  if (words.size() < 2 || words.size() > 3 || words[1] == "any" || !isCommandKind(words[1])) {
    return error("expected unasked KIND [N] (KIND: two letters)");
  }
  std::string why;
  // Without N one reply is sent. A bad N may also end up as 1 here, which is why `why` is looked
  // at next.
  std::uint64_t count = countWord(words, why).value_or(1);
  if (!why.empty()) return error(why);
  // The replies are joined into one string in memory, so the count is bounded well below what
  // countWord() lets through.
  if (count > 10'000) return error("at most 10000 unasked replies at once");
  RadioState copy = state;  // a query changes nothing, but TX; would
  std::string reply = answerCommand(copy, std::string(words[1]) + ";");
  // An empty answer means that the command carried out something instead of reporting, as TX;
  // does; "?;" means that the radio refused it. Neither is a reply that could be repeated.
  if (reply.empty() || reply == "?;") {
    return error(std::string(words[1]) + " has no query to answer");
  }
  ControlOutcome outcome = ok();
  // The reply is worked out once and repeated, so all copies are alike: "unasked FA 3" puts three
  // equal FA replies one after the other into `lineBytes`.
  for (std::uint64_t i = 0; i < count; ++i) outcome.lineBytes += reply;
  return outcome;
}

ControlOutcome cut(LineFaults& faults, const std::vector<std::string_view>& words) {
  if (words.size() != 3 || !isCommandKind(words[1])) {
    return error("expected cut KIND N (KIND: two letters or any)");
  }
  // A length of 0 is accepted here, unlike the counts of refuse and twice and the position of
  // garble.
  auto length = parseNumber(words[2], UINT32_MAX);
  if (!length) return error("bad length: " + std::string(words[2]));
  faults.addCut(std::string(words[1]), static_cast<std::size_t>(*length));
  return ok();
}

// The words serve to check the form, but the text is taken from `line` itself, so blanks inside it
// survive. Text made of blanks alone yields no fourth word and is refused; it can be written with
// \s.
ControlOutcome garble(std::string_view line, LineFaults& faults,
                      const std::vector<std::string_view>& words) {
  if (words.size() < 4 || !isCommandKind(words[1])) {
    return error("expected garble KIND POSITION TEXT (KIND: two letters or any)");
  }
  auto position = parseNumber(words[2], UINT32_MAX);
  // Positions count from 1, so 0 is refused along with what is not a number.
  if (!position || *position == 0) return error("bad position: " + std::string(words[2]));
  auto bytes = textAfter(line, words[2]);
  if (!bytes) return error("bad escape in garble text");
  if (bytes->empty()) return error("garble needs bytes to put in");
  faults.addGarble(std::string(words[1]), static_cast<std::size_t>(*position), *bytes);
  return ok();
}

ControlOutcome noise(std::string_view line, LineFaults& faults,
                     const std::vector<std::string_view>& words) {
  if (words.size() < 3 || !isCommandKind(words[1])) {
    return error("expected noise KIND TEXT (KIND: two letters or any)");
  }
  // The text starts after KIND and one blank, so a further blank belongs to the noise.
  auto bytes = textAfter(line, words[1]);
  if (!bytes) return error("bad escape in noise text");
  if (bytes->empty()) return error("noise needs bytes to send");
  faults.addNoise(std::string(words[1]), *bytes);
  return ok();
}

}  // namespace

// Reads plain decimal digits up to and including `max`. Signs, blanks and empty text are refused;
// leading zeros are accepted.
std::optional<std::uint64_t> parseNumber(std::string_view text, std::uint64_t max) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so the value can neither pass `max` nor overflow. With max 255,
    // "256" reaches value 25, equal to 255 / 10, and the digit 6 > 5 refuses it; "255" passes.
    if (value > max / 10 || (value == max / 10 && digit > max % 10)) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// Drops single commas between other characters, then leaves the checking to parseNumber():
// "14,195,000" gives 14195000. The size of the groups is not looked at, so "1,4" is 14.
std::optional<std::uint64_t> parseFrequency(std::string_view text) {
  std::string digits;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A comma at either end, or one right after another, is kept in `digits` on purpose, since
    // parseNumber() then refuses the whole text.
    if (text[i] == ',' && i > 0 && i + 1 < text.size() && text[i - 1] != ',') continue;
    digits.push_back(text[i]);
  }
  return parseNumber(digits, kMaxFrequency);
}

// Turns backslash escapes into bytes; the result may hold NUL bytes. A backslash at the end or a
// \x without two hex digits makes the whole text fail.
std::optional<std::string> unescapeBytes(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes.push_back(text[i]);
      continue;
    }
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case 'r':
        bytes.push_back('\r');
        break;
      case 'n':
        bytes.push_back('\n');
        break;
      case 't':
        bytes.push_back('\t');
        break;
      case 'e':
        bytes.push_back('\x1b');
        break;
      case '0':
        bytes.push_back('\0');
        break;
      case 's':
        bytes.push_back(' ');
        break;
      case '\\':
        bytes.push_back('\\');
        break;
      case 'x': {
        // Both digits must lie inside the text. In "\x41" `i` is 1 at the x and the size is 4, so
        // index 3 is still there, and the byte is 4 * 16 + 1 = 65, an A.
        if (i + 2 >= text.size()) return std::nullopt;
        int high = hexValue(text[i + 1]);
        int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        break;
      }
      default:
        // A character with no meaning of its own after the backslash stands for itself, so "\;"
        // gives ";".
        bytes.push_back(text[i]);
        break;
    }
  }
  return bytes;
}

// Carries out one control line. Settings go straight into `state` and `faults`, while bytes for
// the line, a delay, a sweep or quitting are only noted in the outcome, for the caller to act on.
ControlOutcome runControl(std::string_view line, RadioState& state, LineFaults& faults) {
  // Takes off the CR of a CR LF line end. splitWords() does not split at CR, so "quit\r" would
  // otherwise be an unknown command, and raw text would carry the CR along.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::vector<std::string_view> words = splitWords(line);
  if (words.empty()) return error("empty command");
  std::string_view word = words[0];

  if (word == "vfoa") return setFrequency(state.vfoA, words);
  if (word == "vfob") return setFrequency(state.vfoB, words);
  if (word == "memory") return setFrequency(state.memoryFrequency, words);
  if (word == "knob") return turnKnob(state, words);
  if (word == "function") {
    // The size test guards words[1], and a wrong number of words gets the same answer as a bad
    // number.
    auto vfo = words.size() == 2 ? selection(words[1], kMemory) : std::nullopt;
    if (!vfo) return error("expected function 0, 1 or 2");
    state.setFunction(*vfo);
    return ok();
  }
  if (word == "split") {
    auto on = words.size() == 2 ? selection(words[1], 1) : std::nullopt;
    if (!on) return error("expected split 0 or 1");
    state.setSplit(*on == 1);
    return ok();
  }
  if (word == "silent" || word == "talk") {
    if (words.size() != 1) return error(std::string(word) + " takes no argument");
    state.silent = word == "silent";
    return ok();
  }
  if (word == "power") return power(state, words);
  if (word == "ai") {
    auto level = words.size() == 2 ? parseNumber(words[1], 3) : std::nullopt;
    if (!level) return error("expected ai 0 to 3");
    // Sets the same level as the AI command does, with the same range of 0 to 3.
    state.autoInfo = static_cast<int>(*level);
    return ok();
  }
  if (word == "refuse") return refuse(faults, words);
  if (word == "noise") return noise(line, faults, words);
  if (word == "garble") return garble(line, faults, words);
  if (word == "twice") return twice(faults, words);
  if (word == "cut") return cut(faults, words);
  if (word == "unasked") return unasked(state, words);
  if (word == "delay") {
    auto ms = words.size() == 2 ? parseNumber(words[1], 600'000) : std::nullopt;
    if (!ms) return error("expected delay MS (0 to 600000)");
    ControlOutcome outcome = ok();
    outcome.delayMs = static_cast<unsigned>(*ms);
    return outcome;
  }
  if (word == "raw") {
    // Everything after "raw " is the text, blanks included.
    auto bytes = textAfter(line, word);
    if (!bytes) return error("bad escape in raw text");
    // "raw" alone also ends here, as textAfter() gives empty text when the word ends the line.
    if (bytes->empty()) return error("raw needs bytes to send");
    ControlOutcome outcome = ok();
    outcome.lineBytes = *bytes;
    return outcome;
  }
  if (word == "sweep") {
    if (words.size() != 2 || (words[1] != "on" && words[1] != "off")) {
      return error("expected sweep on or off");
    }
    ControlOutcome outcome = ok();
    outcome.sweep = words[1] == "on";
    return outcome;
  }
  if (word == "state") {
    if (words.size() != 1) return error("state takes no argument");
    return ok(stateReport(state));
  }
  if (word == "quit") {
    ControlOutcome outcome = ok();
    outcome.quit = true;
    return outcome;
  }
  // Words are matched exactly, case included, so "QUIT" is answered with this error.
  return error("unknown command: " + std::string(word));
}

}  // namespace radio
