// Arbitrary line rates through the kernel's termios2 interface (BOTHER). Kept apart from
// <termios.h>: the kernel's <asm/termbits.h> defines the same names differently.
#pragma once

#include <cstdint>

namespace KestrinComm32::platform {

// Sets input and output rate of a tty to `rate` bit/s exactly; false when the device refuses.
bool setExactBaudRate(int fd, std::uint32_t rate);

// The output rate in bit/s as the kernel holds it, or 0 when it cannot be read.
std::uint32_t outputBaudRate(int fd);

}  // namespace KestrinComm32::platform
