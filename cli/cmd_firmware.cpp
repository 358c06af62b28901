// Not yet built: registers no command.
#include "cli/context.h"

namespace dunel::cli {

void addFirmwareCommand(CLI::App&, Context&) {}

}  // namespace dunel::cli
