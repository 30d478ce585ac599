// SPDX-License-Identifier: GPL-3.0-or-later
// RadioOptions: reading the command line, and the help text.
#include "radio_options.h"

#include <string_view>

#include "control.h"
#include "devices/serial/termios_speed.h"

namespace radio {

namespace {

// Turns the program's arguments into one RadioOptions that main hands to the radio or the relay,
// and holds the text printed for --help. parseOptions walks the arguments once, left to right,
// writing over the struct's defaults; two helpers convert numbers and frequencies and name the
// option in the UsageError they raise. Checks and settings that involve two options wait until the
// walk is over, so those options may come in either order. A UsageError leaves no partial result:
// main prints it and returns 2 before it makes a radio or relay.
const char kUsage[] =
    R"(Usage: dorvane-radio [OPTIONS]
A simulated Kenwood HF transceiver on a pseudo-terminal. The first line on standard output is
the path of the serial device to open; the radio answers there with the Kenwood command set
(AI, DA, FA, FB, FL, FR, FT, ID, IF, MD, PS, RX, TX; "?;" for anything else). Bytes between
commands (CR, LF, blanks, other control characters) are skipped; a command runs from its first
other byte to its ";".

Options:
  --link PATH      also make PATH a symbolic link to the serial device (removed at exit)
  --baud N         line speed in bit/s, 11 bits a character (default 4800); the pty is set to it
  --strict-speed   hear only a program that keeps the line at --baud: while the line is set to
                   another speed, what comes in is lost and what the radio sends never arrives
  --echo           make the pty as a fresh one is (canonical input, echo on; only the speed
                   and the stop bits set): until a program on the serial device sets it up, and
                   again once it has put these settings back, what the radio sends comes back to
                   it as if sent by the PC
  --id NNN         answer ID with these three digits (default 009, the TS-850S; 019 TS-2000);
                   as 021 or 023 (TS-590S/SG) it takes DA0/DA1 for its data sub-mode, as 024
                   (TS-890S) MD also takes the data modes C to F, as 022 (TS-990S) C to L
  --no-pacing      send and take in characters as fast as the pty goes
  --delay MS       wait MS milliseconds before each reply (the control command delay changes it)
  --vfoa HZ        VFO A frequency (default 14195000)
  --vfob HZ        VFO B frequency (default 14200000)
  --memory HZ      frequency of the memory channel (default 7040000)
  --function N     on the display: 0 VFO A, 1 VFO B, 2 memory (default 0)
  --split N        0 simplex, 1 transmit on the other VFO (default 0)
  --ai N           auto-information at start, 0 to 3 (default 0: answers only); AI1 is lost
                   when the radio is switched off, AI2 and AI3 are kept
  --ai new|old|none  what the radio reports while auto-information is on: new (the default)
                   sends FA, FB and IF, each when what it answers changes, as the TS-870S and
                   later do; old sends IF alone, as the TS-440S to TS-690S do; none takes the
                   AI setting and reports nothing
  --ai-interval MS reports at most every MS milliseconds while the knob turns (default 20);
                   changes in between go out together in the next report
  --if-form FORM   the layout of the IF answer: 38 (the default, a TS-850S's), 38-step (digits
                   in the step field, the RIT/XIT sign one place earlier), 39 (a decimal point
                   in the RIT/XIT offset) or 41 (three more digits ahead of it); every form keeps
                   the fields from TX/RX on at their places counted from the end
  --sweep          turn the VFO A knob like an operator, staying inside the band
  --seed N         seed of the sweep's randomness (default: a fresh one)
  --log FILE       record every command received and reply sent, with monotonic times, tagged
                   rx, drop (received while silent), tx, off (bytes while switched off),
                   garbled (bytes at another speed) or power (switched off or on)
  --keep           keep running after the end of standard input
  --relay DEVICE   be no radio but a relay to the real one on DEVICE (needs --log): every byte
                   passes unchanged between the pty and DEVICE (raw, 8N2 at --baud, DTR and RTS
                   on); the log gets one line per message (up to its ";") or burst of bytes,
                   tagged "to-radio" or "from-radio", with the time of its first byte; the
                   simulation's options have no effect, and "quit" is the one control command
  --help           show this text

Control commands, one a line on standard input; each line is answered with one line,
"ok" (or "ok " and the state) or "error: " and the reason:
  vfoa HZ | vfob HZ | memory HZ   set a frequency
  function 0|1|2                  put VFO A, VFO B or the memory channel on the display
  split 0|1                       split off or on
  knob +HZ | knob -HZ             turn the VFO A knob by HZ up or down
  silent                          stop answering: commands sent while silent are dropped
                                  unanswered, even those taken in after talk
  talk                            answer again
  power off | power on            switch the radio off (it takes in and answers nothing, the
                                  reply being sent is cut short; VFOs and settings stay) or on;
                                  "PS0;" on the line switches it off too
  power                           "ok power=1" (on) or "ok power=0" (off)
  refuse KIND [N]                 answer "?;" to the next N commands of KIND (every one without
                                  N), which then do nothing; KIND: two letters (FA) or any
  refuse off                      end every refusal
  noise KIND TEXT                 send TEXT (escapes as for raw) just ahead of the next reply
                                  to a KIND command
  garble KIND POS TEXT            put TEXT (escapes as for raw) in place of the characters of
                                  the next reply to a KIND command from its POSth (1 for the
                                  first) on ("garble IF 31 %": a % for IF's function digit)
  twice KIND [N]                  send the next N replies to KIND commands (every one without
                                  N) twice, one right after the other
  twice off                       end every doubling
  cut KIND N                      send only the first N characters of the next reply to a KIND
                                  command, then switch off and on again (what is on its way in
                                  and the replies after it are lost)
  unasked KIND [N]                send N (default 1) replies to the query of KIND as the radio
                                  would answer it now, unasked, after what is on its way out
  delay MS                        wait MS milliseconds before each later reply
  raw TEXT                        send TEXT as it stands on the line, after what is already on
                                  its way out and ahead of every later reply (noise ahead of
                                  whichever reply comes next); escapes: \xNN \r \n \t \e (ESC)
                                  \0 (NUL) \s (blank) \\
  sweep on|off                    start or stop the knob sweep
  ai N                            set auto-information to N (0 to 3) as the radio's own
                                  menu would, with nothing said on the line; "ai 0" is a
                                  radio that has stopped reporting
  state                           "ok vfoa=HZ vfob=HZ function=N split=N memory=HZ ai=N
                                  silent=N received=N mode=N tx=N data=N" (received: commands
                                  taken in so far; mode: the MD digit; tx: 1 while
                                  transmitting; data: 1 while DA1 stands)
  quit                            end the radio

End of standard input ends the radio when standard input is a pipe, a socket or a terminal
(the program or operator driving it has gone); when it is a file or /dev/null the radio keeps
running. --keep keeps it running in every case. SIGTERM, SIGINT and SIGHUP end it cleanly.
)";

// Text that is no number and a number above `max` end in the same error, so a caller gets only
// values from 0 to `max`. Callers that need a narrower type rely on this limit when they cast.
std::uint64_t numberArgument(std::string_view option, const char* text, std::uint64_t max) {
  auto value = parseNumber(text, max);
  if (!value) throw UsageError(std::string(option) + ": bad number '" + text + "'");
  return *value;
}

// Takes no limit from the caller, as parseFrequency has its own, and accepts grouped digits:
// "14,195,000" gives 14195000.
std::uint64_t frequencyArgument(std::string_view option, const char* text) {
  auto value = parseFrequency(text);
  if (!value) throw UsageError(std::string(option) + ": bad frequency '" + text + "'");
  return *value;
}

}  // namespace

// The text contains a bare % (in the garble example), so print it as data, as main does with
// fputs, and not as a printf format.
const char* usageText() {
  return kUsage;
}

RadioOptions parseOptions(int argc, const char* const* argv) {
  RadioOptions options;
  // Both are kept aside and stored after the loop, so without --function and --split the radio
  // starts on VFO A with split off, whatever options.initial held.
  int function = kVfoA;
  bool split = false;
  for (int i = 0; i < argc; ++i) {
    // A view of the argument itself, not of argv[i] as it changes: it still names the option in
    // error messages after value() has moved `i` on.
    std::string_view option = argv[i];
    // Moves the loop's own `i` on to the value, so the loop does not take it for an option. With
    // "--delay 50" at i = 0 it returns "50", leaves i at 1, and the loop goes on at 2. Call it
    // once per option: a second call would swallow the next argument. The value is taken whatever
    // it looks like, so "--link --keep" gives a link named "--keep".
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) throw UsageError(std::string(option) + " needs a value");
      return argv[++i];
    };
    if (option == "--help" || option == "-h") {
      // Parsing goes on after this, so a bad option elsewhere on the command line still raises its
      // error and the help is not printed.
      options.help = true;
    } else if (option == "--link") {
      options.linkPath = value();
      // Radio reads an empty linkPath as "no link wanted", so an empty value would otherwise drop
      // the option without a word.
      if (options.linkPath.empty()) throw UsageError("--link needs a path");
    } else if (option == "--log") {
      options.logPath = value();
      if (options.logPath.empty()) throw UsageError("--log needs a path");
    } else if (option == "--baud") {
      options.baud = static_cast<unsigned>(numberArgument(option, value(), 1'000'000));
      // LinePacer::charTime divides by this number, so zero must not get through.
      if (options.baud == 0) throw UsageError("--baud must be above 0");
    } else if (option == "--strict-speed") {
      options.strictSpeed = true;
    } else if (option == "--id") {
      const std::string_view id = value();
      // The number itself is thrown away: parseNumber only checks that the three characters are
      // digits. The text is what is stored, since "009" as a number would lose its leading zeros.
      if (id.size() != 3 || !parseNumber(id, 999)) {
        throw UsageError("--id: expected three digits, not '" + std::string(id) + "'");
      }
      options.initial.id = std::string(id);
    } else if (option == "--echo") {
      options.echo = true;
    } else if (option == "--no-pacing") {
      // Makes Radio build both pacers with a zero character time; with pacing at 4800 bit/s and 11
      // bits it is about 2.29 ms.
      options.pacing = false;
    } else if (option == "--delay") {
      // At most ten minutes; zero is allowed and makes a reply ready at the moment its command is
      // carried out.
      options.delayMs = static_cast<unsigned>(numberArgument(option, value(), 600'000));
    } else if (option == "--vfoa") {
      options.initial.vfoA = frequencyArgument(option, value());
    } else if (option == "--vfob") {
      options.initial.vfoB = frequencyArgument(option, value());
    } else if (option == "--memory") {
      options.initial.memoryFrequency = frequencyArgument(option, value());
    } else if (option == "--function") {
      // kMemory is the highest function number, so it serves as the limit.
      function = static_cast<int>(numberArgument(option, value(), kMemory));
    } else if (option == "--split") {
      split = numberArgument(option, value(), 1) == 1;
    } else if (option == "--ai") {
      const char* text = value();
      // The names are tried first, and anything else must be a number from 0 to 3. Name and number
      // go to separate fields, so "--ai old --ai 2" sets both; a misspelt name is reported as a
      // bad number.
      if (const std::optional<AutoInfoFamily> family = autoInfoFamilyNamed(text)) {
        options.initial.autoInfoFamily = *family;
      } else {
        options.initial.autoInfo = static_cast<int>(numberArgument(option, text, 3));
      }
    } else if (option == "--ai-interval") {
      // With zero, reportChanges has no interval to wait out and holds a change back only while
      // replies are still queued.
      options.autoInfoIntervalMs = static_cast<unsigned>(numberArgument(option, value(), 60'000));
    } else if (option == "--if-form") {
      const char* text = value();
      const std::optional<InfoForm> form = infoFormNamed(text);
      if (!form) {
        throw UsageError(std::string("--if-form: expected 38, 38-step, 39 or 41, not '") + text +
                         "'");
      }
      options.initial.infoForm = *form;
    } else if (option == "--sweep") {
      options.sweep = true;
    } else if (option == "--seed") {
      // The whole 64-bit range is open, zero included: Radio draws a fresh seed when none is set,
      // not when the seed is 0.
      options.seed = numberArgument(option, value(), UINT64_MAX);
    } else if (option == "--relay") {
      options.relayDevice = value();
      // main chooses the relay by this field not being empty, so an empty value would start a
      // simulated radio instead.
      if (options.relayDevice.empty()) throw UsageError("--relay needs a device");
    } else if (option == "--keep") {
      options.keep = true;
    } else {
      // Options are compared whole, so "--baud=9600" and stray words without dashes end here too.
      throw UsageError("unknown option '" + std::string(option) + "' (see --help)");
    }
  }
  // Tested after the loop because --log may follow --relay.
  if (!options.relayDevice.empty() && options.logPath.empty()) {
    throw UsageError("--relay needs --log FILE for the trace");
  }
  // Radio::speedsAgree compares the line's speed code with the one for this baud, so there must be
  // a code to compare with. Without --strict-speed an odd speed is accepted: at 5000 the pacers
  // use 2.2 ms a character, while the pty falls back to 4800 if the terminal lacks that speed.
  if (options.strictSpeed && !dorvane::termiosSpeed(options.baud)) {
    throw UsageError("--strict-speed: no terminal speed of " + std::to_string(options.baud));
  }
  // The displayed function is stored before setSplit is called, whichever of the two options came
  // first; keep this order, as setSplit works on the same state.
  options.initial.receiveVfo = function;
  options.initial.setSplit(split);
  return options;
}

}  // namespace radio
