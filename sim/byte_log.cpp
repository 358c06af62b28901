#include "byte_log.h"

#include <algorithm>
#include <chrono>

#include "link/byte_log_format.h"

namespace dunel::sim {

ByteLog::~ByteLog() {
    if (file_) std::fclose(file_);
}

bool ByteLog::open(const std::string& path, TimePoint start) {
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) return false;
    start_ = start;
    link::writeByteLogHeader(file_, "dunel-sim byte log");
    return true;
}

double ByteLog::secondsAt(TimePoint now) const {
    return std::chrono::duration<double>(now - start_).count();
}

void ByteLog::bytes(std::string_view direction, std::span<const std::uint8_t> data, TimePoint now) {
    if (!file_ || data.empty()) return;
    // Stamped when logged, right after the read or write: the caller's time may be from before
    // it, and a busy machine can hold the simulator between the two.
    link::writeByteLogBytes(file_, secondsAt(std::max(now, Clock::now())), direction, data);
}

void ByteLog::note(std::string_view text, TimePoint now) {
    if (!file_) return;
    link::writeByteLogNote(file_, secondsAt(now), text);
}

}  // namespace dunel::sim
