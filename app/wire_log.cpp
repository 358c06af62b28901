#include "app/wire_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "link/byte_log_format.h"

namespace dunel::app {

WireLog::~WireLog() {
    if (file_) std::fclose(file_);
}

namespace {

// The log holds every byte in clear, passwords included: only its owner may read it, also when
// it replaces an existing file that others could read. An existing file is emptied only once it
// is private, so a file that is not ours to chmod (another user's, writable by us) is refused
// whole instead of emptied. Devices and pipes (/dev/null, a FIFO) keep their modes and cannot
// be truncated.
bool makePrivateAndEmpty(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) return true;
    return ::fchmod(fd, 0600) == 0 && ::ftruncate(fd, 0) == 0;
}

}  // namespace

bool WireLog::open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::FILE* file = makePrivateAndEmpty(fd) ? ::fdopen(fd, "w") : nullptr;
    if (!file) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return false;
    }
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
