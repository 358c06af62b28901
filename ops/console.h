// The diagnostics page's console commands and the monitor's text. GGA output on the receiver's
// COM1 or COM2 is the board packet, the "log" line and "saveconfig" with 100 ms between them;
// switching the GPRS output off is "Unlogall", 500 ms, then the board's output-off packet. Every
// console line goes with the NUL that ends it. The monitor shows what the receiver sends outside
// the "$$" protocol, decoded from GBK.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ops/text.h"

namespace dunel::ops {

class Session;

enum class GgaOutput { Com1, Com2, Off };

// The status lines of the GPRS signal test ("测试GPRS信号强度" / "停止测试GPRS信号强度").
inline constexpr const char* kSignalTestStartedStatus =
    DUNEL_TR_NOOP("ops", "已发GPRS查信号强度命令！\r\n");
inline constexpr const char* kSignalTestStoppedStatus =
    DUNEL_TR_NOOP("ops", "已停止GPRS查信号强度！\r\n");

// "恢复波特率": the status line while the 'S' 'R' reply is awaited, and the message after it
// (the same whether the reply came or the time ran out).
inline constexpr const char* kRestoringBaudStatus =
    DUNEL_TR_NOOP("ops", "正在恢复仪器内部串口为默认，请稍候！");
inline constexpr const char* kRestoredBaudMessage =
    DUNEL_TR_NOOP("ops", "已恢复仪器内部串口波特率为默认设置！");

// One write and the pause after it.
struct ConsoleStep {
    std::vector<std::uint8_t> bytes;
    int pauseAfterMs = 0;
};

// The writes of "COM1输出GGA", "COM2输出GGA" or "关闭GPRS输出", in order. The last step pauses 0.
std::vector<ConsoleStep> ggaOutputSteps(GgaOutput output);

// Writes the steps with their pauses; PortLost-free: a port that went simply takes nothing
// (the caller asks session.lost() afterwards).
void runConsoleSteps(Session& session, const std::vector<ConsoleStep>& steps);

// The monitor's line for a received packet, or nullopt when the monitor never shows it (a
// packet beginning "$$"). The text is the packet with its "$$" cut (link::monitorText), ended at
// a NUL (binary bytes after it would only be noise), decoded from GBK, with CR LF and CR made
// LF and one line break at its end dropped. It may hold further line breaks.
std::optional<std::string> monitorLine(std::span<const std::uint8_t> packet);

}  // namespace dunel::ops
