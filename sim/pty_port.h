// The pseudo-terminal and its registration as virtual port COM<n>: a symlink named COM<n> in
// the ports folder that points to the pty's slave device.
#pragma once

#include <optional>
#include <string>

namespace dunel::sim {

// $XDG_RUNTIME_DIR/dunel-desk/ports, or /tmp/dunel-desk-<uid>/ports without XDG_RUNTIME_DIR.
std::string defaultPortsDir();

// A pty in raw mode. Only the master stays open; the slave is opened by the tool via its path.
class PtyPort {
public:
    PtyPort() = default;
    ~PtyPort();
    PtyPort(const PtyPort&) = delete;
    PtyPort& operator=(const PtyPort&) = delete;

    // Opens the pair (master non-blocking); false with a message on failure.
    bool open(std::string& error);

    int master() const { return master_; }
    const std::string& slavePath() const { return slavePath_; }

private:
    int master_ = -1;
    std::string slavePath_;
};

// The COM<n> link. The destructor removes it when it still points to our pty.
class PortRegistration {
public:
    PortRegistration() = default;
    ~PortRegistration();
    PortRegistration(const PortRegistration&) = delete;
    PortRegistration& operator=(const PortRegistration&) = delete;

    // Creates the folder and the link. `name` "COM<n>" takes that name (a dangling link of
    // that name is replaced; a live one is an error); empty takes the first free from COM9 up.
    bool create(const std::string& dir, const std::string& name, const std::string& target,
                std::string& error);
    void remove();

    const std::string& name() const { return name_; }
    const std::string& linkPath() const { return linkPath_; }

private:
    std::string name_;
    std::string linkPath_;
    std::string target_;
};

}  // namespace dunel::sim
