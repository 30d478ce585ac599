// SPDX-License-Identifier: GPL-3.0-or-later
// CablePort: a port seen through a cable that lacks DSR or CTS; the cable setting's words.
#include "devices/serial/cable_port.h"

#include <cctype>
#include <string>
#include <utility>

namespace dorvane {

namespace {

// A port whose cable lacks DSR or CTS: those lines read as on; the rest passes straight through.
class CablePort : public SerialPort {
 public:
  // Takes over the only ownership of the port. The forwarding methods use port_ without a null
  // check, so it must not be null; throughCable keeps to that.
  CablePort(std::unique_ptr<SerialPort> port, CableLines cable)
      : port_(std::move(port)), cable_(cable) {}

  void configure(const LineSettings& settings) override { port_->configure(settings); }
  void discardInput() override { port_->discardInput(); }
  void discardOutput() override { port_->discardOutput(); }
  void setDtr(bool on) override { port_->setDtr(on); }
  void setRts(bool on) override { port_->setRts(on); }
  bool hasModemLines() const override { return port_->hasModemLines(); }
  OutputLines foundOutputLines() const override { return port_->foundOutputLines(); }
  // Asks the wrapped port on each call, so real changes still show, and then only turns lines on.
  // With noDsr set, a port that reports DSR and CTS both off is seen with DSR on and CTS off.
  ModemLines modemLines() override {
    ModemLines lines = port_->modemLines();
    if (cable_.noDsr) lines.dsr = true;
    if (cable_.noCts) lines.cts = true;
    return lines;
  }
  std::optional<ErrorCounts> errorCounts() override { return port_->errorCounts(); }
  IoResult readNow(unsigned char* buffer, std::size_t size) override {
    return port_->readNow(buffer, size);
  }
  WaitEnd waitUntilReadable(std::span<const int> wakeFds, WaitTime timeout) override {
    return port_->waitUntilReadable(wakeFds, timeout);
  }
  IoResult writeSome(const unsigned char* bytes, std::size_t size) override {
    return port_->writeSome(bytes, size);
  }
  IoResult writeNow(const unsigned char* bytes, std::size_t size) override {
    return port_->writeNow(bytes, size);
  }
  void waitUntilSent() override { port_->waitUntilSent(); }
  void interrupt() override { port_->interrupt(); }

 private:
  std::unique_ptr<SerialPort> port_;
  const CableLines cable_;
};

}  // namespace

// The whole word must match and blanks are not trimmed: "Yes" and "ON" count, while "yes " and "2"
// do not.
bool cableSettingOn(const char* value) {
  if (value == nullptr) return false;
  std::string word;
  for (const char* c = value; *c != '\0'; ++c) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, and a plain char above 127 can be negative.
    word.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*c))));
  }
  return word == "1" || word == "yes" || word == "true" || word == "on";
}

std::unique_ptr<SerialPort> throughCable(std::unique_ptr<SerialPort> port, CableLines cable) {
  // A null port has to leave here, before a CablePort could forward calls to it.
  if (port == nullptr || (!cable.noDsr && !cable.noCts)) return port;
  return std::make_unique<CablePort>(std::move(port), cable);
}

}  // namespace dorvane
