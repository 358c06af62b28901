// The firmware transfer against a scripted loader on a pseudo-terminal: replies the loader
// should not send (a void handshake, a handshake while blocks flow, other frames and text in
// between), a hardware type without a block format, a file that fails to read, the port lost
// while waiting, and closing the window during an upgrade.
#include "app/firmware_transfer.h"

#include <QBuffer>
#include <QComboBox>
#include <QIODevice>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <chrono>
#include <map>
#include <thread>

#include "app/connection.h"
#include "app/receive_handler.h"
#include "firmware_harness.h"
#include "link/firmware_loader.h"
#include "link/receiver_frame.h"
#include "shell_harness.h"

using namespace shell_test;
using dunel::app::ConnectionFeature;
using dunel::app::FirmwareTransferFeature;
using dunel::link::PacketRoute;
using firmware_test::loaderReply;

namespace {

const Bytes kHostHandshake{0x24, 0x24, 0x56, 0x53, 0x01, 0x00, 0x01, 0x05, 0x0D, 0x0A};
const Bytes kFjReply = dunel::link::buildReceiverFrame('F', 'J', Bytes{0x07, 0x0F});
const Bytes kGga = bytesOf("$GPGGA,120000.00,3000.0000,N,12000.0000,E,1,08,1.0,10.0,M,,*5A\r\n");

// The header (first 10 bytes) of the type-98 block frame at this address.
Bytes block98Header(std::uint32_t address, std::size_t n) {
    return {0x24,
            0x24,
            'V',
            'X',
            std::uint8_t(n >> 8),
            std::uint8_t(n),
            std::uint8_t(address >> 24),
            std::uint8_t(address >> 16),
            std::uint8_t(address >> 8),
            std::uint8_t(address)};
}

std::size_t count(const Bytes& haystack, const Bytes& needle) {
    std::size_t n = 0;
    for (auto it = haystack.begin();
         (it = std::search(it, haystack.end(), needle.begin(), needle.end())) != haystack.end();
         ++it)
        ++n;
    return n;
}

// A file whose reads fail after the given bytes.
class FailingFile : public QIODevice {
public:
    explicit FailingFile(Bytes good) : good_(std::move(good)) { open(QIODevice::ReadOnly); }

protected:
    qint64 readData(char* data, qint64 max) override {
        if (pos_ >= good_.size()) return -1;
        const auto n = std::min<qint64>(max, qint64(good_.size() - pos_));
        std::copy_n(good_.begin() + long(pos_), n, data);
        pos_ += std::size_t(n);
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }
    bool isSequential() const override { return true; }

private:
    Bytes good_;
    std::size_t pos_ = 0;
};

}  // namespace

class FirmwareTransferTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void voidHandshakeIsIgnored();
    void strayRepliesDuringTheTransfer();
    void hardwareTypeWithoutBlockFormat();
    void fileReadFailure();
    void lastReplyTailDropped();
    void replyTailDropIsBounded();
    void blockReplyBeforeTheHandshakeIsIgnored();
    void handshakeStopsOnceTheLoaderAnswers();
    void progressBackAtZeroAfterSuccess();
    void emptyFileCompletesAtTheHandshake();
    void portLostWhileWaitingForTheLoader();
    void closingTheWindowAsksFirst();

private:
    void openWindow() { QVERIFY(win_->openPort()); }
    // Starts an upgrade of the 1000-byte type-98 host file through the transfer directly.
    QPointer<QIODevice> startHost98(std::unique_ptr<QIODevice> file = nullptr,
                                    std::uint8_t type = 98);
    // Rules of a loader that acknowledges the four blocks of the 1000-byte host file; extra
    // bytes go out before the acknowledgement of a block (numbered from 1).
    // `ack` replaces a block's acknowledgement.
    void scriptHost98Loader(const std::map<int, Bytes>& extraBefore = {},
                            const std::map<int, Bytes>& ack = {});
    TForm1& form() { return *win_->form; }
    FirmwareTransferFeature& transfer() { return *form().feature<FirmwareTransferFeature>(); }
    void checkEnded();

    std::unique_ptr<PeerWindow> win_;
    QList<int> staticReplies_;
};

void FirmwareTransferTest::init() {
    win_ = std::make_unique<PeerWindow>();
    answerIdentity(win_->peer, instrumentPayload(0));
    win_->create();
    win_->w().handshakeTimer->setInterval(20);
    staticReplies_.clear();
    auto* handler = form().feature<dunel::app::ReceiveHandler>();
    handler->removeBranch(PacketRoute::StaticInterval);
    handler->setBranch(PacketRoute::StaticInterval,
                       [this](auto packet, const auto&) { staticReplies_ << int(packet.size()); });
    openWindow();
}

void FirmwareTransferTest::cleanup() {
    win_.reset();
}

QPointer<QIODevice> FirmwareTransferTest::startHost98(std::unique_ptr<QIODevice> file,
                                                      std::uint8_t type) {
    if (!file) {
        const Bytes image = firmware_test::firmwareImage(1000);
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(reinterpret_cast<const char*>(image.data()), qsizetype(image.size()));
        buffer->open(QIODevice::ReadOnly);
        file = std::move(buffer);
    }
    QPointer<QIODevice> watch(file.get());
    form().disableAllButtons();
    transfer().start(std::move(file), 1000, type, dunel::link::UpgradeTarget::Host);
    return watch;
}

void FirmwareTransferTest::scriptHost98Loader(const std::map<int, Bytes>& extraBefore,
                                              const std::map<int, Bytes>& ack) {
    win_->peer.answer(kHostHandshake, loaderReply('S', 1, 98));
    const std::size_t lengths[] = {256, 256, 256, 232};
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t address = 0x40008000u + 0x100u * std::uint32_t(i);
        const auto extra = extraBefore.find(i + 1);
        Bytes reply = extra != extraBefore.end() ? extra->second : Bytes{};
        const auto own = ack.find(i + 1);
        reply = reply + (own != ack.end() ? own->second : loaderReply('X', 1, 0, address));
        win_->peer.answer(block98Header(address, lengths[i]), reply);
    }
}

void FirmwareTransferTest::checkEnded() {
    QTRY_VERIFY_WITH_TIMEOUT(!transfer().running(), 10000);
    QVERIFY(!form().upgradeInProgress);
    QVERIFY(!win_->w().handshakeTimer->isActive());
    for (QPushButton* b : form().allButtons()) QVERIFY(b->isEnabled());
    QVERIFY(win_->w().upgradeDeviceCombo->isEnabled());
}

void FirmwareTransferTest::voidHandshakeIsIgnored() {
    win_->peer.answer(kHostHandshake, loaderReply('S', 2, 98));
    startHost98();
    QTRY_VERIFY_WITH_TIMEOUT(count(win_->peer.received(), kHostHandshake) >= 4, 5000);
    QVERIFY(transfer().running());
    QVERIFY(win_->w().handshakeTimer->isActive());
    QCOMPARE(form().status(), QString("请打开接收机电源！"));
    QCOMPARE(count(win_->peer.received(), Bytes{0x24, 0x24, 'V', 'X'}), std::size_t(0));
    QVERIFY(win_->prompter.messages().isEmpty());
}

// A handshake reply after the first block, an 'F' 'J' reply and a text line in between: none
// sends a block or reaches another feature or the monitor; each block goes out once.
void FirmwareTransferTest::strayRepliesDuringTheTransfer() {
    scriptHost98Loader({{1, loaderReply('S', 1, 98)}, {2, kFjReply + kGga}});
    QPointer<QIODevice> file = startHost98();
    checkEnded();
    QCOMPARE(win_->prompter.messages(), QStringList{"升级成功！重启接收机后新固件生效。"});
    const Bytes sent = win_->peer.received();
    for (std::uint32_t i = 0; i < 4; ++i)
        QCOMPARE(count(sent, block98Header(0x40008000 + 0x100 * i, i < 3 ? 256 : 232)),
                 std::size_t(1));
    QVERIFY(staticReplies_.isEmpty());
    QVERIFY(win_->w().monitorMemo->toPlainText().isEmpty());
    QVERIFY(file.isNull());

    // Afterwards the same reply reaches its feature again.
    win_->peer.send(kFjReply);
    QTRY_COMPARE_WITH_TIMEOUT(staticReplies_.size(), 1, 5000);
}

void FirmwareTransferTest::hardwareTypeWithoutBlockFormat() {
    win_->peer.answer(kHostHandshake, loaderReply('S', 1, 0));
    QPointer<QIODevice> file = startHost98(nullptr, 0);
    checkEnded();
    QCOMPARE(win_->prompter.messages(),
             QStringList{"升级文件的硬件类型没有对应的数据块格式，无法升级！"});
    QCOMPARE(form().status(), QString("升级过程中发生错误，请关闭接收机后重新升级！"));
    QCOMPARE(count(win_->peer.received(), Bytes{0x24, 0x24, 'V', 'X'}), std::size_t(0));
    QVERIFY(file.isNull());
}

void FirmwareTransferTest::fileReadFailure() {
    scriptHost98Loader();
    // The first block reads, the second read fails.
    QPointer<QIODevice> file =
        startHost98(std::make_unique<FailingFile>(firmware_test::firmwareImage(256)));
    checkEnded();
    QCOMPARE(win_->prompter.messages(), QStringList{"读取升级文件出错，升级中止！"});
    QCOMPARE(form().status(), QString("升级过程中发生错误，请关闭接收机后重新升级！"));
    QCOMPARE(count(win_->peer.received(), Bytes{0x24, 0x24, 'V', 'X'}), std::size_t(1));
    QVERIFY(file.isNull());
}

// The checksum and CR LF of the last acknowledgement come after the upgrade has ended (while
// its message is open): they are dropped, not taken as a packet of text once packets flow again.
void FirmwareTransferTest::lastReplyTailDropped() {
    const Bytes lastAck = loaderReply('X', 1, 0, 0x40008300);
    scriptHost98Loader({}, {{4, Bytes(lastAck.begin(), lastAck.begin() + 10)}});
    win_->prompter.onPrompt([&](const ScriptedPrompter::Prompt&) {
        win_->peer.send(Bytes(lastAck.begin() + 10, lastAck.end()));
    });
    startHost98();
    checkEnded();
    QCOMPARE(win_->prompter.messages(), QStringList{"升级成功！重启接收机后新固件生效。"});
    QTest::qWait(200);
    QCOMPARE(win_->w().monitorMemo->document()->blockCount(), 1);
    QVERIFY(win_->w().monitorMemo->toPlainText().isEmpty());
}

// A receiver that keeps sending without a CR LF after the last acknowledgement (here a byte
// every 10 ms): the rest of that reply is dropped for at most 1 s, then the window is back.
void FirmwareTransferTest::replyTailDropIsBounded() {
    const Bytes lastAck = loaderReply('X', 1, 0, 0x40008300);
    scriptHost98Loader({}, {{4, Bytes(lastAck.begin(), lastAck.begin() + 10)}});
    ManualClock& clock = win_->clock;
    std::int64_t boxAt = -1;
    int streamed = 0;
    win_->prompter.onPrompt([&](const ScriptedPrompter::Prompt&) {
        boxAt = clock.nowMs();
        clock.setIdleStepMs(10);
        clock.onIdle([&] {
            if (streamed >= 300) return;  // 3 s of manual time: ends an unbounded drop as well
            win_->peer.send(bytesOf("A"));
            ++streamed;
            // Each byte is in the device's input queue before the next read.
            const auto* in = win_->feature<ConnectionFeature>().device().InQueue();
            for (int i = 0; i < 100 && in->Count() == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    });
    startHost98();
    checkEnded();
    QCOMPARE(win_->prompter.messages(), QStringList{"升级成功！重启接收机后新固件生效。"});
    QVERIFY(boxAt >= 0);
    QVERIFY2(clock.nowMs() - boxAt <= 1000, qPrintable(QString::number(clock.nowMs() - boxAt)));
    QVERIFY(streamed >= 10);
    clock.setIdleStepMs(1);
    letDataFlow(clock);
}

// A block acknowledgement before the loader's handshake reply sends no block: the handshake
// goes on every tick until the loader answers it.
void FirmwareTransferTest::blockReplyBeforeTheHandshakeIsIgnored() {
    startHost98();
    QTRY_VERIFY_WITH_TIMEOUT(count(win_->peer.received(), kHostHandshake) >= 1, 5000);
    win_->peer.send(loaderReply('X', 1, 0, 0x40008000) + loaderReply('X', 1, 0, 0x3FFFFF00));
    const std::size_t handshakes = count(win_->peer.received(), kHostHandshake);
    QTRY_VERIFY_WITH_TIMEOUT(count(win_->peer.received(), kHostHandshake) >= handshakes + 3, 5000);
    QVERIFY(transfer().running());
    QVERIFY(win_->w().handshakeTimer->isActive());
    QCOMPARE(count(win_->peer.received(), Bytes{0x24, 0x24, 'V', 'X'}), std::size_t(0));
    QVERIFY(win_->prompter.messages().isEmpty());
    QCOMPARE(form().status(), QString("请打开接收机电源！"));

    // The handshake reply that follows starts the blocks as usual.
    scriptHost98Loader();
    checkEnded();
    QCOMPARE(win_->prompter.messages(), QStringList{"升级成功！重启接收机后新固件生效。"});
    QCOMPARE(count(win_->peer.received(), Bytes{0x24, 0x24, 'V', 'X'}), std::size_t(4));
}

// Once the loader has answered, no handshake goes out while the first block waits for its
// acknowledgement.
void FirmwareTransferTest::handshakeStopsOnceTheLoaderAnswers() {
    win_->peer.answer(kHostHandshake, loaderReply('S', 1, 98));
    startHost98();
    QTRY_COMPARE_WITH_TIMEOUT(count(win_->peer.received(), Bytes{0x24, 0x24, 'V', 'X'}),
                              std::size_t(1), 5000);
    QVERIFY(!win_->w().handshakeTimer->isActive());
    const std::size_t handshakes = count(win_->peer.received(), kHostHandshake);
    QTest::qWait(200);  // ten periods of the test's timer
    QCOMPARE(count(win_->peer.received(), kHostHandshake), handshakes);
    QVERIFY(transfer().running());
    QCOMPARE(form().status(), QString("升级中，不要关闭接收机和本软件，请稍候！"));
}

// The bar follows the bytes sent block by block and is back at 0 once the upgrade succeeded.
void FirmwareTransferTest::progressBackAtZeroAfterSuccess() {
    scriptHost98Loader();
    QProgressBar* bar = win_->w().progressBar;
    int atBox = -1;
    win_->prompter.onPrompt([&](const ScriptedPrompter::Prompt&) { atBox = bar->value(); });
    startHost98();
    QCOMPARE(bar->value(), 0);
    // The first block goes out from the event loop, after the first handshake tick.
    QList<int> atBlock;
    QObject::connect(bar, &QProgressBar::valueChanged, bar, [&](int v) { atBlock << v; });
    checkEnded();
    QCOMPARE(win_->prompter.messages(), QStringList{"升级成功！重启接收机后新固件生效。"});
    QCOMPARE(form().status(), QString("升级成功，重启接收机后新固件生效。"));
    QCOMPARE(atBlock, (QList<int>{256, 512, 768, 1000, 0}));
    QCOMPARE(atBox, 0);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(bar->maximum(), 1000);
}

// Nothing to send: the upgrade completes at the handshake, and the status says so (not that an
// upgrade is running).
void FirmwareTransferTest::emptyFileCompletesAtTheHandshake() {
    win_->peer.answer(kHostHandshake, loaderReply('S', 1, 98));
    auto empty = std::make_unique<QBuffer>();
    empty->open(QIODevice::ReadOnly);
    form().disableAllButtons();
    transfer().start(std::move(empty), 0, 98, dunel::link::UpgradeTarget::Host);
    checkEnded();
    QCOMPARE(win_->prompter.messages(), QStringList{"升级成功！重启接收机后新固件生效。"});
    QCOMPARE(form().status(), QString("升级成功，重启接收机后新固件生效。"));
    QCOMPARE(count(win_->peer.received(), Bytes{0x24, 0x24, 'V', 'X'}), std::size_t(0));
}

void FirmwareTransferTest::portLostWhileWaitingForTheLoader() {
    QPointer<QIODevice> file = startHost98();
    QTRY_VERIFY_WITH_TIMEOUT(count(win_->peer.received(), kHostHandshake) >= 1, 5000);
    win_->peer.hangUp();
    QTRY_COMPARE_WITH_TIMEOUT(win_->w().openButton->text(), QString("打开串口"), 10000);
    checkEnded();
    QCOMPARE(win_->prompter.messages(),
             QStringList{"串口已断开！\r\n串口设备已被移除或不再响应，请检查连接后重新打开串口。"});
    QVERIFY(file.isNull());
}

void FirmwareTransferTest::closingTheWindowAsksFirst() {
    startHost98();
    win_->prompter.answerConfirm(false);
    QVERIFY(!form().close());
    QCOMPARE(
        win_->prompter.confirmations(),
        QStringList{
            "正在升级固件，现在关闭会中断升级，接收机可能因此没有可用的固件。\r\n确定要关闭吗？"});
    QVERIFY(transfer().running());
    QCOMPARE(win_->w().openButton->text(), QString("关闭串口"));
    QVERIFY(win_->w().handshakeTimer->isActive());

    win_->prompter.answerConfirm(true);
    QVERIFY(form().close());
    QCOMPARE(win_->prompter.confirmations().size(), 2);
    QCOMPARE(win_->w().openButton->text(), QString("打开串口"));
    QVERIFY(!transfer().running());
    QVERIFY(!form().upgradeInProgress);
    QVERIFY(!win_->w().handshakeTimer->isActive());
    QVERIFY(win_->prompter.messages().isEmpty());

    // Without an upgrade the window closes without a question.
    QVERIFY(form().close());
    QCOMPARE(win_->prompter.confirmations().size(), 2);
}

QTEST_MAIN(FirmwareTransferTest)
#include "firmware_transfer_test.moc"
