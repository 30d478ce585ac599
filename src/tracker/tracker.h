// The tracker: start-up, the poll loop, the error trap and the end of the program.
#pragma once

namespace dorvane {

class Console;
class SerialLine;

// How a run of the tracker ended.
struct Ending {
  int exitStatus = 0;
  bool byErrorTrap = false;  // the error trap ended it; otherwise Alt-X did
};

// Runs the tracker on the given console and serial line until the program ends, and returns
// how it ended. The line is closed and the console given back before it returns.
Ending runTracker(Console& console, SerialLine& line);

}  // namespace dorvane
