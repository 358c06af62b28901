// Speed of a firmware upgrade: a 256 KiB type-98 host image through the real window (offscreen),
// the real device and the real clock, to dunel-sim's loader paced at 115200 baud (10 bits a
// byte both ways) and switched on at once.
//
// Prints:
//   upgrade_seconds        from the click on "开始升级" to the end of the upgrade, the first
//                          500 ms handshake tick included
//   wire_seconds           every byte of the upgrade both ways at 10 bits a byte: handshakes and
//                          their replies, block frames and their replies
//   blocks                 block frames sent
//   overhead_per_block_ms  (upgrade - wire) * 1000 / blocks
//   upgrade_to_wire_ratio  upgrade / wire
//   image_matches          1 when the loader's saved image is the file
//   tool_cpu_percent       CPU time of this process (all threads) during the upgrade, in per cent
//                          of one core
// Targets: overhead_per_block_ms <= 5, upgrade_to_wire_ratio <= 1.25.
//
// The simulator is build/<preset>/sim/dunel-sim next to this program's folder, or $DUNEL_SIM.
#include <sys/resource.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/firmware_transfer.h"
#include "app/main_window.h"
#include "app/prompts.h"
#include "app/real_clock.h"
#include "app/shell_features.h"
#include "bench_measure.h"
#include "bench_window.h"
#include "comm/platform/port_map.h"

namespace {

constexpr int kBaud = 115200;
constexpr std::size_t kImageSize = 256 * 1024;
constexpr double kBitsPerByte = 10.0;
constexpr std::size_t kHandshakeBytes = 10;
constexpr std::size_t kHandshakeReplyBytes = 9;
constexpr std::size_t kBlockFrameBytes = 267;
constexpr std::size_t kBlockReplyBytes = 13;

int fail(const char* what) {
    std::fprintf(stderr, "firmware_bench: %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    // A path holding "XW" is module firmware to the upgrade: draw the folder again when its
    // random name happens to hold those letters.
    QTemporaryDir dir;
    for (int draw = 1; draw < 100 && dir.path().contains(QStringLiteral("XW")); ++draw)
        dir = QTemporaryDir();
    if (!dir.isValid()) return fail("no temporary folder");
    const std::filesystem::path root = dir.path().toStdString();
    std::filesystem::create_directories(root / "ports");
    KestrinComm32::platform::PortMap::setDefaultRoots(
        {(root / "ports").string(), (root / "missing").string(), "/dev"});

    const QString imagePath = dir.filePath("image");
    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(simPath(),
              {"--port", "COM7", "--ports-dir", QString::fromStdString((root / "ports").string()),
               "--hw", "98", "--pace", QString::number(kBaud), "--loader-after-ms", "0",
               "--save-image", imagePath});
    if (!sim.waitForStarted(10000)) return fail("dunel-sim did not start (set DUNEL_SIM)");
    QElapsedTimer wait;
    wait.start();
    while (!QFileInfo::exists(dir.filePath("ports/COM7")) && wait.elapsed() < 10000)
        QThread::msleep(20);

    // The firmware file.
    std::vector<char> image(kImageSize);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = char((i * 7 + i / 256) % 255);
    const QString firmwarePath = dir.filePath("bench.098.kxb");
    std::ofstream(firmwarePath.toStdString(), std::ios::binary)
        .write(image.data(), long(image.size()));

    BenchPrompter prompter;
    RealClock clock;
    int result = 0;
    {
        TForm1 form(prompter, clock);
        dunel::app::installShellFeatures(form);
        const auto& w = form.widgets();
        if (w.portCombo->findText("COM7") < 0) return fail("COM7 is not listed");
        w.portCombo->setCurrentIndex(w.portCombo->findText("COM7"));
        w.openButton->click();
        if (w.openButton->text() != QStringLiteral("关闭串口") || !prompter.messages.isEmpty())
            return fail("the port did not open, or the receiver did not answer");

        auto* transfer = form.feature<dunel::app::FirmwareTransferFeature>();
        int handshakes = 0;
        QObject::connect(w.handshakeTimer, &QTimer::timeout, [&] { ++handshakes; });

        w.firmwarePathEdit->setText(firmwarePath);
        QElapsedTimer upgrade;
        const double cpu0 = cpuSeconds();
        upgrade.start();
        w.startUpgradeButton->click();
        // The event loop runs until the upgrade has ended (a check every 50 ms, 10 min at most).
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, [&] {
            if (!transfer->running() || upgrade.elapsed() > 600000) loop.quit();
        });
        check.start(50);
        loop.exec();
        const double upgradeSeconds = double(upgrade.nsecsElapsed()) / 1e9;
        const double cpu = cpuSeconds() - cpu0;

        if (prompter.messages !=
            QStringList{dunel::app::FirmwareTransferFeature::kSuccessMessage}) {
            std::fprintf(stderr, "firmware_bench: the upgrade did not succeed: %s\n",
                         qPrintable(prompter.messages.join(" | ")));
            result = 1;
        }
        const std::size_t blocks = (kImageSize + 255) / 256;
        const std::size_t wireBytes = std::size_t(handshakes) * kHandshakeBytes +
                                      kHandshakeReplyBytes +
                                      blocks * (kBlockFrameBytes + kBlockReplyBytes);
        const double wireSeconds = double(wireBytes) * kBitsPerByte / kBaud;

        std::ifstream saved(imagePath.toStdString(), std::ios::binary);
        const std::vector<char> savedImage((std::istreambuf_iterator<char>(saved)),
                                           std::istreambuf_iterator<char>());

        std::printf("upgrade_seconds=%.3f\n", upgradeSeconds);
        std::printf("wire_seconds=%.3f\n", wireSeconds);
        std::printf("blocks=%zu\n", blocks);
        std::printf("handshakes=%d\n", handshakes);
        std::printf("overhead_per_block_ms=%.3f\n",
                    (upgradeSeconds - wireSeconds) * 1000.0 / double(blocks));
        std::printf("upgrade_to_wire_ratio=%.3f\n", upgradeSeconds / wireSeconds);
        std::printf("image_matches=%d\n", savedImage == image ? 1 : 0);
        std::printf("tool_cpu_percent=%.1f\n", 100.0 * cpu / upgradeSeconds);
    }
    sim.terminate();
    if (!sim.waitForFinished(5000)) sim.kill();
    KestrinComm32::platform::PortMap::setDefaultRoots({});
    return result;
}
