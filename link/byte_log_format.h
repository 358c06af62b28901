// The text of the byte logs that dunel-sim (--log) and dunel-desk (--wire-log) write, so both
// read alike and one parser serves them: a "#" header with the start time in UTC, then one line
// per read or write, "SSSS.ssssss dir  count: XX XX ...", with the seconds since the start, the
// direction padded to four characters and the bytes in hex; lines starting with "#" after the
// header are notes. Every call flushes, so a log survives a crash up to its last line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string_view>

namespace dunel::link {

// "# <title>, started <UTC time>; seconds since start, direction, count: hex bytes".
void writeByteLogHeader(std::FILE* file, std::string_view title);
void writeByteLogBytes(std::FILE* file, double seconds, std::string_view direction,
                       std::span<const std::uint8_t> data);
void writeByteLogNote(std::FILE* file, double seconds, std::string_view text);

}  // namespace dunel::link
