// Raw termios for a set of line settings (POSIX implementation detail, exposed for tests).
#pragma once

#include <termios.h>

#include "comm/platform/serial_port.h"

namespace KestrinComm32::platform {

// Turns `t` into raw mode with these settings; false for a frame no device can carry.
// `exactRate` tells that the rate has no B constant and must be set with setExactBaudRate()
// after tcsetattr().
bool makeRawTermios(termios& t, const LineSettings& s, bool& exactRate);

}  // namespace KestrinComm32::platform
