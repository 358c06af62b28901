// Firmware upgrades from the real window to dunel-sim's loader: whole transfers of both block
// formats (the saved image, the frames on the wire, the progress), a hardware mismatch, the
// loader's error replies and a wrong address, and a port lost in the middle of a transfer. After
// each end the other functions work again.
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <sstream>

#include "app/connection.h"
#include "app/firmware_transfer.h"
#include "app/main_window.h"
#include "app/receive_handler.h"
#include "app/shell_features.h"
#include "firmware_harness.h"
#include "link/receiver_frame.h"
#include "shell_harness.h"
#include "sim_window.h"

using namespace shell_test;
using namespace firmware_test;
using dunel::app::ConnectionFeature;
using dunel::app::FirmwareTransferFeature;
using dunel::link::PacketRoute;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr const char* kErrorStatus = "升级过程中发生错误，请关闭接收机后重新升级！";

// The bytes the simulator received ("rx" lines of its log), in order.
Bytes receivedBySim(const QString& logPath) {
    std::ifstream in(logPath.toStdString());
    Bytes out;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string when, dir, count;
        if (!(s >> when >> dir >> count) || dir != "rx") continue;
        std::string hex;
        while (s >> hex) out.push_back(static_cast<std::uint8_t>(std::stoul(hex, nullptr, 16)));
    }
    return out;
}

bool allButtonsEnabled(const TForm1& form) {
    for (QPushButton* b : form.allButtons()) {
        if (!b->isEnabled()) return false;
    }
    return true;
}

}  // namespace

class FirmwareE2eTest : public QObject {
    Q_OBJECT
private slots:
    void wholeTransfer_data();
    void wholeTransfer();
    void hardwareMismatch();
    void loaderFailure_data();
    void loaderFailure();
    void portLostDuringTransfer();

private:
    struct Bench : SimWindow {
        std::unique_ptr<QTemporaryDir> dir = firmwareFolder();
        QList<int> staticReplies;  // sizes of the 'F' 'J' replies handed to their feature

        // The simulator writes into dir until it stops.
        ~Bench() {
            form.reset();
            stopSim();
        }
        QString path(const QString& name) const { return dir->filePath(name); }

        // The simulator on COM7 (logging to sim.log), the window with its features, the port
        // open and the receiver identified.
        bool start(const QStringList& args) {
            if (!SimWindow::start(QStringList{"--log", path("sim.log"), "--loader-after-ms", "0"} +
                                  args))
                return false;
            // The handshake every 50 ms instead of 500: the loader is on at once.
            w().handshakeTimer->setInterval(50);
            // 'F' 'J' replies recorded in place of their feature: they show when packets are
            // dispatched again.
            auto* handler = form->feature<dunel::app::ReceiveHandler>();
            handler->removeBranch(PacketRoute::StaticInterval);
            handler->setBranch(PacketRoute::StaticInterval, [this](auto packet, const auto&) {
                staticReplies << int(packet.size());
            });
            return openPort();
        }
        ConnectionFeature& connection() { return *form->feature<ConnectionFeature>(); }
        FirmwareTransferFeature& transfer() { return *form->feature<FirmwareTransferFeature>(); }

        // Writes the file, chooses it and the device, and presses "开始升级".
        void upgrade(const QString& name, const Bytes& content, int device) {
            QVERIFY(writeFile(path(name), content));
            prompter.answerOpenFile(path(name));
            w().chooseFileButton->click();
            w().upgradeDeviceCombo->setCurrentIndex(device == 2 ? 1 : 0);
            w().startUpgradeButton->click();
        }
        // The end of an upgrade: it no longer runs and the window is usable again, the file
        // closed.
        void checkEnded(const QString& file) {
            QTRY_VERIFY_WITH_TIMEOUT(!transfer().running(), 20000);
            QVERIFY(!form->upgradeInProgress);
            QVERIFY(!w().handshakeTimer->isActive());
            QVERIFY(allButtonsEnabled(*form));
            QVERIFY(w().upgradeDeviceCombo->isEnabled());
            QCOMPARE(openDescriptors(file), 0);
        }
        // Packets reach their features again: an 'F' 'J' request is answered and dispatched.
        void checkOtherFunctionsWork() {
            const int before = staticReplies.size();
            connection().write(dunel::link::buildReceiverFrame('F', 'J'));
            QTRY_COMPARE_WITH_TIMEOUT(staticReplies.size(), before + 1, 5000);
            QVERIFY(w().monitorMemo->toPlainText().isEmpty());
            w().upgradeDeviceCombo->setCurrentIndex(1);
            QCOMPARE(w().upgradeDeviceCombo->currentIndex(), 1);
            w().upgradeDeviceCombo->setCurrentIndex(0);
        }
    };
};

void FirmwareE2eTest::wholeTransfer_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("device");
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<quint32>>("addresses");
    QTest::addColumn<QList<int>>("lengths");
    QTest::addColumn<QList<int>>("progress");
    QTest::newRow("type 98 host, 1000 bytes")
        << 98 << "main.098.kxb" << 1 << 1000
        << QList<quint32>{0x40008000, 0x40008100, 0x40008200, 0x40008300}
        << QList<int>{256, 256, 256, 232} << QList<int>{256, 512, 768, 1000, 0};
    QList<quint32> moduleAddresses;
    QList<int> moduleLengths, moduleProgress;
    for (int i = 0; i < 8; ++i) {
        moduleAddresses << quint32(i * 0x80);
        moduleLengths << (i < 7 ? 128 : 108);
        moduleProgress << (i < 7 ? (i + 1) * 128 : 1001);
    }
    moduleProgress << 0;
    QTest::newRow("type 88 module, 1001 bytes")
        << 88 << "XW2.088.kxb" << 2 << 1001 << moduleAddresses << moduleLengths << moduleProgress;
}

void FirmwareE2eTest::wholeTransfer() {
    QFETCH(int, type);
    QFETCH(QString, name);
    QFETCH(int, device);
    QFETCH(int, size);
    QFETCH(QList<quint32>, addresses);
    QFETCH(QList<int>, lengths);
    QFETCH(QList<int>, progress);
    Bench bench;
    QVERIFY(bench.start({"--hw", QString::number(type), "--save-image", bench.path("image")}));
    QProgressBar* bar = bench.w().progressBar;
    QList<int> values;
    QStringList texts;
    QObject::connect(bar, &QProgressBar::valueChanged, bar, [&](int v) {
        values << v;
        texts << bar->text();
    });

    const Bytes file = firmwareImage(std::size_t(size));
    bench.upgrade(name, file, device);
    QCOMPARE(bench.form->status(), QString("请打开接收机电源！"));
    QVERIFY(!bench.w().startUpgradeButton->isEnabled());
    QVERIFY(!bench.w().upgradeDeviceCombo->isEnabled());
    QCOMPARE(bar->maximum(), size);
    bench.checkEnded(bench.path(name));

    QCOMPARE(bench.prompter.messages(), QStringList{"升级成功！重启接收机后新固件生效。"});
    QCOMPARE(bench.form->status(), QString("升级成功，重启接收机后新固件生效。"));
    QCOMPARE(values, progress);
    QVERIFY(bar->isTextVisible());
    QCOMPARE(texts[texts.size() - 2], QString("100%"));

    // The image the loader saved is the file, raised to a multiple of 4 with 0xFF.
    Bytes expectedImage = file;
    expectedImage.resize((file.size() + 3) / 4 * 4, 0xFF);
    QCOMPARE(readFile(bench.path("image")), expectedImage);

    // The frames on the wire.
    const auto blocks = sentBlocks(receivedBySim(bench.path("sim.log")), type);
    QCOMPARE(int(blocks.size()), addresses.size());
    for (int i = 0; i < addresses.size(); ++i) {
        QCOMPARE(blocks[i].address, addresses[i]);
        QCOMPARE(int(blocks[i].length), lengths[i]);
    }
    if (type == 98) {
        for (const auto& b : blocks) QCOMPARE(int(b.frame.size()), 267);
        QCOMPARE(blocks[0].frame[4], 0x01);
        QCOMPARE(blocks[0].frame[5], 0x00);
        // The last data area: 232 file bytes, then 0xFF up to 256; the XOR covers it all.
        const Bytes& last = blocks.back().frame;
        std::uint8_t sum = 0;
        for (int i = 10; i < 266; ++i) {
            sum ^= last[i];
            if (i >= 10 + 232) QCOMPARE(last[i], 0xFF);
        }
        QCOMPARE(last[266], sum);
    } else {
        QCOMPARE(Bytes(blocks[0].frame.begin(), blocks[0].frame.begin() + 9),
                 (Bytes{0x24, 0x24, 0x56, 0x58, 0x80, 0x00, 0x00, 0x00, 0x00}));
        QCOMPARE(int(blocks.back().frame.size()), 117);
        for (int i = 9 + 105; i < 117; ++i) QCOMPARE(blocks.back().frame[i], 0xFF);
    }
    bench.checkOtherFunctionsWork();
}

void FirmwareE2eTest::hardwareMismatch() {
    Bench bench;
    QVERIFY(bench.start({"--hw", "88"}));
    bench.upgrade("main.098.kxb", firmwareImage(600), 1);
    bench.checkEnded(bench.path("main.098.kxb"));
    QCOMPARE(bench.prompter.messages(), QStringList{"接收机硬件版本不匹配，无法升级！"});
    QCOMPARE(bench.form->status(), QString("请打开接收机电源！"));  // unchanged
    QVERIFY(sentBlocks(receivedBySim(bench.path("sim.log")), 98).empty());
    bench.checkOtherFunctionsWork();
}

void FirmwareE2eTest::loaderFailure_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    QTest::newRow("transfer error") << "1"
                                    << "发生错误1!\r\n数据传输出错!";
    QTest::newRow("write error") << "2"
                                 << "发生错误2!\r\n写数据出错!";
    QTest::newRow("other error") << "3"
                                 << "发生其它错误!";
    QTest::newRow("wrong address") << "addr"
                                   << "下载地址错误！";
}

void FirmwareE2eTest::loaderFailure() {
    QFETCH(QString, fault);
    QFETCH(QString, message);
    Bench bench;
    QVERIFY(bench.start({"--hw", "98", "--loader-error", fault, "--loader-error-block", "2"}));
    bench.upgrade("main.098.kxb", firmwareImage(1000), 1);
    bench.checkEnded(bench.path("main.098.kxb"));
    QCOMPARE(bench.prompter.messages(), QStringList{message});
    QCOMPARE(bench.form->status(), QString(kErrorStatus));
    // The second block failed: no further block went out.
    QCOMPARE(sentBlocks(receivedBySim(bench.path("sim.log")), 98).size(), std::size_t(2));
    bench.checkOtherFunctionsWork();
}

void FirmwareE2eTest::portLostDuringTransfer() {
    Bench bench;
    QVERIFY(bench.start({"--hw", "98", "--pace", "115200"}));
    bench.upgrade("main.098.kxb", firmwareImage(64 * 1024), 1);
    QTRY_VERIFY_WITH_TIMEOUT(bench.w().progressBar->value() >= 1024, 20000);
    QCOMPARE(bench.form->status(), QString("升级中，不要关闭接收机和本软件，请稍候！"));
    bench.sim.kill();
    bench.sim.waitForFinished(5000);
    QTRY_COMPARE_WITH_TIMEOUT(bench.w().openButton->text(), QString("打开串口"), 10000);
    bench.checkEnded(bench.path("main.098.kxb"));
    QCOMPARE(bench.prompter.messages(),
             QStringList{"串口已断开！\r\n串口设备已被移除或不再响应，请检查连接后重新打开串口。"});
    QVERIFY(bench.w().progressBar->value() < 64 * 1024);
}

QTEST_MAIN(FirmwareE2eTest)
#include "firmware_e2e_test.moc"
