#include "app/wire_log.h"

#include <ctime>

namespace dunel::app {

WireLog::~WireLog() {
    if (file_) std::fclose(file_);
}

bool WireLog::open(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file) return false;
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&t, &tm);
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &tm);
    std::fprintf(file,
                 "# dunel-desk wire log, started %s; seconds since start, direction, "
                 "count: hex bytes\n",
                 when);
    std::fflush(file);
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

// The time is read under the lock, so the stamps rise down the file.
void WireLog::stamp() {
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    std::fprintf(file_, "%011.6f ", s);
}

void WireLog::bytes(Direction direction, std::span<const std::uint8_t> data) {
    std::lock_guard lock(mutex_);
    if (!file_ || data.empty()) return;
    stamp();
    std::fprintf(file_, "%-4s %4zu:", direction == Direction::Sent ? "tx" : "rx", data.size());
    for (std::uint8_t b : data) std::fprintf(file_, " %02X", b);
    std::fputc('\n', file_);
    std::fflush(file_);
}

void WireLog::note(std::string_view text) {
    std::lock_guard lock(mutex_);
    if (!file_) return;
    stamp();
    std::fprintf(file_, "# %.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(file_);
}

}  // namespace dunel::app
