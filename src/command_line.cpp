// SPDX-License-Identifier: GPL-3.0-or-later
// The table of options, the reading of dorvane's command line through it, and the texts it
// answers with.
#include "command_line.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "rigctld/listen_address.h"
#include "tracker/core/tracker_core.h"

#ifndef DORVANE_VERSION
#error "DORVANE_VERSION must name the project version"
#endif

namespace dorvane {

namespace {

// Turns the words of a command line into a Settings value, and a Settings value back into a
// command, a settings file or messages, all through one table of options. Reader looks each word
// up in that table and calls the entry's setter, which returns an empty text on success or the
// problem in words; the first problem lands in usageError and ends the reading. commandText and
// settingsText go the other way through the entries' `written` functions, and helpText prints the
// entries' help. Text from the user is escaped on its way into a message and quoted on its way
// into a command.
const char kProgram[] = "dorvane";

// The longest word a message shows whole, in characters.
constexpr std::size_t kShownCharacters = 60;

// The offered speeds, "1200, 2400, ... or 115200", the usual one followed by `usualMark`.
std::string speedList(const std::string& usualMark = "") {
  const std::vector<unsigned> speeds = offeredSpeeds();
  std::string list;
  for (unsigned speed : speeds) {
    // The separator goes in before the number, so the first speed gets none and the last gets " or
    // ". The last is recognised by its value, which must therefore not occur twice in the list.
    if (!list.empty()) list += speed == speeds.back() ? " or " : ", ";
    list += std::to_string(speed);
    if (speed == kUsualSpeed) list += usualMark;
  }
  return list;
}

// An option's lines in --help: the option from column 3, its description from column 21 (on a
// line of its own when the option reaches it), filled to at most 79 columns a line; a "\n" in
// the description ends a line there.
std::string optionHelp(const std::string& option, const std::string& description) {
  constexpr std::size_t kColumn = 20;  // before the description
  constexpr std::size_t kWidth = 79;
  std::string text = "  " + option;
  std::string line;
  // `text` holds the finished lines and `line` the one being filled. "    --rigctld [ADDR:]PORT"
  // with its two blanks is 27 characters and gets a line of its own; "-s, --speed BAUD" makes 18
  // and is padded with two blanks. At exactly 20 no blank would be left before the description,
  // hence >=.
  if (text.size() >= kColumn) {
    text += "\n";
    line = std::string(kColumn, ' ');
  } else {
    line = text + std::string(kColumn - text.size(), ' ');
    text.clear();
  }
  bool first = true;
  std::size_t at = 0;
  while (at < description.size()) {
    std::size_t end = description.find_first_of(" \n", at);
    if (end == std::string::npos) end = description.size();
    const std::string word = description.substr(at, end - at);
    const bool lineEnds = end < description.size() && description[end] == '\n';
    at = end + 1;
    // The 1 is the blank before the word. The first word of a line is placed whatever its length,
    // so a word wider than the column sticks out instead of being split.
    if (!first && line.size() + 1 + word.size() > kWidth) {
      text += line + "\n";
      line = std::string(kColumn, ' ');
      first = true;
    }
    line += (first ? "" : " ") + word;
    first = false;
    if (lineEnds) {
      text += line + "\n";
      line = std::string(kColumn, ' ');
      first = true;
    }
  }
  // The line being filled is added even when it holds only the indent, so a description must not
  // end in "\n" or a line of blanks would follow it.
  return text + line + "\n";
}

// True for an empty text as well: callers that need at least one digit test for that themselves,
// and trackOffsetOf relies on it for an offset without a fraction.
bool digitsOnly(const std::string& value) {
  return std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The speed a value names, or nothing when it is not one of the offered speeds.
std::optional<unsigned> offeredSpeed(const std::string& value) {
  // The length is tested before the conversion below, so std::stoul never sees a number too large
  // for it, nor an empty text, on which it would throw. A leading zero is refused: "038400" is not
  // taken for 38400.
  if (value.empty() || value.size() > 6 || value[0] == '0' || !digitsOnly(value)) {
    return std::nullopt;
  }
  const unsigned speed = static_cast<unsigned>(std::stoul(value));
  const std::vector<unsigned> speeds = offeredSpeeds();
  if (std::find(speeds.begin(), speeds.end(), speed) == speeds.end()) return std::nullopt;
  return speed;
}

// A device name as the shell takes it back.
std::string shellWord(const std::string& word) {
  // An empty word is not plain: it comes back as '' so that the shell still sees an argument. The
  // cast is needed because std::isalnum is undefined for negative values, which a plain char can
  // hold.
  const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string("/._-+:,=@%").find(c) != std::string::npos;
  });
  if (plain) return word;
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote in the word closes them, adds an
  // escaped quote and opens them again: it's becomes 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A switch the settings file may also set off (a cable's, --no-dsr or --no-cts, and --push):
// what sets it and how it is written down.
template <std::optional<bool> Settings::*line>
std::string setCable(Settings& s, bool on) {
  // False is not the same as unset: port1 keeps the environment's cable setting when the field is
  // unset, while a stored false overrides it.
  s.*line = on;
  return "";
}
template <std::optional<bool> Settings::*line>
std::optional<std::string> cableWritten(const Settings& s) {
  // Nothing is written for a switch nobody set, so a setting left alone does not turn into an
  // explicit "no".
  if (!(s.*line)) return std::nullopt;
  return *(s.*line) ? "yes" : "no";
}

// A switch that says what the program is to do.
template <Settings::Action action>
std::string setAction(Settings& s, bool) {
  // A later action replaces an earlier one, except that Reader stops at help or version, so
  // nothing after those two can replace them.
  s.action = action;
  return "";
}

// What each option sets.

std::string setDevice(Settings& s, const std::string& value, const std::string&) {
  if (value.empty()) return "DEVICE is empty";
  // The first DEVICE stays the one to run with, while `devices` collects them all: --probe may
  // take several, and Reader::read refuses a second one for the other actions.
  if (!s.device) s.device = value;
  s.devices.push_back(value);
  return "";
}

// `spelled` is the option as the user typed it, "-s" or "--speed", so that the message names what
// stands on the command line.
std::string setSpeed(Settings& s, const std::string& value, const std::string& spelled) {
  const std::optional<unsigned> speed = offeredSpeed(value);
  if (!speed) {
    return quotedWord(value) + " is not a speed " + spelled + " takes (" + speedList() + ")";
  }
  s.speed = *speed;
  // Recorded apart from the number, since `speed` alone cannot tell a default from the same speed
  // chosen by the user; only a chosen one is written back.
  s.speedGiven = true;
  return "";
}

// --pace's value: a whole number of cycles a second, 0 to kMaxPace.
std::string setPace(Settings& s, const std::string& value, const std::string&) {
  // The order of the tests matters: std::stoul runs only on one to four digits, so it can neither
  // throw nor overflow. Leading zeros pass, so "0020" is 20.
  if (value.empty() || value.size() > 4 || !digitsOnly(value) || std::stoul(value) > kMaxPace) {
    return quotedWord(value) + " is not a pace --pace takes (0 to " + std::to_string(kMaxPace) +
           " cycles a second)";
  }
  // Zero is stored like any other pace and stays distinct from an unset one, so it is also written
  // back as "0".
  s.pace = static_cast<unsigned>(std::stoul(value));
  return "";
}

// --tx-limit's value: a whole number of seconds, 0 (no limit) to kMaxTxLimit.
std::string setTxLimit(Settings& s, const std::string& value, const std::string&) {
  // As in setPace, the tests for emptiness, length and digits must come before std::stoul.
  if (value.empty() || value.size() > 4 || !digitsOnly(value) || std::stoul(value) > kMaxTxLimit) {
    return quotedWord(value) + " is not a limit --tx-limit takes (0 to " +
           std::to_string(kMaxTxLimit) + " seconds)";
  }
  s.txLimit = static_cast<unsigned>(std::stoul(value));
  return "";
}

// The length of the UTF-8 character at `at`, 0 when the byte there begins none.
std::size_t utf8Length(const std::string& text, std::size_t at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  // Bytes 0x80 to 0xbf only continue a character, 0xc0 and 0xc1 could only begin overlong forms,
  // and 0xf5 and above would lie beyond U+10FFFF, so none of them counts as a lead.
  const std::size_t length = lead < 0x80                   ? 1
                             : lead >= 0xc2 && lead < 0xe0 ? 2
                             : lead >= 0xe0 && lead < 0xf0 ? 3
                             : lead >= 0xf0 && lead < 0xf5 ? 4
                                                           : 0;
  // A character cut off by the end of the text counts as no character, which also keeps the loop
  // below from reading past the end.
  if (length == 0 || at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    // Each following byte must have the form 10xxxxxx, which is what the mask 0xc0 and the value
    // 0x80 test.
    if ((static_cast<unsigned char>(text[at + i]) & 0xc0) != 0x80) return 0;
  }
  return length;
}

// Up to `most` characters of a text as a message shows them, so that it never drives the
// terminal: control characters (C0, DEL, C1) and bytes outside UTF-8 as \xNN; `cut` says whether
// characters were left out.
std::string shownText(const std::string& text, std::size_t most, bool& cut) {
  static const char digits[] = "0123456789abcdef";
  std::string shown;
  std::size_t at = 0;
  // Characters are counted, not bytes or columns: a two-byte letter counts once, and so does a
  // control character that is shown as four columns or more.
  for (std::size_t characters = 0; at < text.size() && characters < most; ++characters) {
    const std::size_t length = utf8Length(text, at);
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    // C1 is U+0080 to U+009F, in UTF-8 the byte c2 followed by 80 to 9f. The length test comes
    // first and guarantees that the second byte exists.
    const bool c1 = length == 2 && lead == 0xc2 && static_cast<unsigned char>(text[at + 1]) < 0xa0;
    if (length == 0 || c1 || lead < 0x20 || lead == 0x7f) {
      // A byte that begins no character is shown alone, a C1 character with both its bytes: U+0085
      // becomes \xc2\x85, and an escape byte becomes \x1b.
      for (std::size_t i = 0; i < std::max<std::size_t>(length, 1); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[at + i]);
        shown += "\\x";
        shown.push_back(digits[c >> 4]);
        shown.push_back(digits[c & 15]);
      }
    } else {
      shown.append(text, at, length);
    }
    // A length of 0 still advances by one byte, otherwise an invalid byte would be read again and
    // again until `most` was reached.
    at += std::max<std::size_t>(length, 1);
  }
  cut = at < text.size();
  return shown;
}

std::string setRigctld(Settings& s, const std::string& value, const std::string&) {
  // The result is stored before it is tested; an empty one means the value was refused, and the
  // reason is then asked for separately.
  s.rigctld = parseListenAddress(value);
  if (s.rigctld) return "";
  // Needed only as shownText's third argument. With npos as the limit the reason is escaped but
  // never shortened.
  bool cut = false;
  // No address and port is that long: the value is not echoed at length.
  const std::string problem = value.size() > kShownCharacters
                                  ? "not [ADDR:]PORT"
                                  : shownText(listenAddressProblem(value), std::string::npos, cut);
  return "--rigctld " + quotedWord(value) + ": " + problem;
}

std::string setLog(Settings& s, const std::string& value, const std::string&) {
  if (value.empty()) return "--log FILE is empty";
  s.log = value;
  return "";
}

std::string setConfig(Settings& s, const std::string& value, const std::string&) {
  if (value.empty()) return "--config FILE is empty";
  // The switch --no-config makes the matching test, so the pair is refused in either order.
  if (s.noConfig) return "--config and --no-config together";
  s.config = value;
  return "";
}

// An offset as --track takes it: a sign or none, a whole number of hertz, or kilohertz with a
// "k" after them (a fraction of one to the hertz: "1.5k"); VFO B minus VFO A.
std::optional<long long> trackOffsetOf(const std::string& value) {
  // `at` is where the number begins: 1 after a sign, else 0. For "-1.5k" the sign and the k are
  // taken off, `whole` is "1", `fraction` is "5", and the result is -1500.
  std::size_t at = value.empty() || (value[0] != '+' && value[0] != '-') ? 0 : 1;
  const bool below = at == 1 && value[0] == '-';
  const bool kilo = !value.empty() && (value.back() == 'k' || value.back() == 'K');
  const std::string number = value.substr(at, value.size() - at - (kilo ? 1 : 0));
  const std::size_t point = number.find('.');
  const std::string whole = number.substr(0, point);
  const std::string fraction = point == std::string::npos ? "" : number.substr(point + 1);
  // Eight digits at most keep the multiplication by 1000 far inside long long; the real limit is
  // tested afterwards. A point needs the k and one to three digits behind it, so "1.5", "1.k" and
  // "1.2345k" are refused. A second point ends up in `fraction` and fails digitsOnly.
  if (whole.empty() || whole.size() > 8 || !digitsOnly(whole) || !digitsOnly(fraction) ||
      (point != std::string::npos && (!kilo || fraction.empty() || fraction.size() > 3))) {
    return std::nullopt;
  }
  std::string thousandths = fraction;
  // Padding on the right turns the fraction into hertz: "5" becomes "500", "25" becomes "250", and
  // no fraction becomes "000".
  thousandths.resize(3, '0');
  const long long hz =
      kilo ? std::stoll(whole) * 1000 + std::stoll(thousandths) : std::stoll(whole);
  if (hz > kMaxTrackOffset) return std::nullopt;
  return below ? -hz : hz;
}

// --track's value, also the settings file's: on or off (the words of a switch, but "0", which
// is an offset), or an offset.
std::string setTrack(Settings& s, const std::string& value, const std::string& spelled) {
  for (const char* on : {"on", "yes", "true"}) {
    if (value == on) {
      s.track = true;
      // Clearing the offset makes the later of two settings hold whole: after --track=+5000 a
      // --track=on goes back to the offset found from the radio's replies.
      s.trackOffset.reset();
      return "";
    }
  }
  for (const char* off : {"off", "no", "false"}) {
    if (value == off) {
      s.track = false;
      s.trackOffset.reset();
      return "";
    }
  }
  // Reached only when the value is none of the six words. They are compared exactly, so "ON" is
  // tried as an offset and refused.
  const std::optional<long long> offset = trackOffsetOf(value);
  if (!offset) {
    return quotedWord(value) + " is not an offset " + spelled +
           " takes (hertz, or kHz with k, VFO B from VFO A: +5000, -2k, 0; at most " +
           std::to_string(kMaxTrackOffset / 1000) + "k)";
  }
  s.track = true;
  s.trackOffset = offset;
  return "";
}

std::optional<std::string> trackWritten(const Settings& s) {
  if (!s.track) return std::nullopt;
  // Exactly the word commandText looks for when it writes a bare --track.
  if (!s.trackOffset) return "on";
  // std::to_string gives the minus sign itself, so only the plus is added; zero gets no sign. The
  // value is written in hertz, "-2k" as "-2000", which trackOffsetOf reads back to the same
  // number.
  std::string written = *s.trackOffset > 0 ? "+" : "";
  written += std::to_string(*s.trackOffset);
  return written;
}

// An entry holds the name, the letter or 0, the value's name, the rank in the settings file (0
// keeps it out), the setter for a value, the setter for a switch, the writer and the help. An
// entry with a value setter needs a value's name, because messages and help append it. The order
// here is the order in --help and in commandText.
std::vector<Option> table() {
  return {
      {"device", 0, "DEVICE", 1, setDevice, nullptr, [](const Settings& s) { return s.device; },
       ""},
      {"speed", 's', "BAUD", 2, setSpeed, nullptr,
       [](const Settings& s) {
         return s.speedGiven ? std::optional<std::string>(std::to_string(s.speed)) : std::nullopt;
       },
       "line speed in bit/s: " + speedList(" (the default)") +
           "; always 8 data bits, no parity, 2 stop bits"},
      {"no-dsr", 0, nullptr, 3, nullptr, setCable<&Settings::noDsr>, cableWritten<&Settings::noDsr>,
       "the cable or interface carries no DSR: count it as on"},
      {"no-cts", 0, nullptr, 4, nullptr, setCable<&Settings::noCts>, cableWritten<&Settings::noCts>,
       "the cable or interface carries no CTS: count it as on"},
      {"probe", 0, nullptr, 0, nullptr, setAction<Settings::Action::probe>, nullptr,
       "find the radio without taking over the terminal: send ID;\n"
       "to each DEVICE at each speed and print the dorvane command\n"
       "that works; without DEVICE, list the serial ports (their\n"
       "driver and the program using them) and open none"},
      {"all", 0, nullptr, 0, nullptr,
       [](Settings& s, bool) -> std::string {
         // Only recorded here: whether --probe goes with it is tested once all arguments are read,
         // so the two may come in either order.
         s.all = true;
         return "";
       },
       nullptr,
       "with --probe: ask on every serial port listed (opening a\n"
       "port raises its DTR and RTS)"},
      {"pace", 0, "HZ", 7, setPace, nullptr,
       [](const Settings& s) {
         return s.pace ? std::optional<std::string>(std::to_string(*s.pace)) : std::nullopt;
       },
       "ask the radio for IF, FA and FB at most HZ times a second\n"
       "(0: as often as the line allows); while tracking, FA\n"
       "first and up to 5 x HZ times; default 20 above 4800\n"
       "bit/s, 0 at 4800 and below"},
      {"push", 0, nullptr, 8, nullptr, setCable<&Settings::push>, cableWritten<&Settings::push>,
       "follow the radio by what it reports by itself (AI2; or\n"
       "AI1;), asking only IF once a second and FA and FB every\n"
       "two; back to the paced queries for 60 s when reports go\n"
       "missing; the radio's own AI setting is put back at the end"},
      {"rigctld", 0, "[ADDR:]PORT", 5, setRigctld, nullptr,
       [](const Settings& s) {
         return s.rigctld ? std::optional<std::string>(listenAddressText(*s.rigctld))
                          : std::nullopt;
       },
       "share the radio with Hamlib NET rigctl clients (rigctl\n"
       "-m 2, loggers, WSJT-X) on PORT at ADDR: a numeric IPv4\n"
       "address, [IPv6 address], localhost or * (every address);\n"
       "default 127.0.0.1; no client is asked who it is"},
      {"tx-limit", 0, "SECONDS", 8, setTxLimit, nullptr,
       [](const Settings& s) {
         return s.txLimit ? std::optional<std::string>(std::to_string(*s.txLimit)) : std::nullopt;
       },
       "unkey a transmitter a rigctl client keyed SECONDS after\n"
       "the keying, whether the client stays or has gone (0 to\n" +
           std::to_string(kMaxTxLimit) + ", 0: no limit; default " +
           std::to_string(kDefaultTxLimit.count()) +
           "); a client that\n"
           "leaves does not unkey it"},
      {"log", 0, "FILE", 6, setLog, nullptr, [](const Settings& s) { return s.log; },
       "append every command to the radio and every reply to FILE,\n"
       "one a line, with the milliseconds since the start"},
      {"track", 0, "OFFSET", 8, setTrack,
       [](Settings& s, bool) -> std::string {
         s.track = true;
         s.trackOffset.reset();
         return "";
       },
       trackWritten,
       "tracking on from the start: at OFFSET (VFO B from VFO A,\n"
       "Hz or kHz with k: +5000, -2k, 0), or without it at the\n"
       "offset between the first FA and FB replies"},
      {"no-screen", 0, nullptr, 0, nullptr,
       [](Settings& s, bool) -> std::string {
         s.noScreen = true;
         return "";
       },
       nullptr,
       "run without a terminal (a service): draw nothing, read no\n"
       "key, tell each change on stderr; SIGTERM ends it as Alt-X\n"
       "does; needs --rigctld or --track"},
      {"config", 0, "FILE", 0, setConfig, nullptr, nullptr,
       "read the settings from FILE instead of the settings file"},
      {"no-config", 0, nullptr, 0, nullptr,
       [](Settings& s, bool) -> std::string {
         // The counterpart of the test in setConfig, for --no-config given second.
         if (s.config) return "--config and --no-config together";
         s.noConfig = true;
         return "";
       },
       nullptr, "read no settings file"},
      {"help", 'h', nullptr, 0, nullptr, setAction<Settings::Action::help>, nullptr,
       "show this help and exit"},
      {"version", 'V', nullptr, 0, nullptr, setAction<Settings::Action::version>, nullptr,
       "show the version and exit"},
  };
}

// Reads the command line into the settings, through the table, up to the first thing wrong.
class Reader {
 public:
  // Both arguments are kept as references and must outlive the Reader.
  Reader(const std::vector<std::string>& arguments, Settings& settings)
      : arguments_(arguments), settings_(settings) {}

  void read() {
    bool optionsEnded = false;
    // The loop head does not advance `next_`: the body does, and takeValue moves it once more when
    // an option uses up the argument behind it.
    for (next_ = 0; next_ < arguments_.size() && !done();) {
      const std::string& argument = arguments_[next_++];
      // A lone "-" and an empty argument count as a DEVICE, and setDevice then refuses the empty
      // one. The length test also makes the look at argument[1] below valid. The table must keep
      // its "device" entry, since the result of the lookup is used without a test.
      if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
        setValue(*findOption("device"), argument, "DEVICE");
      } else if (argument == "--") {
        optionsEnded = true;
      } else if (argument[1] == '-') {
        longOption(argument);
      } else {
        shortOptions(argument);
      }
    }
    // Help, version or an earlier error skips the checks below, so "--help a b" shows the help.
    // They wait for the end because a --probe behind two DEVICEs makes them valid.
    if (done()) return;
    const std::vector<std::string>& devices = settings_.devices;
    if (settings_.action != Settings::Action::probe && devices.size() > 1) {
      fail("more than one DEVICE (" + quotedWord(devices[0]) + " and " + quotedWord(devices[1]) +
           ")");
    } else if (settings_.all && settings_.action != Settings::Action::probe) {
      fail("option '--all' goes only with --probe");
    } else if (settings_.all && !devices.empty()) {
      fail("--probe --all takes no DEVICE (" + quotedWord(devices[0]) + ")");
    }
  }

 private:
  bool done() const {
    return !settings_.usageError.empty() || settings_.action == Settings::Action::help ||
           settings_.action == Settings::Action::version;
  }

  // An empty text means no error, which lets setValue and switchOn hand over a setter's answer
  // directly. Reading stops at the first real error, so a later success cannot wipe it out.
  void fail(std::string what) { settings_.usageError = std::move(what); }

  void given(const Option& option) {
    std::vector<std::string>& given = settings_.given;
    // Each name is kept once, in the order of first use, however often the option is repeated.
    if (std::find(given.begin(), given.end(), option.name) == given.end()) {
      given.push_back(option.name);
    }
  }

  void setValue(const Option& option, const std::string& value, const std::string& spelled) {
    fail(option.setValue(settings_, value, spelled));
    given(option);
  }

  // An option's value: the one attached with "=", else the next argument, whatever it looks
  // like.
  void takeValue(const Option& option, const std::string& spelled,
                 const std::optional<std::string>& attached) {
    // An attached value may be empty: "--log=" passes an empty text to the setter, which refuses
    // it, and does not fall back to the next argument.
    if (attached) {
      setValue(option, *attached, spelled);
    } else if (next_ < arguments_.size()) {
      setValue(option, arguments_[next_++], spelled);
    } else {
      fail("option " + quotedWord(spelled) + " needs a value (" + option.value + ")");
    }
  }

  void switchOn(const Option& option) {
    fail(option.setSwitch(settings_, true));
    given(option);
  }

  void longOption(const std::string& argument) {
    // Only the first "=" separates, so "--log=a=b" gives the value "a=b".
    const std::size_t equals = argument.find('=');
    const std::string spelled = argument.substr(0, equals);
    const std::optional<std::string> attached =
        equals == std::string::npos ? std::nullopt
                                    : std::optional<std::string>(argument.substr(equals + 1));
    const Option* option = findOption(spelled.substr(2));
    // The device has a table entry so that it can be set and written like the others, but
    // "--device" is no option and is reported as unknown.
    if (option == nullptr || isDevice(*option)) {
      fail("unknown option " + quotedWord(spelled));
    } else if (takesOptionalValue(*option)) {
      // Without "=" the next argument is left alone: in "--track +5000" tracking is switched on
      // and "+5000" is read as a DEVICE.
      if (attached) {
        setValue(*option, *attached, spelled);
      } else {
        switchOn(*option);
      }
    } else if (option->setValue != nullptr) {
      takeValue(*option, spelled, attached);
    } else if (attached) {
      fail("option " + quotedWord(spelled) + " takes no value");
    } else {
      switchOn(*option);
    }
  }

  // One or more single-letter options after one "-"; one that takes a value takes the rest of
  // the word, else the next argument.
  void shortOptions(const std::string& argument) {
    for (std::size_t i = 1; i < argument.size() && !done(); ++i) {
      const char letter = argument[i];
      const std::vector<Option>& all = options();
      const auto option = std::find_if(all.begin(), all.end(),
                                       [letter](const Option& o) { return o.letter == letter; });
      const std::string spelled = std::string("-") + letter;
      if (option == all.end()) {
        fail("unknown option " + quotedWord(spelled));
      } else if (option->setValue != nullptr) {
        // In "-s38400" the value is "38400". An "=" is not split off here, so "-s=38400" passes
        // "=38400", which setSpeed refuses.
        const bool rest = i + 1 < argument.size();
        takeValue(*option, spelled,
                  rest ? std::optional<std::string>(argument.substr(i + 1)) : std::nullopt);
        // The value has used up the rest of the word, so no letters remain to be read.
        return;
      } else {
        switchOn(*option);
      }
    }
  }

  const std::vector<std::string>& arguments_;
  Settings& settings_;
  std::size_t next_ = 0;
};

}  // namespace

const std::vector<Option>& options() {
  // Built at the first call and never changed, so the pointers that findOption and
  // settingsFileOptions return stay valid to the end of the program.
  static const std::vector<Option> all = table();
  return all;
}

std::vector<const Option*> settingsFileOptions() {
  std::vector<const Option*> taken;
  for (const Option& option : options()) {
    if (option.fileRank > 0) taken.push_back(&option);
  }
  std::sort(taken.begin(), taken.end(),
            [](const Option* a, const Option* b) { return a->fileRank < b->fileRank; });
  return taken;
}

bool takesOptionalValue(const Option& option) {
  // Having both setters is what marks an option as usable with or without a value; --track is the
  // only such entry.
  return option.setValue != nullptr && option.setSwitch != nullptr;
}

bool isDevice(const Option& option) {
  return std::string(option.name) == "device";
}

const Option* findOption(const std::string& name) {
  // Names must match in full: an abbreviation such as "--prob" finds nothing and gives a null
  // pointer.
  for (const Option& option : options()) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

Settings readCommandLine(const std::vector<std::string>& arguments) {
  Settings settings;
  // Reading starts at the first element, so the program's own name must not be among the
  // arguments, or it would become a DEVICE. After an error the settings hold what was read up to
  // that point, with usageError set.
  Reader(arguments, settings).read();
  return settings;
}

HostPort port1(const Settings& settings, const HostPort& environment) {
  // Starts from the environment's values and replaces only what the settings carry, so a no-dsr
  // set to no wins over an environment that says yes.
  HostPort port = environment;
  if (settings.device && !settings.device->empty()) port.device = *settings.device;
  port.cable.noDsr = settings.noDsr.value_or(port.cable.noDsr);
  port.cable.noCts = settings.noCts.value_or(port.cable.noCts);
  return port;
}

std::string environmentUsageError(const Settings& settings, const char* dorvaneCom1) {
  if (settings.action != Settings::Action::run || settings.device) return "";
  // A null pointer is an unset variable and no error; only one that is set to nothing is refused,
  // and only when a run would need it for its device.
  if (dorvaneCom1 != nullptr && *dorvaneCom1 == '\0') return "DORVANE_COM1 is set but empty";
  return "";
}

std::string runUsageError(const Settings& settings) {
  if (settings.action != Settings::Action::run || !settings.noScreen) return "";
  if (settings.rigctld || settings.track) return "";
  return "--no-screen needs --rigctld or --track: without a screen, a client or tracking nothing "
         "would use the radio";
}

std::string commandText(const Settings& settings) {
  std::string command = kProgram;
  std::optional<std::string> device;
  for (const Option& option : options()) {
    if (option.written == nullptr) continue;
    const std::optional<std::string> value = option.written(settings);
    if (!value) continue;
    if (isDevice(option)) {
      // Kept aside and added last: speed 38400, no-dsr and an offset of 5000 on /dev/ttyUSB0 give
      // "dorvane --speed 38400 --no-dsr --track=+5000 /dev/ttyUSB0".
      device = value;
    } else if (takesOptionalValue(option)) {
      command += std::string(" --") + option.name + (*value == "on" ? "" : "=" + *value);
    } else if (option.setValue != nullptr) {
      // Such a value may hold blanks or quotes, a log file's name for example, so it is quoted for
      // the shell.
      command += std::string(" --") + option.name + " " + shellWord(*value);
    } else if (*value == "yes") {
      command += std::string(" --") + option.name;
    }
  }
  return device ? command + " " + shellWord(*device) : command;
}

std::string settingsText(const Settings& settings) {
  std::string lines;
  for (const Option* option : settingsFileOptions()) {
    if (option->written == nullptr) continue;
    if (const std::optional<std::string> value = option->written(settings)) {
      // The value goes in as it is, without the shell's quotes, which belong to commandText alone.
      lines += std::string(option->name) + " = " + *value + "\n";
    }
  }
  return lines;
}

std::string quotedWord(const std::string& word) {
  bool cut = false;
  std::string quoted(1, '\'');
  quoted += shownText(word, kShownCharacters, cut);
  // The dots stand inside the closing quote and appear only when characters were left out.
  quoted += cut ? "...'" : "'";
  return quoted;
}

std::string usageErrorLine(const std::string& what) {
  return std::string(kProgram) + ": " + what + "; see 'dorvane --help'\n";
}

std::string helpText() {
  std::string optionLines;
  for (const Option& option : options()) {
    // The device's empty help keeps it out of the list; the usage lines describe it instead.
    if (option.help.empty()) continue;
    // Four blanks take the place of "-s, ", so the long names line up whether or not there is a
    // letter.
    std::string spelled = option.letter != 0 ? std::string("-") + option.letter + ", " : "    ";
    spelled += std::string("--") + option.name;
    if (takesOptionalValue(option)) {
      spelled += std::string("[=") + option.value + "]";
    } else if (option.value != nullptr) {
      spelled += std::string(" ") + option.value;
    }
    optionLines += optionHelp(spelled, option.help);
  }
  // Only the option lines come from the table. The rest is fixed text, so a changed default, key
  // or setting has to be changed here by hand.
  return "Usage: dorvane [OPTIONS] [DEVICE]\n"
         "       dorvane --probe [--all | DEVICE...]\n"
         "Keeps VFO B of a Kenwood HF transceiver at a fixed offset from VFO A. It runs\n"
         "full-screen in an 80x25 terminal and talks to the radio over the serial port\n"
         "DEVICE (default: the settings file's device, else the device in DORVANE_COM1,\n"
         "else /dev/ttyS0).\n"
         "\n"
         "Options:\n" +
         optionLines +
         "\n"
         "Environment:\n"
         "  DORVANE_COM1          the device when no DEVICE is given (default /dev/ttyS0)\n"
         "  DORVANE_COM1_NO_DSR   1, yes, true or on: the same as --no-dsr\n"
         "  DORVANE_COM1_NO_CTS   1, yes, true or on: the same as --no-cts\n"
         "\n"
         "Settings file: $XDG_CONFIG_HOME/dorvane/dorvane.conf (default\n"
         "~/.config/dorvane/dorvane.conf), one 'name = value' a line, '#' for comments:\n"
         "  device = /dev/ttyUSB0      speed = 38400      rigctld = 4532\n"
         "  no-dsr = yes               no-cts = no        (yes or no)\n"
         "  pace = 20                  log = /home/op/cat.log      push = on\n"
         "  tx-limit = 60              track = on         (or an offset: track = -2k)\n"
         "The command line wins over the file, and the file over the environment.\n"
         "\n"
         "Keys:\n"
         "  Space bar   switch tracking on and off: VFO B follows VFO A at the offset\n"
         "              that stands between them when tracking is switched on\n"
         "  F1-F12, arrows, Home, End, PgUp, PgDn, Ins, Del, Shift-Tab, other\n"
         "  Alt-letters: the same as the space bar\n"
         "  1 to 9      VFO B that many kHz above VFO A, tracking on\n"
         "  - and 1-9   VFO B that many kHz below VFO A, tracking on\n"
         "  0           VFO B on VFO A, tracking on\n"
         "  > and <     VFO B 100 Hz up or down from where it follows, while tracking\n"
         "  Alt-X       clear the screen and quit (also Esc then x within a second, and\n"
         "              the 0xF8 and UTF-8 forms some terminals send for Alt-X)\n"
         "\n"
         "Exit status: 0 after Alt-X (with --no-screen: SIGTERM, SIGINT or SIGHUP) or\n"
         "when --probe found a radio; 1 after an error (the reason follows on stderr)\n"
         "or when --probe found none; 2 after a usage error.\n"
         "\n"
         "The manual: man dorvane; before installing, from the source tree:\n"
         "man -l man/dorvane.1\n";
}

std::string versionText() {
  // The blank, the version and the newline are joined as adjacent literals, so DORVANE_VERSION
  // must be defined as a quoted string.
  return std::string(kProgram) + " " DORVANE_VERSION "\n";
}

}  // namespace dorvane
