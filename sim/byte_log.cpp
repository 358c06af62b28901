#include "byte_log.h"

#include <chrono>
#include <ctime>

namespace dunel::sim {

ByteLog::~ByteLog() {
    if (file_) std::fclose(file_);
}

bool ByteLog::open(const std::string& path, TimePoint start) {
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) return false;
    start_ = start;
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&t, &tm);
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &tm);
    std::fprintf(file_,
                 "# dunel-sim byte log, started %s; seconds since start, direction, "
                 "count: hex bytes\n",
                 when);
    std::fflush(file_);
    return true;
}

void ByteLog::stamp(TimePoint now) {
    const double s = std::chrono::duration<double>(now - start_).count();
    std::fprintf(file_, "%011.6f ", s);
}

void ByteLog::bytes(std::string_view direction, std::span<const std::uint8_t> data, TimePoint now) {
    if (!file_ || data.empty()) return;
    stamp(now);
    std::fprintf(file_, "%-4.*s %4zu:", static_cast<int>(direction.size()), direction.data(),
                 data.size());
    for (std::uint8_t b : data) std::fprintf(file_, " %02X", b);
    std::fputc('\n', file_);
    std::fflush(file_);
}

void ByteLog::note(std::string_view text, TimePoint now) {
    if (!file_) return;
    stamp(now);
    std::fprintf(file_, "# %.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(file_);
}

}  // namespace dunel::sim
