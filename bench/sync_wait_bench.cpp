// CPU use of the whole process while the identification waits out its 3 s limit: the real
// window, the real device on a pseudo-terminal whose peer stays silent, the real clock.
// Prints sync_wait_cpu_percent (of one core) and the wait's wall time.
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "app/identification.h"
#include "app/main_window.h"
#include "app/prompts.h"
#include "app/real_clock.h"
#include "app/shell_features.h"
#include "bench_measure.h"
#include "bench_window.h"
#include "comm/platform/port_map.h"
#include "link/receiver_frame.h"

namespace {

// Drains what the tool writes; answers nothing, so every wait runs to its limit.
void drain(int master, const std::atomic<bool>& stop) {
    char buf[256];
    while (!stop) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
            if (::read(master, buf, sizeof buf) <= 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } else if (p.revents) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    QTemporaryDir dir;
    const std::filesystem::path root = dir.path().toStdString();
    std::filesystem::create_directories(root / "ports");
    int master = -1, slave = -1;
    char name[256] = {};
    if (!dir.isValid() || ::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::fprintf(stderr, "sync_wait_bench: no pseudo-terminal\n");
        return 1;
    }
    ::close(slave);
    std::filesystem::create_symlink(name, root / "ports" / "COM7");
    KestrinComm32::platform::PortMap::setDefaultRoots(
        {(root / "ports").string(), (root / "missing").string(), "/dev"});
    std::atomic<bool> stop{false};
    std::thread peer(drain, master, std::cref(stop));

    BenchPrompter prompter;
    RealClock clock;
    int result = 0;
    {
        TForm1 form(prompter, clock);
        dunel::app::installShellFeatures(form);
        form.widgets().openButton->click();  // opens, then both identification waits time out
        if (form.widgets().openButton->text() != QStringLiteral("关闭串口")) {
            std::fprintf(stderr, "sync_wait_bench: the port did not open\n");
            result = 1;
        } else {
            auto* ident = form.feature<dunel::app::IdentificationFeature>();
            QElapsedTimer wall;
            const double cpu0 = cpuSeconds();
            wall.start();
            ident->readInstrumentInfo();
            const double wallMs = double(wall.elapsed());
            const double cpu = cpuSeconds() - cpu0;
            std::printf("sync_wait_wall_ms=%.0f\n", wallMs);
            std::printf("sync_wait_cpu_percent=%.2f\n", 100.0 * cpu * 1000.0 / wallMs);
        }
    }
    stop = true;
    peer.join();
    ::close(master);
    KestrinComm32::platform::PortMap::setDefaultRoots({});
    return result;
}
