// This file must not include <termios.h>: it reads the kernel's termios2.
#include "support/line_view.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace commtest {

// Fills view from the kernel's termios2, whose c_ispeed and c_ospeed hold exact rates rather than
// B-constants. If the ioctl fails, false is returned before any field of view is written.
bool readLine(int fd, LineView& view) {
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) < 0) return false;
    view.inputRate = t.c_ispeed;
    view.outputRate = t.c_ospeed;
    // Any CSIZE value other than CS5, CS6 or CS7 is reported as 8 data bits.
    switch (t.c_cflag & CSIZE) {
        case CS5:
            view.dataBits = 5;
            break;
        case CS6:
            view.dataBits = 6;
            break;
        case CS7:
            view.dataBits = 7;
            break;
        default:
            view.dataBits = 8;
            break;
    }
    view.parityEnabled = (t.c_cflag & PARENB) != 0;
    view.parityOdd = (t.c_cflag & PARODD) != 0;
    view.parityStick = (t.c_cflag & CMSPAR) != 0;
    view.parityChecked = (t.c_iflag & INPCK) != 0;
    view.twoStopBits = (t.c_cflag & CSTOPB) != 0;
    view.rtsCts = (t.c_cflag & CRTSCTS) != 0;
    view.xonXoffOut = (t.c_iflag & IXON) != 0;
    view.xonXoffIn = (t.c_iflag & IXOFF) != 0;
    // raw holds only when canonical input, echo, signal characters and output processing are all
    // off; any one of them set makes it false.
    view.raw = (t.c_lflag & (ICANON | ECHO | ISIG)) == 0 && (t.c_oflag & OPOST) == 0;
    return true;
}

}  // namespace commtest
