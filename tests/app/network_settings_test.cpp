// The "GPRS参数设置" page on the real window and device against a scripted receiver on a pty:
// the write frame of both forms and every step that shapes it or stops it, the read-back into
// the fields, the input checks of the number fields and the enablement rule.
#include "app/network_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <thread>

#include "app/connection.h"
#include "app/main_window.h"
#include "link/network_records.h"
#include "link/receiver_frame.h"
#include "shell_harness.h"

using namespace shell_test;
using dunel::app::NetworkSettingsFeature;
namespace dlink = dunel::link;

namespace {

// The request the read button sends: the 15 bytes of "unlogall com1\r\n" (the explicit length
// keeps the view exact) followed by the link library's network read request. writeWithMarker
// treats its arrival as the end of a write, and readRequest expects it to be the only bytes the
// peer receives.
const Bytes kReadRequest =
    bytesOf(std::string_view("unlogall com1\r\n", 15)) + dlink::buildNetworkReadRequest();

using Fields = QList<QPair<QString, QString>>;  // object name, text ("1"/"0" for a check box)
using ByteChecks = QMap<int, QByteArray>;       // frame offset -> bytes there

// Sets fields by object name: line edits and editable combo boxes by text ("#n" selects item
// n of a combo box), check boxes by "1"/"0".
void setFields(QWidget* form, const Fields& fields) {
    // Fields apply in list order and a name may repeat, so a later entry overrides an earlier one,
    // as the "VRS typed over" enablement row relies on; a name with no child fails with the name
    // as the message.
    for (const auto& [name, value] : fields) {
        QObject* o = form->findChild<QObject*>(name);
        QVERIFY2(o, qPrintable(name));
        if (auto* e = qobject_cast<QLineEdit*>(o)) {
            e->setText(value);
        } else if (auto* c = qobject_cast<QComboBox*>(o)) {
            // "#n" picks item n by index; any other text goes into the combo box's edit line,
            // which lets rows feed texts such as "vrs" that match no item exactly.
            if (value.startsWith('#'))
                c->setCurrentIndex(value.mid(1).toInt());
            else
                c->setEditText(value);
        } else if (auto* b = qobject_cast<QCheckBox*>(o)) {
            // Any value other than "1" unchecks the box.
            b->setChecked(value == "1");
        }
    }
}

// Mirrors setFields for reading; a missing name or a widget of another kind gives "?", which never
// equals an expected value, so the comparison fails and names the field.
QString fieldValue(QWidget* form, const QString& name) {
    QObject* o = form->findChild<QObject*>(name);
    if (auto* e = qobject_cast<QLineEdit*>(o)) return e->text();
    if (auto* c = qobject_cast<QComboBox*>(o)) return c->currentText();
    if (auto* b = qobject_cast<QCheckBox*>(o)) return b->isChecked() ? "1" : "0";
    return "?";
}

// A 'G' 'C' record payload of the given length with everything else at typical values.
QByteArray record(int length, const QByteArray& credentials = "MTIzOjU4Nw==") {
    // 13 fixed bytes, then phone (16), APN (30), credentials (30) and source table (30) make the
    // 119-byte short record; the 160-byte form adds a domain flag of 1 and a 40-byte domain name.
    // The fixed bytes are what the "long record" read-back row expects, for example head bytes 00
    // 14 (20) and tail 01 shown as user group 0020001. The credentials are base64 of user, colon,
    // password, read back as "123" and "587".
    QByteArray p = QByteArray::fromHex("00020014010a0102031f1f9001");
    p += field("13800138000", 16) + field("CMNET", 30) + field(credentials, 30) +
         field("MOUNT1", 30);
    if (length == 160) p += QByteArray(1, '\x01') + field("ntrip.example.net", 40);
    return p;
}

// An empty payload in this wrapper is the acknowledgement that sendThenAck sends.
Bytes gcFrame(const QByteArray& payload) {
    return dlink::buildReceiverFrame('G', 'C', toBytes(payload));
}

}  // namespace

class NetworkSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void writeFrame_data();
    void writeFrame();
    void writeStops_data();
    void writeStops();
    void readRequest();
    void readBack_data();
    void readBack();
    void readBackBytesWrittenBack_data();
    void readBackBytesWrittenBack();
    void repliesIgnored_data();
    void repliesIgnored();
    void inputChecks_data();
    void inputChecks();
    void typingPastTheLimitWarnsOnEveryChange();
    void enablement_data();
    void enablement();

private:
    QWidget* form() { return win_->form.get(); }
    const TForm1::Widgets& w() { return win_->w(); }
    // Tests that skip this exercise the closed-port paths; a port that fails to open fails the
    // test here.
    void open() { QVERIFY(win_->openPort()); }
    // Clicks "设置参数" and returns what it wrote (empty when it stopped): "读回参数" follows
    // as a marker, so everything before the read request is the write's.
    QByteArray writeWithMarker();
    // Sends a packet, then (after the packet gap) an acknowledgement, and waits for its status.
    void sendThenAck(const Bytes& packet);

    // Recreated in init and dropped in cleanup, so every data row starts from the form's start-up
    // values and an empty receive log.
    std::unique_ptr<PeerWindow> win_;
    // Filled by writeWithMarker right after the set click, before the read click can change the
    // status.
    QString statusAfterWrite_;
};

// Runs before every data row; answerIdentity is scripted on the peer before create() so it is in
// place before the window exists.
void NetworkSettingsTest::init() {
    win_ = std::make_unique<PeerWindow>();
    answerIdentity(win_->peer, Bytes(30, 0));
    win_->create();
}

void NetworkSettingsTest::cleanup() {
    win_.reset();
}

QByteArray NetworkSettingsTest::writeWithMarker() {
    w().setGprsButton->click();
    // Taken as soon as the click returns; writeFrame expects the in-progress text here, not a
    // reply's.
    statusAfterWrite_ = win_->form->status();
    // When the port is open the read click always sends kReadRequest, so its arrival means every
    // byte the set click wrote has already been received ahead of it.
    w().readGprsButton->click();
    // On timeout a message is returned instead of bytes; its nonzero size fails every size
    // comparison while showing the cause.
    if (!QTest::qWaitFor(
            [this] { return qbytes(win_->peer.received()).endsWith(qbytes(kReadRequest)); }, 10000))
        return "the read request never came";
    const QByteArray all = qbytes(win_->peer.received());
    // The peer's log runs from the port opening, so stripping the trailing request leaves exactly
    // the set click's bytes; a stopped write leaves an empty result.
    return all.left(all.size() - qsizetype(kReadRequest.size()));
}

void NetworkSettingsTest::sendThenAck(const Bytes& packet) {
    win_->peer.send(packet);
    // The pause puts the packet gap between the two sends so the form sees two packets; without it
    // the acknowledgement could be read as part of the packet under test.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // Cleared so the success text can only come from the acknowledgement, showing the form kept
    // reading after the packet under test.
    win_->form->setStatus("");
    win_->peer.send(gcFrame({}));
    QTRY_COMPARE_WITH_TIMEOUT(win_->form->status(), QString("参数设置成功！"), 10000);
}

// Offsets in these rows follow the frame: six header bytes with the payload length in bytes 4 and
// 5, the payload from 6 (modes 6–7, user group head 8–9 and tail 10, small group 11, IP 12–15,
// port 16–17, CheckBox1 18, phone 19, APN 35, credentials 65, source table 95, then in the long
// form domain flag 125 and name 126), a checksum byte and CR LF.
void NetworkSettingsTest::writeFrame_data() {
    QTest::addColumn<int>("firmware");
    QTest::addColumn<Fields>("fields");
    QTest::addColumn<int>("size");
    QTest::addColumn<ByteChecks>("bytes");
    QTest::addColumn<QStringList>("messages");

    const QByteArray defaultCredentials = field("MTIzOjU4Nw==", 30);  // "123:587"
    // Start-up fields: 6 + 160 + 1 + 2 = 169 bytes, length bytes a0 00 = 160; the domain box
    // starts unchecked, so flag 00, yet the default domain text is still sent.
    QTest::newRow("firmware 13: long form")
        << 13 << Fields{} << 169
        << ByteChecks{{0, QByteArray::fromHex("24244743a000010000140101cb00710a2328")},
                      {65, defaultCredentials},
                      {125, QByteArray::fromHex("00") + field("caster.example.com", 40)},
                      {167, "\r\n"}}
        << QStringList{};
    // 6 + 119 + 1 + 2 = 128 bytes, length 0x77 = 119; the checksum follows the source table at 125
    // and CR LF at 126.
    QTest::newRow("firmware 12: short form")
        << 12 << Fields{} << 128
        << ByteChecks{{0, QByteArray::fromHex("242447437700010000140101")},
                      {19, field("1234567890", 16) + field("CMNET", 30)},
                      {95, field("RTCM", 30)},
                      {126, "\r\n"}}
        << QStringList{};
    // Item 0 of the first box writes 00 and item 2 of the second writes 02; CheckBox1 sets byte 18
    // to 01.
    QTest::newRow("modes VRS and CDMA, GSM master")
        << 13 << Fields{{"ComboBox2", "#0"}, {"ComboBox3", "#2"}, {"CheckBox1", "1"}} << 169
        << ByteChecks{{6, QByteArray::fromHex("0002")}, {18, QByteArray::fromHex("01")}}
        << QStringList{};
    // Typed texts matching no item exactly, whether by case or a trailing blank, fall back to QVX
    // (01) and GPRS (00).
    QTest::newRow("typed mode texts count as QVX and GPRS")
        << 13 << Fields{{"ComboBox2", "vrs"}, {"ComboBox3", "GSM "}} << 169
        << ByteChecks{{6, QByteArray::fromHex("0100")}} << QStringList{};
    // The last three digits are the tail and the rest the head: 1200 goes big-endian as 04 b0, 255
    // as ff.
    QTest::newRow("user group 1200255 splits into 1200 and 255")
        << 13 << Fields{{"Edit5", "1200255"}} << 169
        << ByteChecks{{8, QByteArray::fromHex("04b0ff")}} << QStringList{};
    // Eight digits pass the typing limit of seven only with a warning; the write still sends head
    // 65535 (ff ff) and tail 255.
    QTest::newRow("user group 65535255: the largest head, warned as typed")
        << 13 << Fields{{"Edit5", "65535255"}} << 169
        << ByteChecks{{8, QByteArray::fromHex("ffffff")}} << QStringList{"用户组号超过长度！"};
    // Small group 255 (ff), the four address bytes, then port 65535 big-endian as ff ff.
    QTest::newRow("address, port and small group")
        << 13 << Fields{{"Edit6", "255"}, {"Edit7", "10.1.2.3"}, {"Edit8", "65535"}} << 169
        << ByteChecks{{11, QByteArray::fromHex("ff0a010203ffff")}} << QStringList{};
    // With the domain box checked an invalid address only warns: it goes as four ff bytes and the
    // domain flag becomes 01.
    QTest::newRow("IP 256.1.1.1 with the domain name")
        << 13 << Fields{{"Edit7", "256.1.1.1"}, {"CheckBox2", "1"}} << 169
        << ByteChecks{{12, QByteArray::fromHex("ffffffff")},
                      {125, QByteArray::fromHex("01") + field("caster.example.com", 40)}}
        << QStringList{"IP输入有误！"};
    QTest::newRow("IP 255.255.255.255 parses: warned as before, sent as written")
        << 13 << Fields{{"Edit7", "255.255.255.255"}} << 169
        << ByteChecks{{12, QByteArray::fromHex("ffffffff")}} << QStringList{"IP输入有误！"};
    // Contrast the "empty IP" stop in writeStops, where the domain box is unchecked.
    QTest::newRow("empty IP with the domain name is converted too")
        << 13 << Fields{{"Edit7", ""}, {"CheckBox2", "1"}} << 169
        << ByteChecks{{12, QByteArray::fromHex("ffffffff")}} << QStringList{"IP输入有误！"};
    // "abc:def" is 7 bytes, encoded to 12 base64 characters padded into the 30-byte field.
    QTest::newRow("credentials 3 + 3")
        << 13 << Fields{{"Edit11", "abc"}, {"Edit12", "def"}} << 169
        << ByteChecks{{65, field("YWJjOmRlZg==", 30)}} << QStringList{};
    // 10 + 1 + 10 = 21 bytes encode to 28 characters (7 groups of 3 bytes become 7 groups of 4),
    // which fit 30; 22 bytes need 32 and stop the write, see writeStops.
    QTest::newRow("credentials of 21 bytes fill 28 characters")
        << 13 << Fields{{"Edit11", "uuuuuuuuuu"}, {"Edit12", "pppppppppp"}} << 169
        << ByteChecks{{65, field(QByteArray("uuuuuuuuuu:pppppppppp").toBase64(), 30)}}
        << QStringList{};
    // Texts are trimmed of blanks and tabs before GBK encoding: the four-character APN becomes 8
    // bytes, the credentials join the trimmed "测量" and "x", and a + 14 two-byte characters + b is
    // 1 + 28 + 1 = 30 bytes; 40 'd's exactly fill the domain field.
    QTest::newRow("texts trimmed, cut and sent as GBK")
        << 13
        << Fields{{"Edit10", " 中国移动 "},
                  {"Edit11", "\t测量 "},
                  {"Edit12", " x"},
                  {"Edit13", "a" + QString(14, QChar(0x4E2D)) + "b "},
                  {"Edit20", QString(40, 'd')}}
        << 169
        << ByteChecks{{35, field(QByteArray::fromHex("d6d0b9fad2c6b6af"), 30)},
                      {65, field(QByteArray::fromHex("b2e2c1bf3a78").toBase64(), 30)},
                      // 30 bytes: fills the field.
                      {95, "a" + QByteArray::fromHex(QByteArray("d6d0").repeated(14)) + "b"},
                      {125, QByteArray::fromHex("00") + QByteArray(40, 'd')}}
        << QStringList{};
    // A 41-byte domain name passes at firmware 12, as the short form never carries it.
    QTest::newRow("short form: the domain name is not sent, so not checked")
        << 12 << Fields{{"Edit20", QString(41, 'd')}} << 128
        << ByteChecks{{95, field("RTCM", 30)}, {126, "\r\n"}} << QStringList{};
    // The 16-byte limit warns when typed; the write cuts the text to the field instead of
    // stopping.
    QTest::newRow("phone of 20 digits: checked as typed, first 16 sent")
        << 13 << Fields{{"Edit9", "12345678901234567890"}} << 169
        << ByteChecks{{19, QByteArray("1234567890123456")}} << QStringList{"电话号码超过长度！"};
}

void NetworkSettingsTest::writeFrame() {
    QFETCH(int, firmware);
    QFETCH(Fields, fields);
    QFETCH(int, size);
    QFETCH(ByteChecks, bytes);
    QFETCH(QStringList, messages);
    open();
    // Set after opening and before the click, so the click builds the frame form for this
    // firmware.
    win_->form->hostFirmwareVersion = unsigned(firmware);
    setFields(form(), fields);
    const QByteArray frame = writeWithMarker();
    QCOMPARE(win_->prompter.messages(), messages);
    QCOMPARE(frame.size(), size);
    // The length field counts the payload only: 169 - 9 = 160, the 9 being the six header bytes,
    // the checksum and CR LF.
    const int length = size - 9;
    QCOMPARE(int(quint8(frame[4])) | (int(quint8(frame[5])) << 8), length);
    // The checksum byte covers every frame byte before it.
    QCOMPARE(quint8(frame[size - 3]), dlink::receiverFrameChecksum(toBytes(frame.left(size - 3))));
    // Hex with spaces makes a mismatch show byte by byte.
    for (auto it = bytes.begin(); it != bytes.end(); ++it)
        QCOMPARE(frame.mid(it.key(), it.value().size()).toHex(' '), it.value().toHex(' '));
    QCOMPARE(statusAfterWrite_, QString("正在设置参数....."));
}

// A stopped write shows its messages and sends nothing; only the closed-port case also sets a
// status.
void NetworkSettingsTest::writeStops_data() {
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<Fields>("fields");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("firmware");

    QTest::newRow("port closed") << false << Fields{} << QStringList{"串口未打开!请先打开串口"}
                                 << "通讯串口没有打开！" << 13;
    // Both fields emptied yet one message: the checks run in order and stop at the first failure,
    // user group before small group (and IP before port in the "empty IP" row).
    QTest::newRow("empty user group")
        << true << Fields{{"Edit5", ""}, {"Edit6", ""}} << QStringList{"用户组为空！"} << "" << 13;
    QTest::newRow("empty small group")
        << true << Fields{{"Edit6", ""}} << QStringList{"小组号为空！"} << "" << 13;
    QTest::newRow("empty IP") << true << Fields{{"Edit7", ""}, {"Edit8", ""}}
                              << QStringList{"服务器IP为空！"} << "" << 13;
    QTest::newRow("empty port") << true << Fields{{"Edit8", ""}} << QStringList{"服务器端口为空！"}
                                << "" << 13;
    // The head is everything before the last three characters, so "001" leaves an empty head,
    // which fails integer conversion with this message.
    QTest::newRow("user group of three characters has no head")
        << true << Fields{{"Edit5", "001"}} << QStringList{"'' is not a valid integer value"} << ""
        << 13;
    // The first message comes from the typing check in setFields, the second from the write's
    // number conversion.
    QTest::newRow("port that is not a number")
        << true << Fields{{"Edit8", "90a"}}
        << QStringList{"不能输入非数字字符！", "'90a' is not a valid integer value"} << "" << 13;
    // Values that the record's bytes cannot hold, and texts that do not fit their fields.
    QTest::newRow("user group tail 999") << true << Fields{{"Edit5", "0020999"}}
                                         << QStringList{"用户组尾号超出范围(0-255)！"} << "" << 13;
    // "12345" splits into head 12 and tail 345, so the tail is out of range though no field is too
    // long.
    QTest::newRow("user group 12345: tail 345")
        << true << Fields{{"Edit5", "12345"}} << QStringList{"用户组尾号超出范围(0-255)！"} << ""
        << 13;
    // Eight digits warn as typed; head 65536 then exceeds two bytes.
    QTest::newRow("user group head 65536")
        << true << Fields{{"Edit5", "65536001"}}
        << QStringList{"用户组号超过长度！", "用户组号前段超出范围(0-65535)！"} << "" << 13;
    QTest::newRow("small group 300")
        << true << Fields{{"Edit6", "300"}} << QStringList{"小组号超出范围(0-255)！"} << "" << 13;
    // The minus sign fails the digit check when typed, then -1 fails the range when written.
    QTest::newRow("small group -1")
        << true << Fields{{"Edit6", "-1"}}
        << QStringList{"不能输入非数字字符！", "小组号超出范围(0-255)！"} << "" << 13;
    QTest::newRow("port 70000") << true << Fields{{"Edit8", "70000"}}
                                << QStringList{"服务器端口超出范围(0-65535)！"} << "" << 13;
    QTest::newRow("IP 256.1.1.1 without the domain name")
        << true << Fields{{"Edit7", "256.1.1.1"}} << QStringList{"IP输入有误！"} << "" << 13;
    // 10 + 1 + 11 = 22 bytes need 32 base64 characters, more than the 30-byte field.
    QTest::newRow("credentials of 22 bytes")
        << true << Fields{{"Edit11", "uuuuuuuuuu"}, {"Edit12", "ppppppppppp"}}
        << QStringList{"用户名密码总长度超过限制！请使用短一点的用户名密码。"} << "" << 13;
    // 1 + 15 × 2 = 31 GBK bytes, one over the field.
    QTest::newRow("APN of 31 bytes")
        << true << Fields{{"Edit10", "a" + QString(15, QChar(0x4E2D))}}
        << QStringList{"网络运营商简称超过长度(最多30字节)！"} << "" << 13;
    QTest::newRow("source table of 31 bytes")
        << true << Fields{{"Edit13", QString(31, 's')}}
        << QStringList{"源列表名称超过长度(最多30字节)！"} << "" << 13;
    QTest::newRow("domain name of 41 bytes, long form")
        << true << Fields{{"Edit20", QString(41, 'd')}}
        << QStringList{"服务器网址超过长度(最多40字节)！"} << "" << 13;
    // This row and the next two sit one past each limit: 256, tail 256 and port 65536.
    QTest::newRow("small group 256")
        << true << Fields{{"Edit6", "256"}} << QStringList{"小组号超出范围(0-255)！"} << "" << 13;
    QTest::newRow("user group tail 256") << true << Fields{{"Edit5", "0020256"}}
                                         << QStringList{"用户组尾号超出范围(0-255)！"} << "" << 13;
    QTest::newRow("port 65536") << true << Fields{{"Edit8", "65536"}}
                                << QStringList{"服务器端口超出范围(0-65535)！"} << "" << 13;
    // The short record has no domain name: a bad address would replace the server's.
    QTest::newRow("IP 256.1.1.1 with the domain box checked, short form")
        << true << Fields{{"Edit7", "256.1.1.1"}, {"CheckBox2", "1"}} << QStringList{"IP输入有误！"}
        << "" << 12;
}

void NetworkSettingsTest::writeStops() {
    QFETCH(bool, portOpen);
    QFETCH(Fields, fields);
    QFETCH(QStringList, messages);
    QFETCH(QString, status);
    QFETCH(int, firmware);
    if (portOpen) open();
    win_->form->hostFirmwareVersion = unsigned(firmware);
    // Cleared so the compared status can only come from this click; stops on input leave it empty.
    win_->form->setStatus("");
    setFields(form(), fields);
    w().setGprsButton->click();
    // The prompter's log also holds any warnings raised while setFields typed the values.
    QCOMPARE(win_->prompter.messages(), messages);
    QCOMPARE(win_->form->status(), status);
    if (portOpen) QCOMPARE(writeWithMarker().size(), 0);  // the second click stops the same way
}

void NetworkSettingsTest::readRequest() {
    // Before opening, the click only prompts.
    w().readGprsButton->click();
    QCOMPARE(win_->prompter.messages(), QStringList{"串口未打开!请先打开串口"});
    open();
    w().readGprsButton->click();
    QCOMPARE(win_->form->status(), QString("正在读参数......"));
    // Exact equality shows the closed-port click sent nothing and the open one sent the request
    // once.
    QTRY_COMPARE_WITH_TIMEOUT(win_->peer.received(), kReadRequest, 10000);
}

void NetworkSettingsTest::readBack_data() {
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<Fields>("before");
    QTest::addColumn<Fields>("after");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("long record") << record(160) << Fields{}
                                 << Fields{{"ComboBox2", "VRS"},  {"ComboBox3", "CDMA"},
                                           {"Edit5", "0020001"},  {"Edit6", "010"},
                                           {"Edit7", "1.2.3.31"}, {"Edit8", "8080"},
                                           {"CheckBox1", "1"},    {"Edit9", "13800138000"},
                                           {"Edit10", "CMNET"},   {"Edit11", "123"},
                                           {"Edit12", "587"},     {"Edit13", "MOUNT1"},
                                           {"CheckBox2", "1"},    {"Edit20", "ntrip.example.net"}}
                                 << QStringList{};
    // The first six bytes become modes 01 00 (QVX, GPRS), head 20, tail 1 and small group 1: the
    // head pads to four digits and tail and small group to three; the "before" values show the
    // fields are overwritten.
    QTest::newRow("formats pad with zeros")
        << QByteArray::fromHex("010000140101") + record(160).mid(6)
        << Fields{{"Edit5", "5"}, {"Edit6", "9"}}
        << Fields{{"ComboBox2", "QVX"},
                  {"ComboBox3", "GPRS"},
                  {"Edit5", "0020001"},
                  {"Edit6", "001"}}
        << QStringList{};
    // A 119-byte record carries no domain, so the box and text set beforehand stay.
    QTest::newRow("short record leaves the domain fields")
        << record(119) << Fields{{"CheckBox2", "1"}, {"Edit20", "keep.example.org"}}
        << Fields{{"Edit5", "0020001"}, {"CheckBox2", "1"}, {"Edit20", "keep.example.org"}}
        << QStringList{};
    // Mode bytes 07 and 09 match no item and show as QVX and GPRS.
    QTest::newRow("unknown mode bytes")
        << QByteArray::fromHex("0709") + record(160).mid(2) << Fields{}
        << Fields{{"ComboBox2", "QVX"}, {"ComboBox3", "GPRS"}} << QStringList{};
    // Without a colon the whole decoded text is the user and the password is emptied.
    QTest::newRow("credentials without a colon")
        << record(160, QByteArray("abcdef").toBase64()) << Fields{}
        << Fields{{"Edit11", "abcdef"}, {"Edit12", ""}} << QStringList{};
    // Decoding ends at '*', dropping what follows it.
    QTest::newRow("decoding stops at a character outside the alphabet")
        << record(160, "YWJjOnh5*MTIz") << Fields{} << Fields{{"Edit11", "abc"}, {"Edit12", "xy"}}
        << QStringList{};
    // '=' inside the text is passed over rather than ending decoding, while 0xFF ends the field.
    QTest::newRow("padding is skipped, 0xFF ends the field")
        << record(160,
                  "YWJj=OnA\xff"
                  "MTIz")
        << Fields{} << Fields{{"Edit11", "abc"}, {"Edit12", "p"}} << QStringList{};
    // Only the first colon splits, so the password keeps its own colon; both halves are decoded
    // from GBK.
    QTest::newRow("password after the first colon, GBK decoded")
        << record(160, QByteArray::fromHex("b2e2c1bf3a613a62").toBase64()) << Fields{}
        << Fields{{"Edit11", "测量"}, {"Edit12", "a:b"}} << QStringList{};
    QByteArray wide = record(160);
    wide[2] = char(0xFF);  // user group head 65300: eight digits
    QTest::newRow("read-back texts are checked like typing")
        << wide << Fields{} << Fields{{"Edit5", "65300001"}} << QStringList{"用户组号超过长度！"};
}

void NetworkSettingsTest::readBack() {
    QFETCH(QByteArray, payload);
    QFETCH(Fields, before);
    QFETCH(Fields, after);
    QFETCH(QStringList, messages);
    setFields(form(), before);
    open();
    // Sent without a read click: the form takes the 'G' 'C' reply on its own.
    win_->peer.send(gcFrame(payload));
    QTRY_COMPARE_WITH_TIMEOUT(win_->form->status(), QString("参数读取完毕！"), 10000);
    for (const auto& [name, value] : after)
        QCOMPARE(name + "=" + fieldValue(form(), name), name + "=" + value);
    QCOMPARE(win_->prompter.messages(), messages);
}

void NetworkSettingsTest::readBackBytesWrittenBack_data() {
    // Text fields read with bytes that are not valid GBK (a lead byte without its second byte);
    // bytes 19 to 165 of the write: phone, APN, credentials, source table, domain flag and name.
    QTest::addColumn<Fields>("edits");
    QTest::addColumn<QByteArray>("texts");
    const QByteArray credentials = QByteArray("us\xb2:pw\xfe").toBase64();
    // Source table, domain flag 1 and domain name, identical in both rows.
    const QByteArray rest = field("MT\xa1", 30) + '\x01' + field("d\xfe", 40);
    QTest::newRow("nothing edited: as read")
        << Fields{}
        << field("139\xb2", 16) + field("CMNET\xb2", 30) + field(credentials, 30) + rest;
    // Editing only the password still sends the user half with its read bytes, joined to the typed
    // "pw" before base64.
    QTest::newRow("edited fields as typed, the others as read")
        << Fields{{"Edit9", "139"}, {"Edit10", "3GNET"}, {"Edit12", "pw"}}
        << field("139", 16) + field("3GNET", 30) + field(QByteArray("us\xb2:pw").toBase64(), 30) +
               rest;
}

// A field filled by a read-back and not edited since goes back with the bytes it was read
// with, not with its shown text encoded again.
void NetworkSettingsTest::readBackBytesWrittenBack() {
    QFETCH(Fields, edits);
    QFETCH(QByteArray, texts);
    // The same 13 fixed bytes as record().
    QByteArray payload = QByteArray::fromHex("00020014010a0102031f1f9001");
    payload += field("139\xb2", 16) + field("CMNET\xb2", 30) +
               field(QByteArray("us\xb2:pw\xfe").toBase64(), 30) + field("MT\xa1", 30) + '\x01' +
               field("d\xfe", 40);
    open();
    win_->peer.send(gcFrame(payload));
    QTRY_COMPARE_WITH_TIMEOUT(win_->form->status(), QString("参数读取完毕！"), 10000);
    // Set after the read-back so the write is the long form, which includes the domain fields.
    win_->form->hostFirmwareVersion = 13;
    setFields(form(), edits);
    const QByteArray frame = writeWithMarker();
    QCOMPARE(frame.size(), 169);
    // texts is 16 + 30 + 30 + 30 + 1 + 40 = 147 bytes, offsets 19 to 165.
    QCOMPARE(frame.mid(19, texts.size()).toHex(' '), texts.toHex(' '));
}

void NetworkSettingsTest::repliesIgnored_data() {
    QTest::addColumn<QByteArray>("packet");
    const QByteArray full = qbytes(gcFrame(record(160)));
    // A 100-byte payload matches neither record length.
    QTest::newRow("other length") << qbytes(gcFrame(record(119).left(100)));
    // 150 bytes of a frame whose length field says 160, which needs 169.
    QTest::newRow("long record shorter than its length field") << full.left(150);
    // 120 of the 128 bytes the short frame needs.
    QTest::newRow("short record shorter than its length field")
        << qbytes(gcFrame(record(119))).left(120);
}

// These change nothing; the acknowledgement after them still sets its status.
void NetworkSettingsTest::repliesIgnored() {
    QFETCH(QByteArray, packet);
    open();
    sendThenAck(toBytes(packet));
    // Start-up values, user group 0020001, no mode item selected (-1) and phone 1234567890, show
    // no ignored packet was parsed.
    QCOMPARE(w().userGroupEdit->text(), QString("0020001"));
    QCOMPARE(w().networkModeCombo->currentIndex(), -1);
    QCOMPARE(w().phoneEdit->text(), QString("1234567890"));
}

// Limits count GBK bytes: user group 7, small group 3, IP 15, port 5, phone 16; the length message
// comes before the digit message.
void NetworkSettingsTest::inputChecks_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("messages");
    const QString tooLongGroup = "用户组号超过长度！";
    const QString notDigits = "不能输入非数字字符！";
    QTest::newRow("user group of 7 digits") << "Edit5"
                                            << "1234567" << QStringList{};
    QTest::newRow("user group of 8 digits") << "Edit5"
                                            << "12345678" << QStringList{tooLongGroup};
    QTest::newRow("user group too long and not digits")
        << "Edit5"
        << "1234567ab" << QStringList{tooLongGroup, notDigits};
    QTest::newRow("small group of 4") << "Edit6"
                                      << "0001" << QStringList{"小组号超过长度！"};
    QTest::newRow("small group letter") << "Edit6"
                                        << "1a" << QStringList{notDigits};
    QTest::newRow("IP with dots") << "Edit7"
                                  << "192.168.100.200" << QStringList{};
    QTest::newRow("IP of 16") << "Edit7"
                              << "192.168.100.2001" << QStringList{"IP超过长度！"};
    QTest::newRow("IP with a letter") << "Edit7"
                                      << "10.0.0.x" << QStringList{notDigits};
    QTest::newRow("port of 6") << "Edit8"
                               << "123456" << QStringList{"端口超过长度！"};
    QTest::newRow("port with a dot") << "Edit8"
                                     << "90.0" << QStringList{notDigits};
    QTest::newRow("phone of 16") << "Edit9"
                                 << "1234567890123456" << QStringList{};
    // 8 × 2 = 16 bytes fit exactly, but the characters are not digits.
    QTest::newRow("eight Chinese characters are 16 GBK bytes")
        << "Edit9"
        << "一二三四五六七八" << QStringList{notDigits};
    QTest::newRow("nine Chinese characters are 18 GBK bytes")
        << "Edit9"
        << "一二三四五六七八九" << QStringList{"电话号码超过长度！", notDigits};
    // "12二" is 1 + 1 + 2 = 4 bytes, over 3.
    QTest::newRow("a Chinese character in the small group counts two")
        << "Edit6"
        << "12二" << QStringList{"小组号超过长度！", notDigits};
}

void NetworkSettingsTest::inputChecks() {
    QFETCH(QString, edit);
    QFETCH(QString, text);
    QFETCH(QStringList, messages);
    auto* e = form()->findChild<QLineEdit*>(edit);
    QVERIFY(e);
    // setText alone fires the checks, without key presses.
    e->setText(text);
    QCOMPARE(win_->prompter.messages(), messages);
    // Warnings never change the text.
    QCOMPARE(e->text(), text);
}

void NetworkSettingsTest::typingPastTheLimitWarnsOnEveryChange() {
    QLineEdit* e = w().userGroupEdit;
    e->clear();
    QTest::keyClicks(e, "1234567");
    QCOMPARE(win_->prompter.messages(), QStringList{});
    // The eighth and ninth characters each warn: two messages.
    QTest::keyClicks(e, "89");
    QCOMPARE(win_->prompter.messages(), QStringList(2, "用户组号超过长度！"));
    // Backspace leaves eight characters, still over, so it warns a third time.
    QTest::keyClick(e, Qt::Key_Backspace);
    QCOMPARE(win_->prompter.messages(), QStringList(3, "用户组号超过长度！"));
    // The text stays past the limit; nothing truncates it.
    QCOMPARE(e->text(), QString("12345678"));
}

void NetworkSettingsTest::enablement_data() {
    // Controls in the order of the strings below: user group, small group, IP, port,
    // CheckBox1, phone, APN, CheckBox2, domain, VRS user, VRS password, source table, VPN user,
    // VPN password. `enabled`: 1/0 per control. `colours`: o (highlight) / f (button face) per
    // edit field, "-" for the check boxes and the VPN fields.
    QTest::addColumn<Fields>("fields");
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<QString>("colours");
    // With no item chosen the form behaves as QVX and GPRS, matching the next row.
    QTest::newRow("start-up: none and none count as QVX and GPRS") << Fields{} << "11110011000000"
                                                                   << "oooo-fo-offf--";
    QTest::newRow("QVX GPRS") << Fields{{"ComboBox2", "#1"}, {"ComboBox3", "#0"}}
                              << "11110011000000"
                              << "oooo-fo-offf--";
    // Under GSM only IP, CheckBox1 and the phone are enabled, and only the phone is highlighted.
    QTest::newRow("QVX GSM") << Fields{{"ComboBox2", "#1"}, {"ComboBox3", "#1"}} << "00101100000000"
                             << "ffff-of-ffff--";
    QTest::newRow("QVX CDMA") << Fields{{"ComboBox2", "#1"}, {"ComboBox3", "#2"}}
                              << "11110001000000"
                              << "oooo-ff-offf--";
    QTest::newRow("VRS GPRS") << Fields{{"ComboBox2", "#0"}, {"ComboBox3", "#0"}}
                              << "00110011011100"
                              << "ffoo-fo-oooo--";
    QTest::newRow("VRS GSM: IP enabled with the button face")
        << Fields{{"ComboBox2", "#0"}, {"ComboBox3", "#1"}} << "00101100000000"
        << "ffff-of-ffff--";
    QTest::newRow("VRS CDMA") << Fields{{"ComboBox2", "#0"}, {"ComboBox3", "#2"}}
                              << "00110001011100"
                              << "ffoo-ff-oooo--";
    QTest::newRow("VRS typed over counts as QVX")
        << Fields{{"ComboBox2", "#0"}, {"ComboBox3", "#2"}, {"ComboBox2", "VRS2"}}
        << "11110001000000"
        << "oooo-ff-offf--";
    // The domain box swaps IP for the domain field without changing the colours.
    QTest::newRow("QVX GPRS with the domain name") << Fields{{"CheckBox2", "1"}} << "11010011100000"
                                                   << "oooo-fo-offf--";
    QTest::newRow("VRS GSM with the domain name")
        << Fields{{"CheckBox2", "1"}, {"ComboBox2", "#0"}, {"ComboBox3", "#1"}} << "00001100100000"
        << "ffff-of-ffff--";
    // The VPN box enables just the two VPN fields.
    QTest::newRow("VPN checked") << Fields{{"CheckBox3", "1"}} << "11110011000011"
                                 << "oooo-fo-offf--";
}

void NetworkSettingsTest::enablement() {
    QFETCH(Fields, fields);
    QFETCH(QString, enabled);
    QFETCH(QString, colours);
    setFields(form(), fields);
    const QList<QWidget*> controls = {w().userGroupEdit,  w().smallGroupEdit,  w().serverIpEdit,
                                      w().serverPortEdit, w().gsmMasterCheck,  w().phoneEdit,
                                      w().apnEdit,        w().useDomainCheck,  w().domainEdit,
                                      w().vrsUserEdit,    w().vrsPasswordEdit, w().sourceTableEdit,
                                      w().vpnUserEdit,    w().vpnPasswordEdit};
    QString gotEnabled, gotColours;
    for (QWidget* c : controls) {
        gotEnabled += c->isEnabled() ? '1' : '0';
        // Check boxes and the VPN fields carry no colour and show '-'; any other colour shows '?'.
        const bool coloured =
            qobject_cast<QLineEdit*>(c) && c != w().vpnUserEdit && c != w().vpnPasswordEdit;
        const QColor base = c->palette().color(QPalette::Base);
        gotColours += !coloured                                     ? '-'
                      : base == NetworkSettingsFeature::onColour()  ? 'o'
                      : base == NetworkSettingsFeature::offColour() ? 'f'
                                                                    : '?';
    }
    QCOMPARE(gotEnabled, enabled);
    QCOMPARE(gotColours, colours);
    // Without distinct colours every highlighted field would read 'o' and 'f' could never be seen.
    QVERIFY(NetworkSettingsFeature::onColour() != NetworkSettingsFeature::offColour());
}

QTEST_MAIN(NetworkSettingsTest)
#include "network_settings_test.moc"
