// SPDX-License-Identifier: GPL-3.0-or-later
// PtyLink: the radio's end of the serial line, a pseudo-terminal whose slave side stands for the
// radio's serial port.
#pragma once

#include <termios.h>

#include <string>
#include <string_view>

namespace radio {

class PtyLink {
 public:
  // Opens a pty pair in raw 8-bit mode with the line speed set to `baud` (4800 when the
  // terminal has no such speed); with `echo`, in the settings a fresh pty has (canonical input,
  // echo on) but for the speed, so what the radio sends comes back to it until a program on the
  // slave side sets the line up. The radio keeps a slave descriptor of its own, so the master never
  // sees a hang-up when a program on the slave side closes it: a later one can connect again.
  // Raises std::runtime_error when the pty cannot be made.
  PtyLink(unsigned baud, bool echo = false);
  ~PtyLink();
  PtyLink(const PtyLink&) = delete;
  PtyLink& operator=(const PtyLink&) = delete;

  const std::string& slavePath() const { return slavePath_; }
  int masterFd() const { return master_; }

  // Makes `path` a symbolic link to the slave device, replacing an existing symbolic link
  // (from a radio that was killed) but nothing else. Raises std::runtime_error.
  void makeLink(const std::string& path);
  // Removes the link if it still points at this radio's slave; safe to call more than once.
  void removeLink();

  // The termios speed the line is set to now: the program on the slave side may have set
  // another than `baud`.
  speed_t lineSpeed() const;

  // Appends what the other side has sent and is waiting; never blocks.
  void readAvailable(std::string& into);
  // Writes what the pty takes now and returns how many bytes it took (0 when it is full).
  std::size_t writeSome(std::string_view bytes);

 private:
  int master_ = -1;
  int slaveKeeper_ = -1;
  std::string slavePath_;
  std::string linkPath_;
};

}  // namespace radio
