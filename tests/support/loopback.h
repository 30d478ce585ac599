// TCP on the loopback interface for tests and benchmarks of the rigctl service.
#pragma once

#include <cstdint>

namespace dorvane::testing {

// A socket bound to 127.0.0.1 on a port of the system's choosing; with listening, it also
// listens. The caller closes it. -1 when the system refuses.
int bindLoopback(bool listening);
// The port of a socket bound as above.
std::uint16_t portOf(int fd);
// A port on 127.0.0.1 that was free a moment ago.
std::uint16_t freeLoopbackPort();
// A blocking socket connected to 127.0.0.1:port (with receiveBuffer as SO_RCVBUF when above 0),
// or -1 when nothing accepts there.
int connectLoopback(std::uint16_t port, int receiveBuffer = 0);

}  // namespace dorvane::testing
