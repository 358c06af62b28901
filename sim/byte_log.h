// --log FILE: every byte in both directions as hex, one line per read or write, with the time
// since the start in seconds, taken right after the read or write. Directions: "rx" from the
// tool, "tx" to the tool, "lost" for bytes due while no program had the port open. Lines
// starting with "#" are notes.
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "clock.h"

namespace dunel::sim {

class ByteLog {
public:
    ByteLog() = default;
    ~ByteLog();
    ByteLog(const ByteLog&) = delete;
    ByteLog& operator=(const ByteLog&) = delete;

    // Opens (truncates) the file; false with errno set on failure.
    bool open(const std::string& path, TimePoint start);
    bool isOpen() const { return file_ != nullptr; }

    void bytes(std::string_view direction, std::span<const std::uint8_t> data, TimePoint now);
    void note(std::string_view text, TimePoint now);

private:
    double secondsAt(TimePoint now) const;

    std::FILE* file_ = nullptr;
    TimePoint start_{};
};

}  // namespace dunel::sim
