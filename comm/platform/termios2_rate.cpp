// This file must not include <termios.h>.
#include "comm/platform/termios2_rate.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace KestrinComm32::platform {

namespace {
// Retries the termios2 ioctl while a signal interrupts it, so callers never see EINTR.
int ioctlNoIntr(int fd, unsigned long request, termios2* t) {
    int rc;
    do {
        rc = ioctl(fd, request, t);
    } while (rc < 0 && errno == EINTR);
    return rc;
}
}  // namespace

bool setExactBaudRate(int fd, std::uint32_t rate) {
    termios2 t{};
    if (ioctlNoIntr(fd, TCGETS2, &t) < 0) return false;
    // Clears the output rate code and its input copy above IBSHIFT, then sets BOTHER for both, so
    // the kernel uses c_ispeed and c_ospeed as plain bit/s.
    t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = rate;
    t.c_ospeed = rate;
    return ioctlNoIntr(fd, TCSETS2, &t) == 0;
}

std::uint32_t outputBaudRate(int fd) {
    termios2 t{};
    // A failed read gives 0, a value no real line rate has.
    if (ioctlNoIntr(fd, TCGETS2, &t) < 0) return 0;
    return t.c_ospeed;
}

}  // namespace KestrinComm32::platform
