// SPDX-License-Identifier: GPL-3.0-or-later
// Console: the tracker's text console on a real terminal. The Screen model, the renderer that
// brings the terminal up to date after every operation, the keyboard, and giving the terminal back;
// or, for a run without a terminal, the model alone with the stop signals for its keyboard.
#pragma once

#include <memory>

#include "devices/console/screen.h"
#include "devices/text/text.h"

namespace dorvane {

class Console {
 public:
  // The terminal on inputFd (keys) and outputFd (screen). Nothing is changed on the terminal
  // until the first screen operation takes it over; fds that are not terminals are used as
  // plain byte streams.
  explicit Console(int inputFd = 0, int outputFd = 1);
  // A console without a screen, for a run without a terminal: the screen operations change the
  // model alone and nothing is written or read on any terminal; its one key is Alt-X, which the
  // first SIGTERM, SIGINT or SIGHUP types (StopSignals), so that the run ends as Alt-X ends it.
  struct NoScreen {};
  explicit Console(NoScreen);
  ~Console();  // gives the terminal back if that has not happened yet
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Each screen operation is on the terminal before it returns, unless writes are gathered.
  // When the terminal refuses the output for good (a closed pipe, a hung-up terminal), nothing
  // more is written to it and a screen operation raises RunError 57 (its failure says
  // outputRefused, with errno); storage that runs out while drawing or reading keys raises
  // RunError 14. The console raises one such failure in all, from an operation after the one
  // that took the terminal over; later operations carry on without it.
  void clearScreen();
  void moveCursor(int row, int column);  // RunError 5 outside rows 1-25, columns 1-80
  void writeText(const Text& text);
  void writeLine(const Text& text);
  // From now on the screen operations leave their output to the next flush, which brings the
  // terminal up to date in one write; restoreConsole flushes first.
  void gatherWrites();
  // Brings the terminal up to date with the operations since the last flush; raises a failure
  // as the screen operations do. Nothing to write costs nothing.
  void flush();
  // The oldest waiting key's key text, "" when none waits. Never waits. Keys wait in a fixed
  // store (KeyStore::capacity keys); a key typed into a full one is dropped, and the first
  // dropped rings the bell, once until the store has been emptied. Raises a failure met while
  // keys were read, as the screen operations do.
  Text pollKey();
  // Cursor shown at the writing position, terminal settings as found; idempotent. A terminal too
  // small for the screen is left showing what fits of the last frame, not the line saying so.
  void restoreConsole();

  // A descriptor that is readable while a key waits, for a wait that must end when one is
  // typed; -1 when there is none. Reading it is the console's business.
  int keysWaitingFd() const;
  // The fds the keys come from and the screen goes to: the program's own terminal.
  int inputFd() const;
  int outputFd() const;

  const Screen& screen() const;
  // Without a screen: the stop signal that typed Alt-X, 0 for none.
  int stopSignal() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace dorvane
