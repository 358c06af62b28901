// Modem lines a test controls, for devices (pseudo-terminals) that have none.
#pragma once

#ifdef _WIN32
#include "comm/platform/win32_api.h"
#else
#include <sys/eventfd.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstdint>

#include "comm/platform/serial_port.h"

namespace commtest {

#ifdef _WIN32
// A manual-reset event tells the reader of a change; acknowledge() resets it.
class FakeModemLines : public KestrinComm32::platform::ModemStatusSource {
public:
    explicit FakeModemLines(std::uint32_t status = 0)
        : status_(status), event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~FakeModemLines() override { ::CloseHandle(event_); }

    // Changes the lines and tells the waiting reader.
    void set(std::uint32_t status) {
        status_.store(status);
        ::SetEvent(event_);
    }
    std::optional<std::uint32_t> read() override { return status_.load(); }
    KestrinComm32::platform::NativeWaitable changeEvent() const override { return event_; }
    void acknowledge() override { ::ResetEvent(event_); }

private:
    std::atomic<std::uint32_t> status_;
    HANDLE event_;
};
#else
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
#endif

}  // namespace commtest
