// A raw pseudo-terminal pair for the benches: the slave is registered as COM<portNo> in a
// temporary ports folder installed as the process's port map, so the library opens it like
// any port, and the bench plays the far end on the non-blocking master. The slave stays open
// here too, so the master never sees a hang-up between the driver's opens. The folder goes
// with the object.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "comm/platform/port_map.h"

class BenchPty {
public:
    // `folderPrefix` names the temporary folder (/tmp/<prefix>-XXXXXX).
    BenchPty(int portNo, const std::string& folderPrefix) {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) < 0)
            throw std::runtime_error("openpty failed");
        slavePath_ = name;
        makeRaw(slave_);
        makeRaw(master_);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);

        std::string dir = "/tmp/" + folderPrefix + "-XXXXXX";
        if (!::mkdtemp(dir.data())) throw std::runtime_error("mkdtemp failed");
        root_ = dir;
        std::filesystem::create_directory(root_ / "ports");
        std::filesystem::create_symlink(slavePath_,
                                        root_ / "ports" / ("COM" + std::to_string(portNo)));
        KestrinComm32::platform::PortMapRoots roots;
        roots.portsDir = (root_ / "ports").string();
        roots.sysClassTty = (root_ / "no-sysfs").string();
        roots.dev = (root_ / "no-dev").string();
        KestrinComm32::platform::PortMap::setDefaultRoots(roots);
    }
    ~BenchPty() {
        ::close(master_);
        ::close(slave_);
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    BenchPty(const BenchPty&) = delete;
    BenchPty& operator=(const BenchPty&) = delete;

    int master() const { return master_; }
    const std::string& slavePath() const { return slavePath_; }

private:
    static void makeRaw(int fd) {
        termios t{};
        ::tcgetattr(fd, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(fd, TCSANOW, &t);
    }

    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
    std::filesystem::path root_;
};
