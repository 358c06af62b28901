#include "byte_log.h"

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
    link::writeByteLogBytes(file_, secondsAt(now), direction, data);
}

void ByteLog::note(std::string_view text, TimePoint now) {
    if (!file_) return;
    link::writeByteLogNote(file_, secondsAt(now), text);
}

}  // namespace dunel::sim
