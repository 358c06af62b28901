// Test helpers: a pseudo-terminal pair whose slave side plays the serial device, and a
// temporary ports folder where COM<n> symlinks point at such slaves.
//
// On Windows (under Wine) the pair is made by the Linux-side hub and its slave is a COM port:
// slavePath() is "\\.\COM<n>" and master() the hub's number for the pair; the ports folder
// is a registry key of the test's own (pty_pair_win32.cpp).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "comm/platform/port_map.h"

namespace commtest {

// openpty() with the slave in raw mode. The test plays the far end on the master side.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& slavePath() const { return slavePath_; }
    int master() const { return master_; }

    // Writes every byte to the master (the device receives them).
    void write(const void* data, std::size_t length);
    void write(const std::string& text) { write(text.data(), text.size()); }
    // Reads from the master until `count` bytes arrived or timeoutMs passed without progress.
    std::vector<std::uint8_t> read(std::size_t count, int timeoutMs = 5000);
    // Reads what arrives within timeoutMs (for "nothing more comes" checks).
    std::vector<std::uint8_t> readFor(int timeoutMs);
    // Closes the master: the device side sees a hang-up.
    void closeMaster();
    // Closes the test's own slave descriptor (the driver's stays open).
    void closeSlave();

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

// A temporary ports folder installed as the process-wide port map; restores the old roots and
// removes the folder on destruction. No hardware ports are visible while it is installed.
class VirtualPorts {
public:
    VirtualPorts();
    ~VirtualPorts();
    VirtualPorts(const VirtualPorts&) = delete;
    VirtualPorts& operator=(const VirtualPorts&) = delete;

    // COM<number> -> target (usually a PtyPair's slave path).
    void add(int number, const std::string& target);
    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path root_;
    std::filesystem::path dir_;
    KestrinComm32::platform::PortMapRoots saved_;
};

// Wine's serial layer on Linux, where the Windows build's tests run: it sets only the rates
// termios has constants for (others are refused by the Win32 layer, which checks what the
// device holds), and it checks parity on input whenever parity is on. Both false elsewhere.
bool wineRefusesRate(std::uint32_t rate);
bool wineChecksEveryParity();

// Polls `condition` every millisecond until it holds or timeoutMs passes; returns its value.
template <class Fn>
bool eventually(Fn condition, int timeoutMs = 5000);

// CPU time (user + system) of one thread of this process, in milliseconds; -1 when unknown.
double threadCpuMs(int tid);

}  // namespace commtest

#ifdef _WIN32
#include <cstdlib>
// The environment calls the tests use, on the C runtime's _putenv_s.
inline int setenv(const char* name, const char* value, int) {
    return _putenv_s(name, value);
}
inline int unsetenv(const char* name) {
    return _putenv_s(name, "");
}
#endif

#include <chrono>
#include <thread>

template <class Fn>
bool commtest::eventually(Fn condition, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
