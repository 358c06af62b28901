// Why a COM port cannot be opened, on Windows: the open's own error says it (a port held by
// another program fails with access denied; Windows does not tell which program holds it), or
// the mark an open port of this library leaves.
#include "comm/platform/port_access.h"
#include "comm/platform/win32_api.h"

namespace KestrinComm32::platform {

PortAccess probePortAccess(const std::string& devicePath) {
    PortAccess access;
    access.device = devicePath;
    char user[256];
    DWORD size = sizeof user;
    if (::GetUserNameA(user, &size)) access.user = user;
    // Held by this library in another program (Windows refuses the CreateFile below too; Wine
    // does not).
    if (const HANDLE holder =
            ::OpenMutexW(SYNCHRONIZE, FALSE, portHolderName(devicePath).c_str())) {
        ::CloseHandle(holder);
        access.kind = PortAccess::Kind::Busy;
        access.error = ERROR_ACCESS_DENIED;
        return access;
    }
    const HANDLE h = ::CreateFileA(devicePath.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        ::CloseHandle(h);
        return access;
    }
    access.error = static_cast<int>(::GetLastError());
    switch (access.error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            access.kind = PortAccess::Kind::Missing;
            break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            access.kind = PortAccess::Kind::Busy;
            break;
        default:
            access.kind = PortAccess::Kind::Other;
            break;
    }
    return access;
}

}  // namespace KestrinComm32::platform
