// Not yet built: registers no command.
#include "cli/context.h"

namespace dunel::cli {

void addNetworkCommands(CLI::App&, Context&) {}

}  // namespace dunel::cli
