// Manual-reset events on CreateEvent, and waits on one or two of them.
#include "comm/platform/serial_port.h"
#include "comm/platform/win32_api.h"

namespace KestrinComm32::platform {

std::unique_ptr<Event> Event::create() {
    // TRUE makes the event manual-reset and FALSE starts it unsignalled, as the Event contract
    // requires; a null handle means creation failed.
    HANDLE h = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!h) return nullptr;
    return std::unique_ptr<Event>(new Event(h));
}

Event::~Event() {
    ::CloseHandle(fd_);
}

void Event::set() {
    ::SetEvent(fd_);
}

void Event::reset() {
    ::ResetEvent(fd_);
}

bool Event::isSet() const {
    // A zero timeout only tests the state, and testing a manual-reset event does not consume it.
    return ::WaitForSingleObject(fd_, 0) == WAIT_OBJECT_0;
}

WaitResult waitAny(const Event& a, const Event& b, int timeoutMs) {
    // When both are signalled WaitForMultipleObjects reports the lowest index: `a` wins.
    const HANDLE handles[2] = {a.handle(), b.handle()};
    // FALSE returns on the first signalled handle, not all; a negative timeout becomes INFINITE,
    // so -1 waits without limit and 250 waits a quarter second.
    const DWORD rc = ::WaitForMultipleObjects(
        2, handles, FALSE, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
    if (rc == WAIT_OBJECT_0) return WaitResult::First;
    if (rc == WAIT_OBJECT_0 + 1) return WaitResult::Second;
    if (rc == WAIT_TIMEOUT) return WaitResult::Timeout;
    // WAIT_FAILED and any other code land here.
    return WaitResult::Failed;
}

WaitResult waitOne(const Event& e, int timeoutMs) {
    // Same timeout mapping as waitAny.
    const DWORD rc =
        ::WaitForSingleObject(e.handle(), timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
    if (rc == WAIT_OBJECT_0) return WaitResult::First;
    if (rc == WAIT_TIMEOUT) return WaitResult::Timeout;
    return WaitResult::Failed;
}

}  // namespace KestrinComm32::platform
