// --wire-log FILE: every byte the tool sends and receives on the serial line, for support
// cases. The format is dunel-sim's --log: a "#" header, then one line per device read or
// write with the seconds since the start, the direction ("tx" sent by the tool, "rx" received
// by it), the count and the bytes in hex; lines starting with "#" are notes (port opened,
// closed). Safe to call from any thread: lines never interleave. The bytes are in clear,
// credentials included, so the file is private to its owner.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

namespace dunel::app {

class WireLog {
public:
    enum class Direction { Sent, Received };

    WireLog() = default;
    ~WireLog();
    WireLog(const WireLog&) = delete;
    WireLog& operator=(const WireLog&) = delete;

    // Opens the file, readable and writable by its owner only (0600, also when it existed),
    // empties it and writes the header; false with errno set on failure, leaving an existing
    // file whose mode cannot be changed as it was. Devices and pipes keep their modes.
    bool open(const std::string& path);
    bool isOpen() const;

    void bytes(Direction direction, std::span<const std::uint8_t> data);
    void note(std::string_view text);

private:
    double secondsNow() const;

    mutable std::mutex mutex_;
    std::FILE* file_ = nullptr;
    std::chrono::steady_clock::time_point start_{};
};

}  // namespace dunel::app
