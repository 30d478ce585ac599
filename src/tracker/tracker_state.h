// TrackerState, the tracker's one state record, and the devices the tracker works with.
#pragma once

#include <array>

#include "devices/text/text.h"
#include "tracker/tracker.h"

namespace dorvane {

class Console;
class SerialLine;

struct TrackerState {
  // Outstanding flags, tracking switch and offset are held in single precision.
  float pendingIF = 0;
  float pendingFA = 0;
  float pendingFB = 0;
  Text lastInfo;
  Text lastVfoA;
  Text lastVfoB;
  float tracking = 0;
  float trackOffset = 0;  // VFO A minus VFO B, in hertz
  std::array<Text, 11> selectionNames;
};

// What every tracker routine works on: the devices and the state record.
struct Tracker {
  Console& console;
  SerialLine& line;
  TrackerState state;
};

// Thrown by endProgram to carry the end of the run out to runTracker; never a failure.
struct ProgramEnd {
  Ending ending;
};

// Draws the three activity marks on row 3 from column 34.
void showActivity(Tracker& tracker);
// Closes the line if open, gives the console back and ends the run as `ending` says: by
// default as Alt-X ends it, with exit status 0.
[[noreturn]] void endProgram(Tracker& tracker, Ending ending = {});

}  // namespace dorvane
