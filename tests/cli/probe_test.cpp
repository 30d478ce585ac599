// SPDX-License-Identifier: GPL-3.0-or-later
// The probe's order of speeds, and probes on fake serial devices: what it says, the output lines
// it puts back, and which speed it names for a radio that answers late.
#include "probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "support/fake_serial_port.h"

namespace dorvane {
namespace {

// A given speed moves to the front and leaves its later place, so no speed is tried twice: with
// 38400 the list still holds eight, and the others keep their order.
TEST(ProbeTest, SpeedsGoFromTheUsualUpThenDownAndAGivenSpeedFirst) {
  const std::vector<unsigned> usual = {4800, 9600, 19200, 38400, 57600, 115200, 2400, 1200};
  EXPECT_EQ(probeSpeeds(std::nullopt), usual);
  EXPECT_EQ(probeSpeeds(38400),
            (std::vector<unsigned>{38400, 4800, 9600, 19200, 57600, 115200, 2400, 1200}));
  // 4800 heads the usual list already, so giving it changes nothing.
  EXPECT_EQ(probeSpeeds(4800), usual);
}

// A radio that answers each "ID;" once with its ID.
std::optional<std::string> answerId(const std::string& written, std::size_t& answered) {
  // The text passed in is everything written so far, not just the latest write, so the requests
  // are counted anew from its start on each call.
  std::size_t asked = 0;
  for (std::size_t at = written.find("ID;"); at != std::string::npos;
       at = written.find("ID;", at + 1)) {
    ++asked;
  }
  // An unchanged count means nothing new was asked. With "ID;" written and one answered the radio
  // stays quiet; once "ID;ID;" is there the count is two and it answers again.
  if (asked == answered) return "";
  answered = asked;
  return "ID009;";
}

// The device starts with the output levels of the case, and the probe must leave it with the same
// ones, while its events show that a line found off was raised in between.
TEST(ProbeTest, RaisesDtrAndRtsWhileAskingAndPutsThemBackAsFound) {
  struct Case {
    const char* name;
    bool dtr;
    bool rts;
  };
  const std::vector<Case> cases = {
      {"DTR on, RTS off", true, false},
      {"DTR off, RTS on", false, true},
      {"both off", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeSerialDevice device;
    device.setOutputs(c.dtr, c.rts);
    // CTS off is what puts --no-cts into the printed command and "no-cts = yes" into the settings
    // lines; DSR is on, so nothing is said of it there.
    device.setCts(false);
    std::size_t answered = 0;
    device.answerWhenQuiet(
        [&answered](const std::string& written) { return answerId(written, answered); });
    testing::FakeSerialDevices devices(device);
    std::ostringstream out;

    RealTickClock clock;
    EXPECT_TRUE(probePort(devices, "/dev/ttyUSB0", false, probeSpeeds(std::nullopt), clock, out));
    EXPECT_EQ(out.str(),
              "/dev/ttyUSB0: opens, modem lines: DSR on, CTS off, CD on\n"
              "/dev/ttyUSB0: ID; at 4800 bit/s: ID009; TS-850S\n"
              "/dev/ttyUSB0: TS-850S answers at 4800 bit/s; run: dorvane --speed 4800 --no-cts "
              "/dev/ttyUSB0\n"
              "/dev/ttyUSB0: or put these lines in the settings file:\n"
              "device = /dev/ttyUSB0\n"
              "speed = 4800\n"
              "no-cts = yes\n");
    // Two requests in all also show that the probe stopped at 4800, the first speed of its list,
    // without trying another.
    EXPECT_EQ(device.written(), "ID;ID;");  // asked once more before it is named
    EXPECT_EQ(device.dtr(), c.dtr);
    EXPECT_EQ(device.rts(), c.rts);
    // Both were on by the time it asked.
    const std::vector<std::string> events = device.events();
    // The first "configure" marks the end of the range searched below, so a line raised only after
    // the port was set up would not count.
    const auto asked = std::find(events.begin(), events.end(), "configure");
    ASSERT_NE(asked, events.end());
    // Only a line found off needs an event that raises it. A search that fails returns the end of
    // its range, which is why the result is compared with asked and not with events.end().
    if (!c.dtr) {
      EXPECT_NE(std::find(events.begin(), asked, "DTR on"), asked);
    }
    if (!c.rts) {
      EXPECT_NE(std::find(events.begin(), asked, "RTS on"), asked);
    }
    // With the release as the last event, the lines must have been put back before it, while the
    // port was still held.
    EXPECT_EQ(events.back(), "release");
  }
}

// Two serial ports, each a fake device whose radio answers; every port handed out is counted.
class FakeProbeHost : public ProbeHost {
 public:
  // Each device gets its own lambda with its own count of answers, so a request on one port does
  // not use up the answer of the other. The lambda is mutable because answerId changes the
  // captured count.
  FakeProbeHost() {
    for (auto& device : devices_) {
      device = std::make_unique<testing::FakeSerialDevice>();
      device->answerWhenQuiet([answered = std::size_t{0}](const std::string& written) mutable {
        return answerId(written, answered);
      });
    }
  }
  // One port has a lasting by-id link and a program that holds it, the other has neither, so the
  // listing is checked with and without these parts.
  std::vector<SerialPortInfo> serialPorts() override {
    return {{"/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI-port0", "ftdi_sio",
             DeviceHolder{1234, "rigctld"}},
            {"/dev/ttyS0", "", "serial", std::nullopt}};
  }
  // Everything but "/dev/ttyS0" leads to the first device, so "/dev/ttyUSB0" and its by-id link
  // reach the same fake. The path is noted as it was asked for, which lets a test see which of the
  // two names was used.
  std::unique_ptr<SerialDevices> devicesFor(const std::string& path) override {
    opened.push_back(path);
    return std::make_unique<testing::FakeSerialDevices>(*devices_[path == "/dev/ttyS0" ? 1 : 0]);
  }
  std::vector<std::string> opened;

 private:
  std::unique_ptr<testing::FakeSerialDevice> devices_[2];
};

// An empty request names no device and does not ask for all, so the ports are only described. The
// empty list of opened paths is the proof that devicesFor was not called.
TEST(ProbeTest, WithoutADeviceItListsThePortsAndOpensNone) {
  FakeProbeHost host;
  RealTickClock clock;
  std::ostringstream out;
  EXPECT_EQ(runProbe({}, host, clock, out), 0);
  EXPECT_EQ(out.str(),
            "/dev/ttyUSB0 (/dev/serial/by-id/usb-FTDI-port0): driver ftdi_sio, in use by rigctld "
            "(pid 1234)\n"
            "/dev/ttyS0: driver serial\n"
            "none opened; to ask the radio on a port for its ID: dorvane --probe DEVICE...\n"
            "(dorvane --probe --all asks on every port listed; opening a port raises DTR and "
            "RTS)\n");
  EXPECT_TRUE(host.opened.empty());
}

TEST(ProbeTest, ItOpensTheDevicesNamedOrWithAllEveryPortAfterSayingSo) {
  struct Case {
    const char* name;
    ProbeRequest request;
    // For --all the first port is expected under its by-id link, and the second under its plain
    // path as it has no link.
    std::vector<std::string> opened;
    std::string firstLine;
  };
  const std::vector<Case> cases = {
      {"one named",
       {{"/dev/ttyS0"}, false, std::nullopt, {}},
       {"/dev/ttyS0"},
       "/dev/ttyS0: opens, modem lines: DSR on, CTS on, CD on"},
      {"two named",
       {{"/dev/ttyS0", "/dev/ttyUSB0"}, false, std::nullopt, {}},
       {"/dev/ttyS0", "/dev/ttyUSB0"},
       "/dev/ttyS0: opens, modem lines: DSR on, CTS on, CD on"},
      {"all",
       {{}, true, std::nullopt, {}},
       {"/dev/serial/by-id/usb-FTDI-port0", "/dev/ttyS0"},
       "--all: opening each of the 2 serial ports found in turn, DTR and RTS on, ID; at each "
       "speed"},
  };
  for (const Case& c : cases) {
    FakeProbeHost host;
    RealTickClock clock;
    std::ostringstream out;
    EXPECT_EQ(runProbe(c.request, host, clock, out), 0) << c.name;
    EXPECT_EQ(host.opened, c.opened) << c.name;
    // Only the first line is compared: for named devices it is already the first port's report,
    // for --all it must be the announcement, ahead of any port's report.
    EXPECT_EQ(out.str().substr(0, out.str().find('\n')), c.firstLine) << c.name;
  }
}

using namespace std::chrono_literals;

// Time that moves only while the port below waits for input, as far as the wait goes.
class SteppedClock : public TickClock {
 public:
  // A tick is 55 ms, rounded down. The clock starts at one hour, 3,600,000 ms, which is tick
  // 65454; the next tick comes 25 ms later.
  std::uint32_t ticks() override {
    return static_cast<std::uint32_t>(now_.time_since_epoch() / 55ms);
  }
  void rest() override { now_ += 1ms; }
  void pause(std::chrono::milliseconds time) override { now_ += time; }
  TimePoint now() override { return now_; }
  WaitTime timeLeft(TimePoint deadline) override {
    // A deadline already past leaves zero, not a negative wait.
    return std::max<std::chrono::nanoseconds>(deadline - now_, 0ns);
  }
  // The descriptors that could end a real sleep early are ignored, so a sleep here runs to its
  // full time.
  void sleepUntil(TimePoint until, std::span<const int>) override { moveTo(until); }
  // Time never goes back: moving to a moment already past leaves the clock as it is.
  void moveTo(TimePoint time) { now_ = std::max(now_, time); }

 private:
  TimePoint now_{std::chrono::hours(1)};
};

// A radio at one speed behind an adapter that hands bytes over some time after they came off
// the wire (a USB adapter's latency): the radio hears only "ID;" sent at its speed and answers
// it after a while; an answer that comes off the wire while the line is at another speed
// arrives garbled, and one already off the wire survives a discard of the input until the
// adapter has handed it over.
class LateRadioPort : public SerialPort {
 public:
  struct Radio {
    unsigned speed;
    std::chrono::nanoseconds answerTime;  // from the end of "ID;" to the answer on the wire
    std::chrono::nanoseconds latency;     // from the wire to the reader
  };
  // The clock and the record of written bytes are held by reference and must outlive the port.
  LateRadioPort(SteppedClock& clock, Radio radio, std::string& written)
      : clock_(clock), radio_(radio), written_(written) {}

  void configure(const LineSettings& settings) override {
    // Answers still to come off the wire come at the wrong speed.
    for (Answer& answer : answers_) {
      // An answer garbled once stays so, even if the line returns to the right speed before it
      // arrives. One already off the wire is untouched by the change.
      if (answer.offWire > clock_.now() && settings.speed != radio_.speed) answer.garbled = true;
    }
    speed_ = settings.speed;
  }
  void discardInput() override {
    // Only answers the adapter has handed over by now are dropped. With 480 ms and 30 ms, a
    // discard 500 ms after the request leaves the answer, which turns up at 510 ms.
    std::erase_if(answers_,
                  [&](const Answer& a) { return a.offWire + radio_.latency <= clock_.now(); });
  }
  void discardOutput() override {}
  void setDtr(bool) override {}
  void setRts(bool) override {}
  // This is why the expected reports say "modem lines: none", although modemLines() below gives
  // three lines on.
  bool hasModemLines() const override { return false; }
  OutputLines foundOutputLines() const override { return {}; }
  ModemLines modemLines() override { return {true, true, true}; }
  std::optional<ErrorCounts> errorCounts() override { return std::nullopt; }

  IoResult readNow(unsigned char* buffer, std::size_t size) override {
    std::size_t count = 0;
    while (!answers_.empty() && handedOver(answers_.front())) {
      const std::string bytes = answers_.front().garbled ? "\xf8\x80\xfe" : "ID009;";
      // An answer is handed out whole or stays queued for the next read, so a small buffer never
      // loses part of it.
      if (count + bytes.size() > size) break;
      std::copy(bytes.begin(), bytes.end(), buffer + count);
      count += bytes.size();
      answers_.pop_front();
    }
    return {IoStatus::ok, count};
  }
  WaitEnd waitUntilReadable(std::span<const int>, WaitTime timeout) override {
    const TickClock::TimePoint limit = clock_.now() + timeout.value_or(std::chrono::hours(1));
    // Looking at the front is enough: all answers have the same delays and are queued in the order
    // of the requests, so the front one is due first. One due exactly at the limit still counts as
    // readable.
    if (!answers_.empty() && answers_.front().offWire + radio_.latency <= limit) {
      clock_.moveTo(answers_.front().offWire + radio_.latency);
      return WaitEnd::readable;
    }
    clock_.moveTo(limit);
    return WaitEnd::timedOut;
  }
  IoResult writeSome(const unsigned char* bytes, std::size_t size) override {
    return writeNow(bytes, size);
  }
  IoResult writeNow(const unsigned char* bytes, std::size_t size) override {
    written_.append(reinterpret_cast<const char*>(bytes), size);
    heard_.append(reinterpret_cast<const char*>(bytes), size);
    // Bytes sent at another speed are not heard, and they also wipe out a command begun before
    // them. They stay in written_ all the same.
    if (speed_ != radio_.speed) heard_.clear();
    // The command is put together across writes, so "ID" followed by ";" is heard as well.
    if (heard_.ends_with("ID;")) {
      answers_.push_back({clock_.now() + radio_.answerTime, false});
      heard_.clear();
    }
    return {IoStatus::ok, size};
  }
  void waitUntilSent() override {}
  void interrupt() override {}

 private:
  struct Answer {
    TickClock::TimePoint offWire;
    bool garbled;
  };
  bool handedOver(const Answer& answer) { return answer.offWire + radio_.latency <= clock_.now(); }

  SteppedClock& clock_;
  const Radio radio_;
  std::string& written_;
  // No radio in these tests has speed 0, so nothing is heard before the first configure().
  unsigned speed_ = 0;
  std::string heard_;  // what the radio has heard of a command
  std::deque<Answer> answers_;
};

class LateRadioDevices : public SerialDevices {
 public:
  LateRadioDevices(SteppedClock& clock, LateRadioPort::Radio radio)
      : clock_(clock), radio_(radio) {}
  std::unique_ptr<SerialPort> openPort(int port) override {
    // Port 1 is the only one there is. Each port opened appends to the same record, which outlives
    // it.
    if (port != 1) return nullptr;
    return std::make_unique<LateRadioPort>(clock_, radio_, written);
  }
  std::string written;

 private:
  SteppedClock& clock_;
  LateRadioPort::Radio radio_;
};

TEST(ProbeTest, ASpeedIsNamedOnlyForAnAnswerThatCameAtThatSpeed) {
  const std::string device = "/dev/ttyUSB0";
  const auto at = [&](const std::string& speed, const std::string& what) {
    return device + ": ID; at " + speed + " bit/s: " + what + "\n";
  };
  // These are the speeds tried after 9600, the two lowest included, in the order of probeSpeeds.
  std::string silentAbove9600;
  for (const char* speed : {"19200", "38400", "57600", "115200", "2400", "1200"}) {
    silentAbove9600 += at(speed, "no answer");
  }
  struct Case {
    const char* name;
    LateRadioPort::Radio radio;
    bool found;
    std::string out;
  };
  // The answers are handed over 501, 510 and 230 ms after the request. The second left the wire
  // before the speed changed, so it reads as a good ID at 9600; only the repeated request, which a
  // radio at 4800 cannot hear there, shows that it was not meant for that speed.
  const std::vector<Case> cases = {
      {"an answer at 4800 just too late, in the adapter as the speed changes: dropped with what "
       "was still coming in",
       {4800, 499ms, 2ms},
       false,
       device + ": opens, modem lines: none\n" + at("4800", "no answer") + at("9600", "no answer") +
           silentAbove9600 + device + ": no radio answered\n"},
      {"an answer at 4800 that the adapter hands over later still: asked again, no answer",
       {4800, 480ms, 30ms},
       false,
       device + ": opens, modem lines: none\n" + at("4800", "no answer") +
           at("9600", "ID009; but no answer when asked again") + silentAbove9600 + device +
           ": no radio answered\n"},
      {"a radio at 9600 that answers within the time is named",
       {9600, 200ms, 30ms},
       true,
       device + ": opens, modem lines: none\n" + at("4800", "no answer") +
           at("9600", "ID009; TS-850S") + device +
           ": TS-850S answers at 9600 bit/s; run: dorvane --speed 9600 " + device + "\n" + device +
           ": or put these lines in the settings file:\ndevice = " + device + "\nspeed = 9600\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SteppedClock clock;
    LateRadioDevices devices(clock, c.radio);
    std::ostringstream out;
    // The usual order puts 4800 before 9600, which the first two cases need for an answer to spill
    // over into the next speed, and the third for a wrong speed to be tried first.
    EXPECT_EQ(probePort(devices, device, false, probeSpeeds(std::nullopt), clock, out), c.found);
    EXPECT_EQ(out.str(), c.out);
  }
}

}  // namespace
}  // namespace dorvane
