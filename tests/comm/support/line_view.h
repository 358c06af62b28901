// The line settings a device holds, read back with TCGETS2 (exact rates included), in terms
// that need no termios header.
#pragma once

#include <cstdint>

namespace commtest {

struct LineView {
    std::uint32_t inputRate = 0;
    std::uint32_t outputRate = 0;
    int dataBits = 0;            // 5..8
    bool parityEnabled = false;  // PARENB
    bool parityOdd = false;      // PARODD
    bool parityStick = false;    // CMSPAR (mark/space)
    bool parityChecked = false;  // INPCK
    bool twoStopBits = false;    // CSTOPB
    bool rtsCts = false;         // CRTSCTS
    bool xonXoffOut = false;     // IXON
    bool xonXoffIn = false;      // IXOFF
    bool raw = false;            // no ICANON, ECHO, ISIG, OPOST
};

// False when the descriptor's settings cannot be read.
bool readLine(int fd, LineView& view);

}  // namespace commtest
