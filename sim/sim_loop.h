// The simulator process: pty, port link, and the poll loop that moves bytes between the pty and
// the receiver. Returns the process exit code.
#pragma once

#include "options.h"

namespace dunel::sim {

int runSimulator(SimOptions options);

}  // namespace dunel::sim
