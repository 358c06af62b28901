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
#include <map>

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
    QCOMPARE(win_->prompter.messages(), QStringList{FirmwareTransferFeature::kSuccessMessage});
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
    QCOMPARE(win_->prompter.messages(), QStringList{FirmwareTransferFeature::kUnknownHardwareType});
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
    QCOMPARE(win_->prompter.messages(), QStringList{FirmwareTransferFeature::kFileReadError});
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
    QCOMPARE(win_->prompter.messages(), QStringList{FirmwareTransferFeature::kSuccessMessage});
    QTest::qWait(200);
    QCOMPARE(win_->w().monitorMemo->document()->blockCount(), 1);
    QVERIFY(win_->w().monitorMemo->toPlainText().isEmpty());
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
    QCOMPARE(win_->prompter.messages(), QStringList{FirmwareTransferFeature::kSuccessMessage});
    QCOMPARE(form().status(), QString(FirmwareTransferFeature::kSuccessStatus));
    QCOMPARE(count(win_->peer.received(), Bytes{0x24, 0x24, 'V', 'X'}), std::size_t(0));
}

void FirmwareTransferTest::portLostWhileWaitingForTheLoader() {
    QPointer<QIODevice> file = startHost98();
    QTRY_VERIFY_WITH_TIMEOUT(count(win_->peer.received(), kHostHandshake) >= 1, 5000);
    win_->peer.hangUp();
    QTRY_COMPARE_WITH_TIMEOUT(win_->w().openButton->text(), QString("打开串口"), 10000);
    checkEnded();
    QCOMPARE(win_->prompter.messages(), QStringList{ConnectionFeature::kPortLost});
    QVERIFY(file.isNull());
}

void FirmwareTransferTest::closingTheWindowAsksFirst() {
    startHost98();
    win_->prompter.answerConfirm(false);
    QVERIFY(!form().close());
    QCOMPARE(win_->prompter.confirmations(), QStringList{FirmwareTransferFeature::kConfirmClose});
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
