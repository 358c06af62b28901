// The built-in radio's channel table and link on the real window and device, with a scripted
// receiver on a pseudo-terminal: the frames each button writes, the permission dialog before the
// two writes, and what the radio's replies do to the grid, the status line and the message boxes.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <thread>

#include "app/connection.h"
#include "app/dialogs/permission_dialog.h"
#include "app/main_window.h"
#include "app/qt_prompter.h"
#include "app/radio_channels.h"
#include "app/radio_link.h"
#include "link/radio_frames.h"
#include "link/receiver_frame.h"
#include "shell_harness.h"

using namespace shell_test;
using dunel::app::ConnectionFeature;
using dunel::app::RadioChannelsFeature;
using dunel::app::RadioLinkFeature;
namespace dl = dunel::link;

// Lets Bytes serve as a QTest data column, as setAirRate_data does.
Q_DECLARE_METATYPE(shell_test::Bytes)

namespace {

// Byte-exact frames. kReadTable and kQueryRate are what the read and query buttons must write, and
// kRate9600 and kRate19200 are the two set-rate frames. The peer sends kTableWritten and
// kRateWritten as acknowledgements, which show "写频道频率成功!" and "写电台空中波特率成功!".
const Bytes kReadTable{0x96, 0x05, 0x80, 0x63, 0x00, 0x00, 0x70};
const Bytes kQueryRate{0x96, 0x05, 0x80, 0x72, 0x00, 0x00, 0x61};
const Bytes kRate9600{0x96, 0x0A, 0x80, 0x70, 0x00, 0x00, 0x20, 0xCC, 0xAC, 0x32, 0x55, 0x4B};
const Bytes kRate19200{0x96, 0x0A, 0x80, 0x70, 0x00, 0x00, 0x20, 0xCC, 0xAC, 0x32, 0x40, 0x5E};
const Bytes kTableWritten{0x96, 0x05, 0x80, 0x62, 0x00, 0x00, 0x71};
const Bytes kRateWritten{0x96, 0x05, 0x80, 0x71, 0x00, 0x00, 0x62};

// This is the shared tail of every invalid-frequency message. Some rows put "\r\n" before it and
// some do not.
const QString kMsgTail = "频率格式为：xxx.xxx(x只能是0~9数字）\r\n必须按格式输入！";

using Codes = dl::ChannelCodes;

// Produces space-separated hex for the mismatch warning in sentExactly.
QString hex(const Bytes& b) {
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()))
            .toHex(' '));
}

// Code k is 0x47C1 + 4k. The grid shows these as frequencies at 0.025 per step: channel 0 is
// 0x47C1 = 18369 → "459.225", and channel 15 is 18429 → "460.725", matching the 460M defaults.
Codes defaultCodes460() {
    Codes c{};
    for (std::size_t k = 0; k < c.size(); ++k) c[k] = static_cast<std::uint16_t>(0x47C1 + 4 * k);
    return c;
}

// A 'd' reply as the radio sends it: 20 transmit and 20 receive codes, high byte first.
Bytes tableReply(const Codes& tx, const Codes& rx) {
    // The 80-byte payload holds transmit codes at bytes 0–39 and receive codes at bytes 40–79, two
    // bytes each. Only the 16 grid channels are filled, and channels 16–19 stay zero. For example,
    // tx[0] = 0x47C1 puts 0x47 at byte 0 and 0xC1 at byte 1.
    Bytes data(80, 0);
    for (std::size_t k = 0; k < 16; ++k) {
        data[2 * k] = tx[k] >> 8;
        data[2 * k + 1] = tx[k] & 0xFF;
        data[40 + 2 * k] = rx[k] >> 8;
        data[40 + 2 * k + 1] = rx[k] & 0xFF;
    }
    return dl::buildRadioFrame('d', data);
}

// The rate code is the last payload byte. The rateReply rows show 0x40 read as 19200 and 0x55 as
// 9600.
Bytes airRateReply(std::uint8_t code) {
    return dl::buildRadioFrame('s', Bytes{0x20, 0xCC, 0xAC, 0x32, code});
}

// Reads a big-endian 16-bit code from two frame bytes, the same order tableReply writes.
std::uint16_t codeAt(const Bytes& frame, std::size_t at) {
    return static_cast<std::uint16_t>(frame[at] << 8 | frame[at + 1]);
}

// Channel numbers "0" to "15", as the comparison messages number them.
QStringList allChannels() {
    QStringList all;
    for (int k = 0; k < 16; ++k) all << QString::number(k);
    return all;
}

// Each channel is followed by ", ". The tail begins with a blank, so channels 0 and 3 give "请注意：频道
// 0, 3,  发射频率非默认值！" with two blanks before the tail.
QString differences(const QStringList& channels, const QString& tail) {
    QString m = "请注意：频道 ";
    for (const QString& k : channels) m += k + ", ";
    return m + tail;
}

// Types the attempts into the open dialog in turn ("<cancel>" presses Cancel) and closes it if
// it is still open after them.
void typeAttempts(TForm2& dialog, const QStringList& attempts) {
    // It stops as soon as the dialog hides, so attempts after an accepted password or a Cancel are
    // never typed.
    for (const QString& a : attempts) {
        if (!dialog.isVisible()) break;
        if (a == "<cancel>") {
            dialog.cancelButton()->click();
        } else {
            dialog.passwordEdit()->setText(a);
            dialog.okButton()->click();
        }
    }
    // Rejecting a dialog still open after the last attempt lets the permission call waiting on it
    // return.
    if (dialog.isVisible()) dialog.reject();
}

}  // namespace

class RadioTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void closedPortSendsNothing_data();
    void closedPortSendsNothing();
    void defaultsFillTheGrid_data();
    void defaultsFillTheGrid();
    void writeDefaultTable();
    void writeConvertsCells();
    void invalidCellStopsTheWrite_data();
    void invalidCellStopsTheWrite();
    void readBackFillsAndCompares_data();
    void readBackFillsAndCompares();
    void readBackWrittenBackUnchanged();
    void wrongPasswordsThenRightOne();
    void cancelledPermissionSendsNothing_data();
    void cancelledPermissionSendsNothing();
    void passThroughTarget_data();
    void passThroughTarget();
    void setAirRate_data();
    void setAirRate();
    void rateReply_data();
    void rateReply();
    void acknowledgementOrder();
    void shortRepliesIgnored();

private:
    // These accessors reach the widgets, grid and scripted prompter of the current bench.
    const TForm1::Widgets& w() const { return bench_->w(); }
    StringGrid* grid() const { return w().channelGrid; }
    ScriptedPrompter& prompter() { return bench_->prompter; }
    // Waits until the peer has received these bytes since the port was opened, and nothing else.
    bool sentExactly(const Bytes& bytes);
    // Proves that nothing was written before: the read request is the first thing the peer sees.
    bool nothingSentBefore();
    // Column 1 is the transmit frequency and column 2 the receive frequency; row r holds channel
    // r−1.
    void fillCells(const QString& text);
    // Sends a reply, then a 'b' acknowledgement as a marker; true once the marker's message
    // box has shown, so the reply before it has been handled too.
    bool replyThenMarker(const Bytes& reply);

    // It is rebuilt in init and destroyed in cleanup, so no window, peer traffic or prompt record
    // carries over between test functions.
    std::unique_ptr<PeerWindow> bench_;
};

void RadioTest::init() {
    bench_ = std::make_unique<PeerWindow>();
    // The peer is told how to answer identification before the window exists, so opening the port
    // later finds its replies ready.
    answerIdentity(bench_->peer);
    bench_->create();
    // Both radio features must be installed on the window for any of these tests to mean anything.
    QVERIFY(bench_->form->feature<RadioChannelsFeature>());
    QVERIFY(bench_->form->feature<RadioLinkFeature>());
}

void RadioTest::cleanup() {
    bench_.reset();
}

bool RadioTest::sentExactly(const Bytes& bytes) {
    // The wait lasts up to 5 s for at least as many bytes as expected, then 100 ms more so any
    // surplus arrives and makes the comparison fail. On a timeout the comparison still runs on
    // whatever came.
    if (QTest::qWaitFor([&] { return bench_->peer.received().size() >= bytes.size(); }, 5000))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // nothing more follows
    const Bytes got = bench_->peer.received();
    if (got == bytes) return true;
    qWarning("sent     %s\nexpected %s", qPrintable(hex(got)), qPrintable(hex(bytes)));
    return false;
}

bool RadioTest::nothingSentBefore() {
    // Clicking read after the action under test: the peer's buffer must then hold only kReadTable,
    // so any byte written earlier fails the check.
    w().readChannelsButton->click();
    return sentExactly(kReadTable);
}

void RadioTest::fillCells(const QString& text) {
    for (int row = 1; row <= 16; ++row) {
        grid()->setCell(1, row, text);
        grid()->setCell(2, row, text);
    }
}

bool RadioTest::replyThenMarker(const Bytes& reply) {
    // The count is taken before sending, so only a message added after it can satisfy the wait
    // below.
    const auto before = prompter().messages().size();
    bench_->peer.send(reply);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // longer than the packet gap
    bench_->peer.send(kTableWritten);
    return QTest::qWaitFor(
        [&] {
            const QStringList m = prompter().messages();
            // kTableWritten produces this message. Once it appears, the reply sent before it has
            // already been handled, because replies are handled in arrival order.
            return m.size() > before && m.last() == "写频道频率成功!";
        },
        5000);
}

// Helper used by every test that needs the port open: open it, forget identification traffic.
#define OPEN_PORT()                                                       \
    do {                                                                  \
        w().openButton->click();                                          \
        QCOMPARE(w().openButton->text(), QString("关闭串口"));            \
        QVERIFY(prompter().messages().isEmpty());                         \
        QTRY_VERIFY_WITH_TIMEOUT(!bench_->peer.received().empty(), 5000); \
        std::this_thread::sleep_for(std::chrono::milliseconds(100));      \
        bench_->peer.clearReceived();                                     \
        prompter().clearRecord();                                         \
    } while (0)

// Every button that talks to the radio checks the port first; showing the defaults does not.
void RadioTest::closedPortSendsNothing_data() {
    // Buttons are looked up by object name with findChild; the row names are their captions.
    QTest::addColumn<QString>("button");
    QTest::newRow("读回频率参数") << "Button13";
    QTest::newRow("设置频率参数") << "Button14";
    QTest::newRow("连接内置电台") << "Button16";
    QTest::newRow("设置空中波特率") << "Button18";
    QTest::newRow("查询空中波特率") << "Button19";
}

void RadioTest::closedPortSendsNothing() {
    QFETCH(QString, button);
    // Permission is granted in advance, so a request would pass. Expecting zero requests shows
    // that the port check comes before the permission dialog.
    prompter().answerPermission(true);
    bench_->form->findChild<QPushButton*>(button)->click();
    QCOMPARE(prompter().messages(), QStringList{"串口未打开!请先打开串口"});
    QCOMPARE(prompter().permissionRequests(), 0);
    prompter().clearRecord();
    // After opening the port, the peer must see the read request first, proving the closed-port
    // clicks wrote nothing.
    OPEN_PORT();
    QVERIFY(nothingSentBefore());
}

void RadioTest::defaultsFillTheGrid_data() {
    QTest::addColumn<bool>("band460");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    // The expected message ends in a blank, exactly as the window shows it.
    QTest::newRow("460M") << true << "该表默认的是 460MHZ 内置电台的频率，请注意！ "
                          << "459.225"
                          << "460.725";
    QTest::newRow("230M") << false << "该表默认的是 230MHZ 内置电台的频率，请注意！ "
                          << "230.625"
                          << "232.125";
}

void RadioTest::defaultsFillTheGrid() {
    QFETCH(bool, band460);
    QFETCH(QString, message);
    QFETCH(QString, first);
    QFETCH(QString, last);
    OPEN_PORT();
    (band460 ? w().band460Radio : w().band230Radio)->setChecked(true);
    // The rate combo starts with no item selected.
    QCOMPARE(w().airRateCombo->currentIndex(), -1);
    // The grid is filled after the box is closed.
    QString cellWhileBoxOpen = "unset";
    // The prompt hook runs while the box is open and records channel 0's transmit cell at that
    // moment.
    prompter().onPrompt([&](const auto&) { cellWhileBoxOpen = grid()->cell(1, 1); });
    w().showDefaultsButton->click();
    QCOMPARE(prompter().messages(), QStringList{message});
    // The cell was still empty while the box was open.
    QCOMPARE(cellWhileBoxOpen, QString());
    QCOMPARE(grid()->cell(1, 1), first);
    QCOMPARE(grid()->cell(2, 1), first);
    QCOMPARE(grid()->cell(1, 16), last);
    QCOMPARE(grid()->cell(2, 16), last);
    // Showing the defaults also selects 19200, the second item.
    QCOMPARE(w().airRateCombo->currentIndex(), 1);
    QCOMPARE(w().airRateCombo->currentText(), QString("19200"));
    // Showing the defaults writes nothing to the port.
    QVERIFY(nothingSentBefore());
}

void RadioTest::writeDefaultTable() {
    OPEN_PORT();
    w().showDefaultsButton->click();
    prompter().clearRecord();
    prompter().answerPermission(true);
    w().writeChannelsButton->click();
    // One write click makes exactly one permission request.
    QCOMPARE(prompter().permissionRequests(), 1);
    // 87 bytes: the 80-byte payload of 40 codes plus six bytes before it and one after, as the
    // offsets below use.
    QTRY_COMPARE_WITH_TIMEOUT(bench_->peer.received().size(), std::size_t{87}, 5000);
    const Bytes f = bench_->peer.received();
    // The fixed leading bytes, then channel 0's code 0x47C1 and channel 1's code 0x47C5.
    QCOMPARE(Bytes(f.begin(), f.begin() + 10),
             (Bytes{0x96, 0x55, 0x80, 0x61, 0x00, 0x00, 0x47, 0xC1, 0x47, 0xC5}));
    for (std::size_t k = 0; k < 16; ++k) {
        // Transmit code k sits at byte 6+2k and receive code k at 46+2k; both equal the defaults.
        QCOMPARE(codeAt(f, 6 + 2 * k), defaultCodes460()[k]);
        QCOMPARE(codeAt(f, 46 + 2 * k), defaultCodes460()[k]);
    }
    // Channels 16–19 have no grid rows and go out as zero.
    QCOMPARE(Bytes(f.begin() + 38, f.begin() + 46), Bytes(8, 0));  // channels 16-19
    QCOMPARE(Bytes(f.begin() + 78, f.begin() + 86), Bytes(8, 0));
    QCOMPARE(f.back(), std::uint8_t{0x22});
    // No status text until the radio acknowledges.
    QVERIFY(bench_->form->status() != "写频道频率成功!");
    QVERIFY(prompter().messages().isEmpty());
}

void RadioTest::writeConvertsCells() {
    OPEN_PORT();
    // Every other cell is an upper-case "X", and the expected frame sends each of them as code 0.
    // A lower-case "x" is refused in the invalid-cell rows.
    fillCells("X");
    grid()->setCell(1, 1, "463.130");
    grid()->setCell(2, 1, "46.3125");
    grid()->setCell(1, 2, "000.000");
    grid()->setCell(2, 16, "460.000");
    prompter().answerPermission(true);
    w().writeChannelsButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(bench_->peer.received().size(), std::size_t{87}, 5000);
    const Bytes f = bench_->peer.received();
    // The expected codes agree with the cell's digits divided by 25 and truncated, wherever the
    // dot stands: 463130/25 = 18525.2 → 18525, and "46.3125" has the digits 463125 → 18525.
    QCOMPARE(codeAt(f, 6), std::uint16_t{18525});
    QCOMPARE(codeAt(f, 46), std::uint16_t{18525});
    QCOMPARE(codeAt(f, 8), std::uint16_t{0});
    // Channel 15's receive code sits at byte 46 + 2×15. "460.000" gives 460000/25 = 18400.
    QCOMPARE(codeAt(f, 46 + 30), std::uint16_t{18400});
    // Only channel 0's transmit code and channels 0 and 15's receive codes are nonzero. Channel
    // 1's "000.000" and every "X" cell give 0.
    Codes rx{18525};
    rx[15] = 18400;
    QVERIFY(f == dl::buildWriteChannelsFrame({18525}, rx));
}

void RadioTest::invalidCellStopsTheWrite_data() {
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // Column 1 is transmit and column 2 receive, and channel = row − 1. The 463.12a and blank rows
    // expect no "\r\n" before the tail.
    QTest::newRow("channel 0 transmit empty") << 1 << 1 << ""
                                              << "频道0发射频率输入有误！\r\n" + kMsgTail;
    QTest::newRow("channel 5 receive 463.12a") << 2 << 6 << "463.12a"
                                               << "频道5接收频率输入有误！" + kMsgTail;
    QTest::newRow("channel 15 receive too long") << 2 << 16 << "463.1250"
                                                 << "频道15接收频率输入有误！\r\n" + kMsgTail;
    QTest::newRow("channel 9 transmit lower-case x") << 1 << 10 << "x"
                                                     << "频道9发射频率输入有误！\r\n" + kMsgTail;
    QTest::newRow("channel 3 transmit blank") << 1 << 4 << "463 125"
                                              << "频道3发射频率输入有误！" + kMsgTail;
    // 4631250/25 = 185250, which does not fit in 16 bits.
    QTest::newRow("channel 7 transmit code above 16 bits")
        << 1 << 8 << "4631250"
        << "频道7发射频率输入有误！\r\n" + kMsgTail;
    // 1638400/25 = 65536, one above the largest 16-bit code.
    QTest::newRow("channel 2 receive code above 16 bits")
        << 2 << 3 << "1638400"
        << "频道2接收频率输入有误！\r\n" + kMsgTail;
}

void RadioTest::invalidCellStopsTheWrite() {
    QFETCH(int, col);
    QFETCH(int, row);
    QFETCH(QString, text);
    QFETCH(QString, message);
    OPEN_PORT();
    w().showDefaultsButton->click();
    grid()->setCell(col, row, text);
    // A later bad cell is not reached: the first one found stops the scan.
    grid()->setCell(2, 16, row == 16 && col == 2 ? text : "bad");
    prompter().clearRecord();
    prompter().answerPermission(true);
    w().writeChannelsButton->click();
    QCOMPARE(prompter().messages(), QStringList{message});
    // A refused write leaves the bad cell as typed.
    QCOMPARE(grid()->cell(col, row), text);  // the grid is unchanged
    // Channel 0's transmit cell keeps its 460M default unless it is the cell under test.
    QCOMPARE(grid()->cell(1, 1), row == 1 && col == 1 ? text : QString("459.225"));
    // A refused write sends nothing.
    QVERIFY(nothingSentBefore());
}

void RadioTest::readBackFillsAndCompares_data() {
    QTest::addColumn<bool>("band460");
    // Each listed channel gets a non-default code in the reply; the others keep the 460M defaults.
    QTest::addColumn<QList<int>>("txChanged");  // channels whose transmit code is not default
    QTest::addColumn<QList<int>>("rxChanged");
    QTest::addColumn<QStringList>("messages");
    const QString tx = " 发射频率非默认值！";
    const QString rx = " 接收频率非默认值！";
    // When every code matches the selected band's defaults, a single success box shows instead of
    // the comparison boxes.
    QTest::newRow("defaults") << true << QList<int>{} << QList<int>{}
                              << QStringList{"读回频率成功，而且频率值为默认值！"};
    // With 230M selected, all 16 channels differ on both sides, giving one transmit box and one
    // receive box.
    QTest::newRow("460 data, 230M selected")
        << false << QList<int>{} << QList<int>{}
        << QStringList{differences(allChannels(), tx), differences(allChannels(), rx)};
    // Here the expected text is written out literally, in the same shape differences() builds.
    QTest::newRow("channels 0 and 3 transmit")
        << true << QList<int>{0, 3} << QList<int>{}
        << QStringList{"请注意：频道 0, 3,  发射频率非默认值！"};
    QTest::newRow("transmit then receive")
        << true << QList<int>{15} << QList<int>{2, 7}
        << QStringList{differences({"15"}, tx), differences({"2", "7"}, rx)};
}

void RadioTest::readBackFillsAndCompares() {
    QFETCH(bool, band460);
    QFETCH(QList<int>, txChanged);
    QFETCH(QList<int>, rxChanged);
    QFETCH(QStringList, messages);
    OPEN_PORT();
    (band460 ? w().band460Radio : w().band230Radio)->setChecked(true);
    Codes txCodes = defaultCodes460();
    Codes rxCodes = defaultCodes460();
    // 18522 shows as "463.050" and 0 as "000.000", the values the grid checks below expect.
    for (int k : txChanged) txCodes[k] = 18522;
    for (int k : rxChanged) rxCodes[k] = 0;
    // The status line is set before the comparison's boxes.
    QStringList statusAtBox;
    prompter().onPrompt([&](const auto&) { statusAtBox << bench_->form->status(); });
    // The table reply arrives without any read click, and it is handled all the same.
    bench_->peer.send(tableReply(txCodes, rxCodes));
    QTRY_COMPARE_WITH_TIMEOUT(prompter().messages(), messages, 5000);
    // Every box showed after the status line was already set.
    for (const QString& s : statusAtBox) QCOMPARE(s, QString("读回各频道频率成功!"));
    QCOMPARE(bench_->form->status(), QString("读回各频道频率成功!"));
    QCOMPARE(grid()->cell(1, 1), txChanged.contains(0) ? "463.050" : "459.225");
    QCOMPARE(grid()->cell(2, 3), rxChanged.contains(2) ? "000.000" : "459.425");
    QCOMPARE(grid()->cell(1, 16), txChanged.contains(15) ? "463.050" : "460.725");
}

// Read-back texts are in the form the write demands: writing them back sends the same codes.
void RadioTest::readBackWrittenBackUnchanged() {
    OPEN_PORT();
    Codes tx = defaultCodes460();
    Codes rx = defaultCodes460();
    // 18400, 18522 and 18525 show as "460.000", "463.050" and "463.125". Receive code 1, the
    // smallest nonzero code, shows as "000.025".
    tx[0] = 18400;
    tx[1] = 18522;
    tx[2] = 18525;
    rx[0] = 0;
    rx[4] = 1;
    bench_->peer.send(tableReply(tx, rx));
    QTRY_COMPARE_WITH_TIMEOUT(bench_->form->status(), QString("读回各频道频率成功!"), 5000);
    QCOMPARE(grid()->cell(1, 1), QString("460.000"));
    QCOMPARE(grid()->cell(1, 2), QString("463.050"));
    QCOMPARE(grid()->cell(1, 3), QString("463.125"));
    QCOMPARE(grid()->cell(2, 1), QString("000.000"));
    QCOMPARE(grid()->cell(2, 5), QString("000.025"));
    prompter().clearRecord();
    prompter().answerPermission(true);
    w().writeChannelsButton->click();
    // None of the read-back texts is refused, so no box shows.
    QVERIFY(prompter().messages().isEmpty());
    // The frame is built from the same codes that were read, so every text converts back to its
    // original code.
    QVERIFY(sentExactly(dl::buildWriteChannelsFrame(tx, rx)));
}

// The real dialog: another letter case and a trailing blank are refused, then the right
// password lets the write go on once; the next write asks again.
void RadioTest::wrongPasswordsThenRightOne() {
    OPEN_PORT();
    fillCells("X");
    // Each permission request shows the real dialog through the production prompter; its
    // wrong-password box is recorded with the other messages.
    TForm2 dialog;
    // The dialog's wrong-password box goes through the scripted prompter and is recorded with the
    // other messages.
    dialog.setMessageSink([this](const QString& text) { prompter().message(text); });
    QStringList attempts;
    // Only permission prompts drive the dialog; message prompts pass through untouched.
    prompter().onPrompt([&](const ScriptedPrompter::Prompt& p) {
        if (p.kind != ScriptedPrompter::Kind::Permission) return;
        // The typing is queued so it runs once askPermission is waiting on the dialog.
        QTimer::singleShot(0, &dialog, [&] { typeAttempts(dialog, attempts); });
        // The real dialog's outcome becomes the scripted prompter's answer for this request.
        prompter().answerPermission(QtPrompter(nullptr, &dialog).askPermission());
    });

    // The first two attempts differ from the accepted one only in letter case and a trailing
    // blank, and each is refused. The third is accepted, so the write proceeds.
    attempts = {"Quillmox", "quillmox ", "quillmox"};
    w().writeChannelsButton->click();
    QCOMPARE(prompter().messages(), (QStringList{"密码错误！", "密码错误！"}));
    // All cells are "X", so the write frame carries only zero codes.
    QVERIFY(sentExactly(dl::buildWriteChannelsFrame({}, {})));

    // Upper case is refused again, then Cancel ends the request, so no rate frame is written.
    attempts = {"QUILLMOX", "<cancel>"};
    w().setAirRateButton->click();
    QCOMPARE(prompter().messages(), (QStringList{"密码错误！", "密码错误！", "密码错误！"}));
    // The set-rate click asked again, even though the earlier write had been allowed.
    QCOMPARE(prompter().permissionRequests(), 2);
    w().readChannelsButton->click();
    // The peer holds only the earlier write and the read request, with nothing from the cancelled
    // set-rate.
    QVERIFY(sentExactly(dl::buildWriteChannelsFrame({}, {}) + kReadTable));
}

void RadioTest::cancelledPermissionSendsNothing_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("设置频率参数") << "Button14";
    QTest::newRow("设置空中波特率") << "Button18";
}

void RadioTest::cancelledPermissionSendsNothing() {
    QFETCH(QString, button);
    OPEN_PORT();
    fillCells("X");
    // The clock record is cleared so that only pauses from this click count.
    bench_->clock.clearRecord();
    prompter().answerPermission(false);
    bench_->form->findChild<QPushButton*>(button)->click();
    QCOMPARE(prompter().permissionRequests(), 1);
    QVERIFY(prompter().messages().isEmpty());
    // A refused action takes no pause, where an allowed set-rate pauses 500 ms.
    QVERIFY(bench_->clock.pauses().isEmpty());
    QVERIFY(nothingSentBefore());
}

void RadioTest::passThroughTarget_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<std::uint8_t>("target");
    QTest::addColumn<QString>("status");
    const QString hostModule = "主机模块已进入数据链直通方式！";
    const QString host = "主机已进入数据链直通方式！";
    // Only the exact label "仪器型号：Ardel" selects target 0x01 and the "主机" status. A trailing blank,
    // an empty model or an empty label all give 0x0A.
    QTest::newRow("Ardel") << "仪器型号：Ardel" << std::uint8_t{0x01} << host;
    QTest::newRow("Dunel") << "仪器型号：Dunel" << std::uint8_t{0x0A} << hostModule;
    QTest::newRow("not identified") << "仪器型号：" << std::uint8_t{0x0A} << hostModule;
    QTest::newRow("Ardel with a blank") << "仪器型号：Ardel " << std::uint8_t{0x0A} << hostModule;
    QTest::newRow("empty label") << "" << std::uint8_t{0x0A} << hostModule;
}

void RadioTest::passThroughTarget() {
    QFETCH(QString, model);
    QFETCH(std::uint8_t, target);
    QFETCH(QString, status);
    OPEN_PORT();
    w().modelLabel->setText(model);
    w().passThroughButton->click();
    QCOMPARE(bench_->form->status(), status);
    QVERIFY(prompter().messages().isEmpty());
    const std::uint8_t sum = target == 0x01 ? 0x16 : 0x1D;
    QVERIFY(sentExactly(Bytes{0x24, 0x24, 0x47, 0x51, 0x01, 0x00, target, sum, 0x0D, 0x0A}));
    // Sent again on every click.
    w().passThroughButton->click();
    // A second click adds a second identical frame after the first.
    QVERIFY(sentExactly(dl::buildPassThroughFrame(target) + dl::buildPassThroughFrame(target)));
}

void RadioTest::setAirRate_data() {
    QTest::addColumn<int>("item");  // -1: untouched, the text "19200" with nothing selected
    // Then typed over the whole text as a user does; "<clear>" empties it, "" leaves it.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Bytes>("frame");
    // With nothing selected, the combo's text "19200" sends the 19200 frame.
    QTest::newRow("untouched") << -1 << "" << kRate19200;
    QTest::newRow("9600") << 0 << "" << kRate9600;
    QTest::newRow("19200") << 1 << "" << kRate19200;
    // Any text other than exactly "9600", whether empty, 4800 or 96000, sends the 19200 frame.
    QTest::newRow("9600, then cleared") << 0 << "<clear>" << kRate19200;
    QTest::newRow("9600, then 4800 typed") << 0 << "4800" << kRate19200;
    QTest::newRow("9600, then 96000 typed") << 0 << "96000" << kRate19200;
    QTest::newRow("9600, typed again") << 0 << "9600" << kRate9600;
}

// The rate frame, 500 ms, then the query: the pause comes after the rate frame has gone out
// and before the query is written.
void RadioTest::setAirRate() {
    QFETCH(int, item);
    QFETCH(QString, typed);
    QFETCH(Bytes, frame);
    OPEN_PORT();
    // Selecting an item comes before typing, so the typing replaces the selected item's text.
    if (item >= 0) w().airRateCombo->setCurrentIndex(item);
    if (!typed.isEmpty()) {
        QLineEdit* edit = w().airRateCombo->lineEdit();
        // Selecting all makes the typed keys replace the whole text, as a user overtyping would.
        edit->selectAll();
        if (typed == "<clear>")
            QTest::keyClick(edit, Qt::Key_Backspace);
        else
            QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), typed == "<clear>" ? QString() : typed);
    }
    Bytes sentAtPause;
    // The hook runs inside the clock's 500 ms pause. After one event pass it waits up to 5 s (500
    // × 10 ms) for the rate frame, then 100 ms more, and records what the peer had by then.
    bench_->clock.onPause([&](int) {
        QTest::qWait(0);
        for (int i = 0; i < 500 && bench_->peer.received().size() < frame.size(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        sentAtPause = bench_->peer.received();
    });
    bench_->clock.clearRecord();
    prompter().answerPermission(true);
    w().setAirRateButton->click();
    // Exactly one pause, of 500 ms.
    QCOMPARE(bench_->clock.pauses(), QList<int>{500});
    // At the pause only the rate frame had arrived, not the query.
    QCOMPARE(sentAtPause, frame);
    // The query follows the rate frame.
    QVERIFY(sentExactly(frame + kQueryRate));
    QVERIFY(prompter().messages().isEmpty());
}

void RadioTest::rateReply_data() {
    QTest::addColumn<std::uint8_t>("code");
    QTest::addColumn<QString>("status");
    QTest::newRow("0x40") << std::uint8_t{0x40} << "现用电台空中波特率：19200";
    QTest::newRow("0x55") << std::uint8_t{0x55} << "现用电台空中波特率：9600";
    // Codes other than 0x40 and 0x55 leave the status line as it was.
    QTest::newRow("0x41") << std::uint8_t{0x41} << "before";
    QTest::newRow("0x00") << std::uint8_t{0x00} << "before";
}

void RadioTest::rateReply() {
    QFETCH(std::uint8_t, code);
    QFETCH(QString, status);
    OPEN_PORT();
    w().queryAirRateButton->click();
    QVERIFY(sentExactly(kQueryRate));
    // The status is set after the query has gone, so any change comes from the reply.
    bench_->form->setStatus("before");
    QStringList statusAtBox;
    prompter().onPrompt([&](const auto&) { statusAtBox << bench_->form->status(); });
    QVERIFY(replyThenMarker(airRateReply(code)));
    // The only box is the marker's. The status captured with it is the one the rate reply left,
    // because the marker's own status comes after its box.
    QCOMPARE(statusAtBox, QStringList{status});  // the marker's box shows before its status
    QCOMPARE(prompter().messages(), QStringList{"写频道频率成功!"});
}

// 'q' sets the status line before its box; 'b' shows its box before the status line.
void RadioTest::acknowledgementOrder() {
    OPEN_PORT();
    bench_->form->setStatus("before");
    QStringList statusAtBox;
    prompter().onPrompt([&](const auto&) { statusAtBox << bench_->form->status(); });
    // The peer sends the rate acknowledgement unprompted.
    bench_->peer.send(kRateWritten);
    QTRY_COMPARE_WITH_TIMEOUT(prompter().messages(), QStringList{"写电台空中波特率成功!"}, 5000);
    QCOMPARE(statusAtBox, QStringList{"写电台空中波特率成功!"});
    QCOMPARE(bench_->form->status(), QString("写电台空中波特率成功!"));

    bench_->form->setStatus("before");
    bench_->peer.send(kTableWritten);
    QTRY_COMPARE_WITH_TIMEOUT(prompter().messages().size(), qsizetype(2), 5000);
    QCOMPARE(prompter().messages().last(), QString("写频道频率成功!"));
    // The table acknowledgement's box showed while the status was still "before".
    QCOMPARE(statusAtBox.last(), QString("before"));
    QCOMPARE(bench_->form->status(), QString("写频道频率成功!"));
}

// A 'd' reply without channel 15's receive code and an 's' reply without the rate code are not
// read; nor is a packet whose count byte is 0.
void RadioTest::shortRepliesIgnored() {
    OPEN_PORT();
    // Cut to 77 bytes, the frame keeps only byte 76 of channel 15's receive code at bytes 76–77,
    // which leaves that code incomplete.
    Bytes table = tableReply(defaultCodes460(), defaultCodes460());
    table.resize(77);
    Bytes rate = airRateReply(0x55);
    // With six bytes before the payload, 10 bytes keep the payload through index 9 and drop the
    // rate code at index 10.
    rate.resize(10);
    Bytes zeroCount = tableReply(defaultCodes460(), defaultCodes460());
    zeroCount[1] = 0;
    QString statusAtBox;
    prompter().onPrompt([&](const auto&) { statusAtBox = bench_->form->status(); });
    // Each reply is followed by the marker. The status stays "before" and only the marker's box
    // shows, so none of the three replies was read.
    for (const Bytes& reply : {table, rate, zeroCount}) {
        bench_->form->setStatus("before");
        prompter().clearRecord();
        QVERIFY(replyThenMarker(reply));
        QCOMPARE(statusAtBox, QString("before"));
        QCOMPARE(prompter().messages(), QStringList{"写频道频率成功!"});
    }
    // The grid stays empty, so no partial table was written into it.
    for (int row = 1; row <= 16; ++row) {
        QCOMPARE(grid()->cell(1, row), QString());
        QCOMPARE(grid()->cell(2, row), QString());
    }
}

// QTEST_MAIN creates the QApplication the window needs and runs the private slots in order.
QTEST_MAIN(RadioTest)
#include "radio_test.moc"
