/*
 * Serves the simulated receiver's console. Command lines are matched word by word without regard
 * to case and become stop-logs, save-config or log-GGA-at-a-period commands. Anything unrecognised
 * leaves the command as default-constructed. A GGA sentence with its checksum and a +CSQ report
 * are also built, both varying with a tick counter.
 */
#include "console.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <vector>

namespace dunel::sim {
namespace {

// Splits on any whitespace and lowercases each byte, so "LOG COM1 GPGGA ONTIME 1" matches like its
// lowercase form.
std::vector<std::string> lowerWords(std::string_view line) {
    std::vector<std::string> words;
    std::string w;
    for (char c : line) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!w.empty()) words.push_back(std::move(w));
            w.clear();
        } else {
            w.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
    }
    if (!w.empty()) words.push_back(std::move(w));
    return words;
}

// Takes "com" and exactly one digit: "com1" passes, "com10" does not.
bool isPortWord(const std::string& w) {
    return w.size() == 4 && w.compare(0, 3, "com") == 0 &&
           std::isdigit(static_cast<unsigned char>(w[3]));
}

}  // namespace

ConsoleCommand parseConsoleLine(std::string_view line) {
    auto w = lowerWords(line);
    ConsoleCommand cmd;
    if (w.empty()) return cmd;
    if (w[0] == "unlogall" && (w.size() == 1 || (w.size() == 2 && isPortWord(w[1])))) {
        cmd.action = ConsoleAction::StopLogs;
        return cmd;
    }
    if (w[0] == "saveconfig" && w.size() == 1) {
        cmd.action = ConsoleAction::SaveConfig;
        return cmd;
    }
    std::size_t i = 1;
    if (w[0] != "log" && w[0] != "unlog") return cmd;
    // The port word is optional and only skipped, never recorded.
    if (i < w.size() && isPortWord(w[i])) ++i;
    if (i >= w.size() || w[i] != "gpgga") return cmd;
    ++i;
    if (w[0] == "unlog") {
        // "unlog [port] gpgga" with nothing after it stops the logs. Extra words leave the command
        // unrecognised.
        if (i == w.size()) cmd.action = ConsoleAction::StopLogs;
        return cmd;
    }
    // Exactly two words must follow "gpgga": "ontime" and the period in seconds.
    if (i + 2 != w.size() || w[i] != "ontime") return cmd;
    char* end = nullptr;
    const double seconds = std::strtod(w[i + 1].c_str(), &end);
    // The whole word must parse, and the value must lie in 0.05 to 3600 seconds. The negated
    // comparison also rejects NaN.
    if (end == w[i + 1].c_str() || *end != '\0' || !(seconds >= 0.05) || seconds > 3600) return cmd;
    cmd.action = ConsoleAction::LogGga;
    // Rounded to whole milliseconds: "0.25" gives 250 ms, and "1.0004" gives 1000 ms.
    cmd.period = std::chrono::milliseconds(std::lround(seconds * 1000));
    return cmd;
}

// XOR of every byte of the sentence body between '$' and '*'.
std::uint8_t nmeaChecksum(std::string_view body) {
    std::uint8_t x = 0;
    for (char c : body) x ^= static_cast<std::uint8_t>(c);
    return x;
}

std::string ggaSentence(std::chrono::system_clock::time_point utc, std::uint32_t tick) {
    using namespace std::chrono;
    // Centiseconds since the epoch: cs / 100 gives the seconds for gmtime_r, and cs % 100 gives
    // the two fractional digits of the time field.
    const auto cs = duration_cast<milliseconds>(utc.time_since_epoch()).count() / 10;
    const std::time_t secs = static_cast<std::time_t>(cs / 100);
    std::tm tm{};
    gmtime_r(&secs, &tm);
    // A fix near 30°15' N, 120°08' E that wanders by a few millimetres.
    const double wobble = std::sin(tick * 0.7) * 0.00003;
    const double latMin = 15.1234567 + wobble;
    const double lonMin = 8.6543210 - wobble;
    const double height = 45.123 + std::cos(tick * 0.3) * 0.01;
    char body[160];
    // "30" followed by the minutes as %010.7f gives "3015.1234567". The satellite count cycles
    // through 10 to 13 with the tick.
    std::snprintf(body, sizeof body,
                  "GPGGA,%02d%02d%02d.%02d,30%010.7f,N,120%010.7f,E,1,%02u,0.9,%.3f,M,7.000,M,,",
                  tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(cs % 100), latMin, lonMin,
                  10 + tick % 4, height);
    char tail[8];
    // "*XX\r\n" is five characters plus the terminator, which fits the 8-byte buffer.
    std::snprintf(tail, sizeof tail, "*%02X\r\n", nmeaChecksum(body));
    return std::string("$") + body + tail;
}

std::string signalReport(std::uint32_t tick) {
    static constexpr int kRssi[] = {21, 22, 20, 23, 21, 19, 22};
    char line[32];
    // The first field cycles through the seven values with the tick; the second is always 99.
    std::snprintf(line, sizeof line, "+CSQ: %d,99\r\n", kRssi[tick % 7]);
    return line;
}

}  // namespace dunel::sim
