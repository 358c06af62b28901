#include "app/wire_log.h"

#include "link/byte_log_format.h"

namespace dunel::app {

WireLog::~WireLog() {
    if (file_) std::fclose(file_);
}

bool WireLog::open(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file) return false;
    link::writeByteLogHeader(file, "dunel-desk wire log");
    std::lock_guard lock(mutex_);
    if (file_) std::fclose(file_);
    file_ = file;
    start_ = std::chrono::steady_clock::now();
    return true;
}

bool WireLog::isOpen() const {
    std::lock_guard lock(mutex_);
    return file_ != nullptr;
}

// Read under the lock, so the stamps rise down the file.
double WireLog::secondsNow() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void WireLog::bytes(Direction direction, std::span<const std::uint8_t> data) {
    std::lock_guard lock(mutex_);
    if (!file_ || data.empty()) return;
    link::writeByteLogBytes(file_, secondsNow(), direction == Direction::Sent ? "tx" : "rx", data);
}

void WireLog::note(std::string_view text) {
    std::lock_guard lock(mutex_);
    if (!file_) return;
    link::writeByteLogNote(file_, secondsNow(), text);
}

}  // namespace dunel::app
