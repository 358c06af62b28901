// Modem lines a test controls, for devices (pseudo-terminals) that have none.
#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "comm/platform/serial_port.h"

namespace commtest {

class FakeModemLines : public KestrinComm32::platform::ModemStatusSource {
public:
    explicit FakeModemLines(std::uint32_t status = 0)
        : status_(status), fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~FakeModemLines() override { ::close(fd_); }

    // Changes the lines and tells the waiting reader.
    void set(std::uint32_t status) {
        status_.store(status);
        const std::uint64_t one = 1;
        (void)::write(fd_, &one, sizeof one);
    }
    std::optional<std::uint32_t> read() override { return status_.load(); }
    int changeFd() const override { return fd_; }
    void acknowledge() override {
        std::uint64_t value;
        (void)::read(fd_, &value, sizeof value);
    }

private:
    std::atomic<std::uint32_t> status_;
    int fd_;
};

}  // namespace commtest
