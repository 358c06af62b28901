// Console lines for the positioning board and the plain text the receiver sends
// back: NMEA GGA sentences and the GPRS signal report.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace dunel::sim {

enum class ConsoleAction { None, LogGga, StopLogs, SaveConfig };

struct ConsoleCommand {
    ConsoleAction action = ConsoleAction::None;
    std::chrono::milliseconds period{1000};  // LogGga: "ontime" seconds
};

// "log [comN] gpgga ontime S" starts GGA output, "unlogall [comN]" (any case) and
// "unlog [comN] gpgga" stop it, "saveconfig" is accepted; anything else is None.
ConsoleCommand parseConsoleLine(std::string_view line);

// XOR of the characters between "$" and "*".
std::uint8_t nmeaChecksum(std::string_view body);

// A GGA sentence for the given UTC time, "$GPGGA,...*hh\r\n"; `tick` moves the position a
// little so consecutive sentences differ like a real fix.
std::string ggaSentence(std::chrono::system_clock::time_point utc, std::uint32_t tick);

// One line of the GPRS signal-strength test, "+CSQ: <rssi>,99\r\n".
std::string signalReport(std::uint32_t tick);

}  // namespace dunel::sim
