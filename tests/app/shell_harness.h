// Test fixtures for the connection, identification and receive tests: a fake port map with
// pseudo-terminal ports, a scripted receiver on the master side of a pty, and a manual clock
// that lets the device's threads run while a synchronous wait idles.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <QByteArray>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "app/shell_features.h"
#include "comm/platform/port_map.h"
#include "link/identification.h"
#include "link/receiver_frame.h"
#include "support/manual_clock.h"
#include "support/scripted_prompter.h"

namespace shell_test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(std::string_view s) {
    return Bytes(s.begin(), s.end());
}
inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
inline QByteArray qbytes(const Bytes& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}
inline Bytes toBytes(const QByteArray& a) {
    return Bytes(a.begin(), a.end());
}
// A text field of a record: the text, cut to the field's size or zero-filled up to it.
inline QByteArray field(const QByteArray& text, int size) {
    return text.left(size) + QByteArray(std::max(0, size - int(text.size())), '\0');
}

// A ports folder and an empty sysfs in a temporary directory, installed as the process's
// port map. Restores the default roots when it goes.
class FakePortMap {
public:
    FakePortMap() {
        root_ = dir_.path().toStdString();
        std::filesystem::create_directories(root_ / "ports");
        std::filesystem::create_directories(root_ / "sys");
        std::ofstream(root_ / "target").put('x');
        KestrinComm32::platform::PortMap::setDefaultRoots(
            {(root_ / "ports").string(), (root_ / "sys").string(), "/dev"});
    }
    ~FakePortMap() { KestrinComm32::platform::PortMap::setDefaultRoots({}); }

    std::string portsDir() const { return (root_ / "ports").string(); }

    // COM<n> pointing at a plain file: listed, but not a serial device.
    void addName(const std::string& name) {
        std::filesystem::create_symlink(root_ / "target", root_ / "ports" / name);
    }
    void addPort(const std::string& name, const std::string& device) {
        std::filesystem::create_symlink(device, root_ / "ports" / name);
    }
    // A USB serial adapter in the fake sysfs: <sys>/<tty>/device -> devices/usb1/1-1/1-1:1.0/<tty>,
    // its maker and product in devices/usb1/1-1, as the kernel lays them out.
    void addUsbAdapter(const std::string& tty, const std::string& manufacturer,
                       const std::string& product) {
        const std::filesystem::path usb = root_ / "devices" / "usb1" / "1-1";
        const std::filesystem::path node = usb / "1-1:1.0" / tty;
        std::filesystem::create_directories(node);
        std::ofstream(usb / "manufacturer") << manufacturer << "\n";
        std::ofstream(usb / "product") << product << "\n";
        std::filesystem::create_directories(root_ / "sys" / tty);
        std::filesystem::create_directory_symlink(node, root_ / "sys" / tty / "device");
    }
    void removeName(const std::string& name) { std::filesystem::remove(root_ / "ports" / name); }
    // Nothing can be read: the ports "folder" is a file and sysfs is missing.
    void makeUnreadable() {
        KestrinComm32::platform::PortMap::setDefaultRoots(
            {(root_ / "target").string(), (root_ / "missing").string(), "/dev"});
    }

private:
    QTemporaryDir dir_;
    std::filesystem::path root_;
};

// The receiver's end of a pseudo-terminal. A reader thread collects everything the tool
// writes; rules answer a request when its bytes appear in the stream.
class PtyPeer {
public:
    PtyPeer() {
        int slave = -1;
        char name[256] = {};
        if (::openpty(&master_, &slave, name, nullptr, nullptr) == 0) {
            slaveName_ = name;
            ::close(slave);  // the tool opens it by name
            thread_ = std::thread([this] { run(); });
        }
    }
    ~PtyPeer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        hangUp();
    }

    bool ok() const { return !slaveName_.empty(); }
    const std::string& slaveName() const { return slaveName_; }

    // Each time `trigger` appears in the received stream (after the previous match of this
    // rule), `reply` is written back.
    void answer(Bytes trigger, Bytes reply) {
        std::lock_guard lock(mutex_);
        rules_.push_back({std::move(trigger), std::move(reply), 0});
    }
    void send(const Bytes& bytes) {
        std::lock_guard lock(writeMutex_);
        std::size_t done = 0;
        while (done < bytes.size() && master_ >= 0) {
            const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
    }
    Bytes received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }
    void clearReceived() {
        std::lock_guard lock(mutex_);
        received_.clear();
        for (auto& r : rules_) r.from = 0;
    }
    // Closes the master: the tool's end sees the line hang up, as when a cable is pulled.
    void hangUp() {
        stop_ = true;
        if (thread_.joinable() && std::this_thread::get_id() != thread_.get_id()) thread_.join();
        std::lock_guard lock(writeMutex_);
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

private:
    struct Rule {
        Bytes trigger;
        Bytes reply;
        std::size_t from;
    };

    void run() {
        std::uint8_t buf[512];
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) continue;
            if (!(p.revents & POLLIN)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));  // slave not open yet
                continue;
            }
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            std::vector<Bytes> replies;
            {
                std::lock_guard lock(mutex_);
                received_.insert(received_.end(), buf, buf + n);
                for (auto& r : rules_) {
                    auto it = std::search(received_.begin() + r.from, received_.end(),
                                          r.trigger.begin(), r.trigger.end());
                    if (it == received_.end()) continue;
                    r.from = static_cast<std::size_t>(it - received_.begin()) + r.trigger.size();
                    replies.push_back(r.reply);
                }
            }
            for (const Bytes& reply : replies) send(reply);
        }
    }

    int master_ = -1;
    std::string slaveName_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::mutex writeMutex_;
    Bytes received_;
    std::vector<Rule> rules_;
};

// The idle steps of a synchronous wait also let a real millisecond pass, so that the device's
// threads deliver what the peer sent while the manual time moves on.
inline void letDataFlow(ManualClock& clock) {
    clock.onIdle([] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
}

// The 'S' 'I' payload of a receiver: the host firmware version at offset 7 and the model code at
// offset 8, everything else zero.
inline Bytes instrumentPayload(std::uint8_t hostFirmware = 13,
                               std::uint8_t modelCode = dunel::link::kModelCodeDunel) {
    Bytes si(30, 0);
    si[7] = hostFirmware;
    si[8] = modelCode;
    return si;
}

// Scripts the identity replies, so that both identification reads finish at once: 'S' 'I' with
// `instrument` as its payload and 'S' 'H' with 16 zero bytes.
inline void answerIdentity(PtyPeer& peer, const Bytes& instrument = instrumentPayload()) {
    peer.answer(dunel::link::buildReceiverFrame('S', 'I'),
                dunel::link::buildReceiverFrame('S', 'I', instrument));
    peer.answer(dunel::link::buildReceiverFrame('S', 'H'),
                dunel::link::buildReceiverFrame('S', 'H', Bytes(16, 0)));
}

// The identification labels in the order the tests compare them: model, host firmware,
// machine number, module type, module firmware, module hardware, GPRS module.
inline QStringList identificationLabels(const TForm1::Widgets& w) {
    return {w.modelLabel->text(),      w.hostFirmwareLabel->text(),   w.machineNumberLabel->text(),
            w.moduleTypeLabel->text(), w.moduleFirmwareLabel->text(), w.moduleHardwareLabel->text(),
            w.gprsModuleLabel->text()};
}

// The main window on a fake port map, with a scripted receiver registered as COM7 (or no
// port at all). create() builds the window, so a test can script the peer first.
struct PeerWindow {
    FakePortMap map;
    PtyPeer peer;
    ManualClock clock;
    ScriptedPrompter prompter;
    std::unique_ptr<TForm1> form;

    explicit PeerWindow(bool withPeerPort = true) {
        letDataFlow(clock);
        if (withPeerPort) map.addPort("COM7", peer.slaveName());
    }
    void create() {
        form = std::make_unique<TForm1>(prompter, clock);
        dunel::app::installShellFeatures(*form);
    }
    const TForm1::Widgets& w() const { return form->widgets(); }
    // Clicks "打开串口" and starts the peer's, the prompter's and the clock's records afresh;
    // false when the port did not open or the opening showed a prompt.
    bool openPort() {
        const auto promptsBefore = prompter.prompts().size();
        w().openButton->click();
        if (w().openButton->text() != QStringLiteral("关闭串口") ||
            prompter.prompts().size() != promptsBefore)
            return false;
        prompter.clearRecord();
        peer.clearReceived();
        clock.clearRecord();
        return true;
    }
    QStringList labels() const { return identificationLabels(w()); }
    template <class Feature>
    Feature& feature() {
        return *form->feature<Feature>();
    }
};

}  // namespace shell_test
