// dorvane: keeps VFO B of a Kenwood transceiver at a fixed offset from VFO A.
#include "devices/console/console.h"
#include "devices/serial/serial_line.h"
#include "tracker/tracker.h"

int main() {
  dorvane::Console console;
  dorvane::SerialLine line;
  return dorvane::runTracker(console, line).exitStatus;
}
