/*
 * Writes the byte-log text to a FILE the caller opened: one header line, then one stamped line per
 * transfer or note, each flushed before the call returns.
 */
#include "link/byte_log_format.h"

#include <chrono>
#include <ctime>

namespace dunel::link {

namespace {

// Prints zero-padded fixed point, 11 characters wide with six decimals, then a space: 3.5 seconds
// prints as 0003.500000.
void writeStamp(std::FILE* file, double seconds) {
    std::fprintf(file, "%011.6f ", seconds);
}

}  // namespace

void writeByteLogHeader(std::FILE* file, std::string_view title) {
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&t, &tm);
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &tm);
    std::fprintf(file, "# %.*s, started %s; seconds since start, direction, count: hex bytes\n",
                 static_cast<int>(title.size()), title.data(), when);
    std::fflush(file);
}

void writeByteLogBytes(std::FILE* file, double seconds, std::string_view direction,
                       std::span<const std::uint8_t> data) {
    writeStamp(file, seconds);
    // Direction left-aligned in four columns and count right-aligned in four: "rx" with 3 bytes
    // gives "rx      3:", and each byte then follows as " XX".
    std::fprintf(file, "%-4.*s %4zu:", static_cast<int>(direction.size()), direction.data(),
                 data.size());
    for (std::uint8_t b : data) std::fprintf(file, " %02X", b);
    std::fputc('\n', file);
    std::fflush(file);
}

void writeByteLogNote(std::FILE* file, double seconds, std::string_view text) {
    writeStamp(file, seconds);
    std::fprintf(file, "# %.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(file);
}

}  // namespace dunel::link
