// The message shown when a port cannot be opened: the fixed text with the device's error, then,
// when the system says why, what the user can do about it (join the group that owns the device,
// or close the program that holds it). UTF-8; the window and dunelctl show the same text.
#pragma once

#include <string>

#include "comm/platform/port_access.h"

namespace dunel::ops {

// "打开串口时发生错误： <error>\r\n可能该串口不存在或正在使用中!" followed by the advice for
// the access problem, when there is one.
std::string openFailureText(const std::string& errorText,
                            const KestrinComm32::platform::PortAccess& access);

// The same for port COM<portNo>, probing the device the port map gives for it.
std::string openFailureText(const std::string& errorText, int portNo);

// The same for a device file named directly.
std::string openFailureTextForDevice(const std::string& errorText, const std::string& device);

}  // namespace dunel::ops
