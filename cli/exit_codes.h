// dunelctl's exit codes: one for each way a command can end short, so that scripts can tell
// them apart. The manual page (dunelctl.1) lists the same table.
#pragma once

#include "ops/result.h"

namespace dunel::cli {

enum ExitCode : int {
    kExitOk = 0,
    kExitInternal = 1,     // a fault of dunelctl itself
    kExitUsage = 2,        // bad command line, or values that fail the checks (nothing sent)
    kExitOpenFailed = 3,   // the port cannot be opened (missing, no permission, held)
    kExitNoAnswer = 4,     // the receiver did not answer in time
    kExitPortLost = 5,     // the port went away during the command
    kExitRefused = 6,      // the receiver refused or reported an error
    kExitDifferences = 7,  // config apply: the read-back differs from the profile
};

int exitCodeFor(ops::FailureKind kind);
// The stable name of a failure kind in JSON ("invalid", "open-failed", "no-answer",
// "port-lost", "refused").
const char* failureKindName(ops::FailureKind kind);

}  // namespace dunel::cli
