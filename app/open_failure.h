// The message shown when "打开串口" fails: the fixed text with the device's error, then, when the
// system says why, what the user can do about it (join the group that owns the device, or close
// the program that holds it). The operations core's text, in the chosen language.
#pragma once

#include <QString>
#include <string>

#include "comm/platform/port_access.h"

namespace dunel::app {

// "打开串口时发生错误： <error>\r\n可能该串口不存在或正在使用中!" followed by the advice for
// the access problem, when there is one.
QString openFailureText(const QString& errorText,
                        const KestrinComm32::platform::PortAccess& access);

// The same for port COM<portNo>, probing the device the port map gives for it.
QString openFailureText(const QString& errorText, int portNo);

}  // namespace dunel::app
