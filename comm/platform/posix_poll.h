// poll(2) that survives signals: EINTR restarts the wait with the time that is left.
#pragma once

#include <poll.h>

namespace KestrinComm32::platform {

// As poll(2), but never fails with EINTR; timeoutMs < 0 waits without limit.
int pollNoIntr(pollfd* fds, nfds_t count, int timeoutMs);

}  // namespace KestrinComm32::platform
