// Not yet built: registers no command.
#include "cli/context.h"

namespace dunel::cli {

void addGgaCommands(CLI::App&, Context&) {}

}  // namespace dunel::cli
