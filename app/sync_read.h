// The synchronous waits of the window's features are the operations core's.
#pragma once

#include "ops/sync_wait.h"

namespace dunel::app {

using ops::PacketDeliveryOff;
using ops::SyncResult;
using ops::waitForReply;
using ops::WaitOutcome;

}  // namespace dunel::app
