// The answer to \dump_state: the capabilities of a Kenwood TS-850S, the model whose command set
// the radio speaks, as the Hamlib NET rigctl client reads them at start.
#pragma once

#include <string>

namespace dorvane {

// The whole answer, line by line, ending with "done\n".
const std::string& dumpStateText();

}  // namespace dorvane
