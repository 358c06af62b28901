// The "VPN参数设置" page on the real window and device against a scripted receiver on a pty:
// the write frame, the read-back, the replies it ignores and the check box.
#include "app/vpn.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <thread>

#include "app/main_window.h"
#include "link/network_records.h"
#include "link/receiver_frame.h"
#include "shell_harness.h"

using namespace shell_test;
namespace dlink = dunel::link;

namespace {

// Wraps a payload in a receiver frame with the command letters 'G' and 'V'. The tests use it both
// for what the page should send and for the replies the scripted receiver sends back. An 80-byte
// payload gives an 89-byte frame, as writeFrame checks.
Bytes gvFrame(const QByteArray& payload) {
    return dlink::buildReceiverFrame('G', 'V', toBytes(payload));
}

}  // namespace

// Each test runs on a fresh PeerWindow made in init and destroyed in cleanup, so no widget state
// or received bytes carry over between tests.
class VpnTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void writeFrame_data();
    void writeFrame();
    void tooLongStops_data();
    void tooLongStops();
    void portClosed();
    void readBack_data();
    void readBack();
    void readBackReappliesTheNetworkRule();
    void readBackBytesWrittenBack_data();
    void readBackBytesWrittenBack();
    void repliesIgnored_data();
    void repliesIgnored();
    void checkBoxEnablesTheFields();

private:
    const TForm1::Widgets& w() { return win_->w(); }
    // Opens the port through the window as a user would; every write and read below needs it.
    void open() { QVERIFY(win_->openPort()); }
    // Polls the status line for up to 10 s while Qt processes events, because replies from the pty
    // do not arrive at once.
    void waitForStatus(const QString& status) {
        QTRY_COMPARE_WITH_TIMEOUT(win_->form->status(), status, 10000);
    }

    std::unique_ptr<PeerWindow> win_;
};

// The identity answer is scripted before create, so the 30-byte reply is in place before the
// window is created.
void VpnTest::init() {
    win_ = std::make_unique<PeerWindow>();
    answerIdentity(win_->peer, Bytes(30, 0));
    win_->create();
}

void VpnTest::cleanup() {
    win_.reset();
}

// Each payload is the 64-byte user field followed by the 16-byte password field, padded by
// field(). A null QString leaves the start-up text, which the first row shows to be "guest" and
// "lynx". In the last row the user text is 'u' plus 31 two-byte characters, which is 63 bytes once
// its trailing space is trimmed, so one NUL fills it to 64. The password is 1 + 14 = 15 bytes plus
// one NUL.
void VpnTest::writeFrame_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("payload");  // bytes 6 to 85
    QTest::newRow("start-up texts, check box unchecked")
        << QString() << QString() << field("guest", 64) + field("lynx", 16);
    QTest::newRow("trimmed") << " \tsurveyor "
                             << " pw\r\n"
                             << field("surveyor", 64) + field("pw", 16);
    QTest::newRow("64 and 16 characters fill the fields")
        << QString(64, 'u') << QString(16, 'p') << QByteArray(64, 'u') + QByteArray(16, 'p');
    QTest::newRow("GBK") << "测量"
                         << "密" << field("\xb2\xe2\xc1\xbf", 64) + field("\xc3\xdc", 16);
    QTest::newRow("GBK counted in bytes")
        << "u" + QString(31, QChar(0x5BC6)) + " "
        << "p" + QString(7, QChar(0x5BC6))
        << "u" + QByteArray("\xc3\xdc").repeated(31) + '\0' +
               field("p" + QByteArray("\xc3\xdc").repeated(7), 16);
}

void VpnTest::writeFrame() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QByteArray, payload);
    open();
    if (!user.isNull()) w().vpnUserEdit->setText(user);
    if (!password.isNull()) w().vpnPasswordEdit->setText(password);
    // The write goes out with the check box unchecked, so the box does not gate the write itself.
    QVERIFY(!w().useVpnCheck->isChecked());
    w().setVpnButton->click();
    // The status is already set when the click returns, before any byte reaches the receiver.
    QCOMPARE(win_->form->status(), QString("正在设置VPN参数....."));
    const Bytes expected = gvFrame(payload);
    // Compared as spaced hex so that a mismatch prints byte by byte; the wait covers the write
    // reaching the pty.
    QTRY_COMPARE_WITH_TIMEOUT(qbytes(win_->peer.received()).toHex(' '), qbytes(expected).toHex(' '),
                              10000);
    // The length is fixed whatever the texts: 80 payload bytes plus 9 frame bytes.
    QCOMPARE(expected.size(), std::size_t(89));
    QVERIFY(win_->prompter.messages().isEmpty());
}

void VpnTest::tooLongStops_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("message");
    const QString userTooLong = "VPN用户名超过长度(最多64字节)！";
    QTest::newRow("user of 70") << QString(70, 'u') << "lynx" << userTooLong;
    // Limits are in GBK bytes, not characters: 'u' plus 32 two-byte characters is 65 bytes, though
    // only 33 characters long.
    QTest::newRow("user of 65 GBK bytes")
        << "u" + QString(32, QChar(0x5BC6)) << "lynx" << userTooLong;
    QTest::newRow("password of 20")
        << "guest" << QString(20, 'p') << "VPN密码超过长度(最多16字节)！";
}

// A text longer than its field is not cut: the message, and nothing is sent.
void VpnTest::tooLongStops() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, message);
    open();
    // Clearing the status first lets the check below show that the refused write set no status of
    // its own.
    win_->form->setStatus("");
    w().vpnUserEdit->setText(user);
    w().vpnPasswordEdit->setText(password);
    w().setVpnButton->click();
    QCOMPARE(win_->prompter.messages(), QStringList{message});
    QCOMPARE(win_->form->status(), QString());
    // The read request that follows is the first thing on the line.
    w().readVpnButton->click();
    // The receiver must hold the read request alone, so no part of the refused write reached the
    // line.
    QTRY_COMPARE_WITH_TIMEOUT(win_->peer.received(), dlink::buildVpnReadRequest(), 10000);
}

// Before opening, each of the two buttons raises the same prompt once. After opening, the read
// sets its status and its request is all the receiver gets.
void VpnTest::portClosed() {
    w().setVpnButton->click();
    w().readVpnButton->click();
    QCOMPARE(win_->prompter.messages(), QStringList(2, "串口未打开!请先打开串口"));
    QCOMPARE(win_->form->status(), QString("请先打开对应串口！"));
    open();
    w().readVpnButton->click();
    QCOMPARE(win_->form->status(), QString("读取VPN参数......"));
    QTRY_COMPARE_WITH_TIMEOUT(win_->peer.received(), dlink::buildVpnReadRequest(), 10000);
}

// A field's text ends at its first NUL or, as the 0xFF rows show, at a 0xFF byte, so the "x" after
// it in the GBK row is dropped. A field filled to its end with no terminator gives all 64 or 16
// characters.
void VpnTest::readBack_data() {
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("record") << field("surveyor", 64) + field("secret", 16) << "surveyor"
                            << "secret";
    QTest::newRow("password starting with 0xFF")
        << field("surveyor", 64) + QByteArray(16, '\xff') << "surveyor"
        << "";
    QTest::newRow("fields filled to the end")
        << QByteArray(64, 'u') + QByteArray(16, 'p') << QString(64, 'u') << QString(16, 'p');
    QTest::newRow("GBK") << field(
                                "\xb2\xe2\xc1\xbf\xff"
                                "x",
                                64) +
                                field("\xc3\xdc", 16)
                         << "测量"
                         << "密";
}

void VpnTest::readBack() {
    QFETCH(QByteArray, payload);
    QFETCH(QString, user);
    QFETCH(QString, password);
    open();
    // The reply is sent without any read request from the page, and the page still takes it as the
    // read result.
    win_->peer.send(gvFrame(payload));
    waitForStatus("参数读取完毕！");
    QCOMPARE(w().vpnUserEdit->text(), user);
    QCOMPARE(w().vpnPasswordEdit->text(), password);
}

// The GPRS fields follow the current mode selections again, and the VPN fields the check box.
void VpnTest::readBackReappliesTheNetworkRule() {
    open();
    w().useVpnCheck->setChecked(true);
    w().commModeCombo->setCurrentIndex(1);  // GSM: user group off
    QVERIFY(!w().userGroupEdit->isEnabled());
    // Both fields are set into the wrong state by hand, so only the read-back reapplying its rules
    // can bring them back.
    w().userGroupEdit->setEnabled(true);
    w().vpnUserEdit->setEnabled(false);
    win_->peer.send(gvFrame(QByteArray(80, 'a')));
    waitForStatus("参数读取完毕！");
    QVERIFY(!w().userGroupEdit->isEnabled());
    // The check box was checked above, so the VPN user field must be enabled again.
    QVERIFY(w().vpnUserEdit->isEnabled());
}

void VpnTest::readBackBytesWrittenBack_data() {
    // Read with bytes that are not valid GBK (lead bytes without their second byte).
    QTest::addColumn<QString>("editedPassword");
    QTest::addColumn<QByteArray>("payload");
    // Left untouched, both fields go back as the exact bytes that were read, stray lead bytes
    // included.
    QTest::newRow("nothing edited: as read")
        << QString() << field("guest\xb2", 64) + field("pw\x81", 16);
    // Editing only the password sends it as typed, while the untouched user field still carries
    // its read bytes.
    QTest::newRow("an edited field as typed") << "pw" << field("guest\xb2", 64) + field("pw", 16);
}

void VpnTest::readBackBytesWrittenBack() {
    QFETCH(QString, editedPassword);
    QFETCH(QByteArray, payload);
    open();
    win_->peer.send(gvFrame(field("guest\xb2", 64) + field("pw\x81", 16)));
    waitForStatus("参数读取完毕！");
    if (!editedPassword.isNull()) w().vpnPasswordEdit->setText(editedPassword);
    w().setVpnButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(qbytes(win_->peer.received()).toHex(' '),
                              qbytes(gvFrame(payload)).toHex(' '), 10000);
}

void VpnTest::repliesIgnored_data() {
    QTest::addColumn<QByteArray>("packet");
    const QByteArray full = qbytes(gvFrame(QByteArray(80, 'a')));
    // A GV frame with 80 payload bytes, cut to 85 bytes, short of the 89 a whole one takes.
    QTest::newRow("80-length reply of 85 bytes") << full.left(85);
    // A complete frame whose payload is 79 bytes rather than 80.
    QTest::newRow("other length") << qbytes(gvFrame(QByteArray(79, 'a')));
}

// Ignored replies change nothing; the acknowledgement after them sets its status.
void VpnTest::repliesIgnored() {
    QFETCH(QByteArray, packet);
    open();
    win_->peer.send(toBytes(packet));
    // The pause lets the ignored packet be handled before the acknowledgement arrives, so a packet
    // wrongly taken as a read would already have changed the fields.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // A GV frame with an empty payload is the acknowledgement, which sets the success status.
    win_->peer.send(gvFrame({}));
    waitForStatus("参数设置成功！");
    // The fields still hold their start-up texts.
    QCOMPARE(w().vpnUserEdit->text(), QString("guest"));
    QCOMPARE(w().vpnPasswordEdit->text(), QString("lynx"));
}

void VpnTest::checkBoxEnablesTheFields() {
    // No port is opened here, so the check box is shown to work without one. Both fields start
    // disabled while the box is unchecked.
    QVERIFY(!w().vpnUserEdit->isEnabled());
    QVERIFY(!w().vpnPasswordEdit->isEnabled());
    w().useVpnCheck->click();
    QVERIFY(w().vpnUserEdit->isEnabled());
    QVERIFY(w().vpnPasswordEdit->isEnabled());
    w().useVpnCheck->click();
    QVERIFY(!w().vpnUserEdit->isEnabled());
    // Both buttons stay enabled whatever the check box says.
    QVERIFY(w().setVpnButton->isEnabled());
    QVERIFY(w().readVpnButton->isEnabled());
}

QTEST_MAIN(VpnTest)
#include "vpn_test.moc"
