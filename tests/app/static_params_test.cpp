// The static recording parameters on a scripted pty receiver: the input checks of the interval
// and cut-off fields, the frames of "读回参数" and "设置参数" with their pauses and the defaults
// put into empty fields, and the 'F' 'J' / 'F' 'K' replies.
#include "app/static_params.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/connection.h"
#include "app/main_window.h"
#include "link/static_frames.h"
#include "static_data_harness.h"

using namespace static_test;

namespace {

// The prompter records these exact texts and each test compares them character for character, so
// the tool's wording must match them exactly.
const QString kIntervalTooLarge = "采集间隔不能大于60秒！";
const QString kCutoffTooLarge = "截止角不能大于89度！";
const QString kNotDigits = "不能输入非数字字符！";
const QString kRead = "已读取设置参数！";

}  // namespace

// QTest runs each private slot as a test and feeds every slot ending in _data, row by row, to the
// slot of the same name without it.
class StaticParamsTest : public QObject {
    Q_OBJECT
private slots:
    void inputCheck_data();
    void inputCheck();
    void typedTextIsChecked();
    void writeSendsFieldsAndDefaults_data();
    void writeSendsFieldsAndDefaults();
    void readBackSendsBothRequests();
    void replies_data();
    void replies();
    void readBackBytesWrittenBack_data();
    void readBackBytesWrittenBack();
    void closedPortSendsNothing();
};

// Each row names the field (cutoff true for the cut-off field), the text set, the messages
// expected and the text the field shows afterwards.
void StaticParamsTest::inputCheck_data() {
    QTest::addColumn<bool>("cutoff");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QString>("shown");
    const QStringList none;
    // Zero, the limits and an empty text pass without a message and stay as set.
    QTest::newRow("interval 0") << false << "0" << none << "0";
    QTest::newRow("interval 60") << false << "60" << none << "60";
    QTest::newRow("interval empty") << false << "" << none << "";
    // A refused interval falls back to "5" and a refused cut-off to "12", the start-up texts.
    QTest::newRow("interval 61") << false << "61" << QStringList{kIntervalTooLarge} << "5";
    QTest::newRow("interval 100, by its length")
        << false << "100" << QStringList{kIntervalTooLarge} << "5";
    QTest::newRow("interval 5a") << false << "5a" << QStringList{kNotDigits} << "5";
    QTest::newRow("interval blank and digit") << false << " 7" << QStringList{kNotDigits} << "5";
    QTest::newRow("interval Chinese character, two GBK bytes")
        << false << "中" << QStringList{kNotDigits} << "5";
    // The rows fix the order of the checks: a text of more than two GBK bytes is too large before
    // any digit is looked at, so "5中" (three bytes) and "100" give the size message, while "中"
    // (two bytes) and " 7" reach the digit check.
    QTest::newRow("interval digit and Chinese character, three GBK bytes")
        << false << "5中" << QStringList{kIntervalTooLarge} << "5";
    QTest::newRow("cut-off 89") << true << "89" << none << "89";
    QTest::newRow("cut-off 0") << true << "0" << none << "0";
    QTest::newRow("cut-off 90") << true << "90" << QStringList{kCutoffTooLarge} << "12";
    QTest::newRow("cut-off 100") << true << "100" << QStringList{kCutoffTooLarge} << "12";
    QTest::newRow("cut-off 5a") << true << "5a" << QStringList{kNotDigits} << "12";
    QTest::newRow("cut-off Chinese character") << true << "度" << QStringList{kNotDigits} << "12";
}

// Any change of the text is checked (here set by code, as a reply sets it); a refused text
// gives one message and the field shows its reset text, which passes the check.
void StaticParamsTest::inputCheck() {
    QFETCH(bool, cutoff);
    QFETCH(QString, text);
    QFETCH(QStringList, messages);
    QFETCH(QString, shown);
    PeerWindow win(false);
    win.create();
    QLineEdit* edit = cutoff ? win.w().cutoffEdit : win.w().intervalEdit;
    edit->setText(text);
    QCOMPARE(win.prompter.messages(), messages);
    QCOMPARE(edit->text(), shown);
}

void StaticParamsTest::typedTextIsChecked() {
    PeerWindow win(false);
    win.create();
    QLineEdit* edit = win.w().intervalEdit;
    edit->selectAll();
    QTest::keyClicks(edit, "61");  // "6" passes, "61" does not
    QCOMPARE(win.prompter.messages(), QStringList{kIntervalTooLarge});
    QCOMPARE(edit->text(), QString("5"));
    edit->selectAll();
    // "4" passes on its own; "4x" is refused as non-digit and the field returns to "5", not to the
    // "4" it just held.
    QTest::keyClicks(edit, "4x");
    // The record is not cleared between the two typings, so the second refusal is appended after
    // the first.
    QCOMPARE(win.prompter.messages(), (QStringList{kIntervalTooLarge, kNotDigits}));
    QCOMPARE(edit->text(), QString("5"));
}

void StaticParamsTest::writeSendsFieldsAndDefaults_data() {
    QTest::addColumn<QStringList>("fields");  // interval, cut-off, prefix, serial number
    QTest::addColumn<QStringList>("after");   // the four field texts after the click
    QTest::addColumn<QByteArray>("intervalFrame");
    QTest::addColumn<QByteArray>("prefixFrame");
    // fj builds an 'F' 'J' interval write from interval and cut-off; fk builds an 'F' 'K' prefix
    // write from a prefix byte and the first three characters of a serial text.
    auto fj = [](std::uint8_t i, std::uint8_t c) {
        return qbytes(dunel::link::buildIntervalWriteRequest(i, c));
    };
    auto fk = [](char p, const char* s) {
        return qbytes(dunel::link::buildPrefixWriteRequest(
            static_cast<std::uint8_t>(p),
            {std::uint8_t(s[0]), std::uint8_t(s[1]), std::uint8_t(s[2])}));
    };
    // The first two rows give the interval frame as literal bytes rather than through fj, so the
    // builder's layout is checked too; both rows share it because an empty interval and cut-off
    // default to the start-up values.
    QTest::newRow("start-up texts")
        << QStringList{"5", "12", "0", "001"} << QStringList{"5", "12", "0", "001"}
        << QByteArray::fromHex("2424464A0200050C070D0A") << fk('0', "001");
    // Empty prefix and serial number become "0" and "000"; the serial default is not the start-up
    // "001".
    QTest::newRow("empty fields get their defaults")
        << QStringList{"", "", "", ""} << QStringList{"5", "12", "0", "000"}
        << QByteArray::fromHex("2424464A0200050C070D0A") << fk('0', "000");
    QTest::newRow("limits 0 and 89")
        << QStringList{"0", "89", "B", "123"} << QStringList{"0", "89", "B", "123"} << fj(0, 89)
        << fk('B', "123");
    QTest::newRow("serial number 7 is padded to 007")
        << QStringList{"60", "0", "A", "7"} << QStringList{"60", "0", "A", "007"} << fj(60, 0)
        << fk('A', "007");
    QTest::newRow("serial number 42 is padded to 042")
        << QStringList{"5", "12", "0", "42"} << QStringList{"5", "12", "0", "042"} << fj(5, 12)
        << fk('0', "042");
    // Only the first three characters go out; the field keeps all five.
    QTest::newRow("serial number 12345 is sent as 123")
        << QStringList{"5", "12", "0", "12345"} << QStringList{"5", "12", "0", "12345"} << fj(5, 12)
        << fk('0', "123");
    // The prefix loses its blanks in the frame but keeps them in the field; the serial " 9" is two
    // characters and is padded on the left to "0 9", blank kept, in both field and frame.
    QTest::newRow("prefix and serial number trimmed")
        << QStringList{"5", "12", " C ", " 9"} << QStringList{"5", "12", " C ", "0 9"} << fj(5, 12)
        << fk('C', "0 9");
}

void StaticParamsTest::writeSendsFieldsAndDefaults() {
    QFETCH(QStringList, fields);
    QFETCH(QStringList, after);
    QFETCH(QByteArray, intervalFrame);
    QFETCH(QByteArray, prefixFrame);
    PeerWindow win;
    QVERIFY(openWindow(win));
    const auto& w = win.w();
    QLineEdit* edits[] = {w.intervalEdit, w.cutoffEdit, w.prefixEdit, w.fileSnEdit};
    for (int i = 0; i < 4; ++i) edits[i]->setText(fields[i]);
    // Setting the fields runs the input check, so an empty record proves no row text was refused
    // before the click.
    QVERIFY(win.prompter.messages().isEmpty());

    w.setStaticButton->click();
    QStringList shown;
    for (QLineEdit* e : edits) shown << e->text();
    QCOMPARE(shown, after);
    // The single 500 ms pause is asked of the manual clock, so no real time passes.
    QCOMPARE(win.clock.pauses(), QList<int>{500});
    QCOMPARE(win.form->status(), QString("设置截止角和采集间隔参数......"));
    // writtenSoFar waits for its marker, so both frames have reached the peer, interval frame
    // first, with nothing between or after them.
    QCOMPARE(qbytes(writtenSoFar(win)), intervalFrame + prefixFrame);
    QVERIFY(win.prompter.prompts().isEmpty());
}

void StaticParamsTest::readBackSendsBothRequests() {
    PeerWindow win;
    QVERIFY(openWindow(win));
    win.w().readStaticButton->click();
    QCOMPARE(win.form->status(), QString("读截止角和采集间隔参数！"));
    // The read-back pauses 400 ms once and sends the interval request before the prefix request.
    QCOMPARE(win.clock.pauses(), QList<int>{400});
    QCOMPARE(writtenSoFar(win),
             dunel::link::buildIntervalReadRequest() + dunel::link::buildPrefixReadRequest());
}

void StaticParamsTest::replies_data() {
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QStringList>("fields");  // interval, cut-off, prefix, serial number
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("messages");
    const QStringList startup{"5", "12", "0", "001"};
    const QString opened = "已打开串口7";
    auto frame = [](char second, const Bytes& payload) {
        return qbytes(dunel::link::buildReceiverFrame('F', second, payload));
    };
    // An 'F' 'J' with two bytes fills interval and cut-off, each through its own check: 90 is
    // refused and reset to "12" while 60 is kept.
    QTest::newRow("read-back 60 and 90: the cut-off is refused")
        << frame('J', {0x3C, 0x5A}) << QStringList{"60", "12", "0", "001"} << kRead
        << QStringList{kCutoffTooLarge};
    QTest::newRow("read-back 0 and 89")
        << frame('J', {0, 89}) << QStringList{"0", "89", "0", "001"} << kRead << QStringList{};
    QTest::newRow("read-back 61 and 15: the interval is refused")
        << frame('J', {61, 15}) << QStringList{"5", "15", "0", "001"} << kRead
        << QStringList{kIntervalTooLarge};
    // An empty 'F' 'J' is the write acknowledgement: only the status changes.
    QTest::newRow("write acknowledged")
        << frame('J', {}) << startup << QString("已设置截止角和采集间隔参数！") << QStringList{};
    // 'F' 'K' replies leave the status at the port-opened text; four bytes fill the prefix and the
    // serial number.
    QTest::newRow("prefix and serial number")
        << frame('K', {'A', '1', '2', '3'}) << QStringList{"5", "12", "A", "123"} << opened
        << QStringList{};
    QTest::newRow("prefix write acknowledged")
        << frame('K', {}) << startup << opened << QStringList{};
    // Payloads of any other length are dropped without touching the fields or the status.
    QTest::newRow("'F' 'J' of length 3 is ignored")
        << frame('J', {1, 2, 3}) << startup << opened << QStringList{};
    QTest::newRow("'F' 'K' of length 2 is ignored")
        << frame('K', {'A', '1'}) << startup << opened << QStringList{};
    // The literal frame announces a payload longer than it carries, so nothing is taken from it.
    QTest::newRow("'F' 'J' cut short of its payload is ignored")
        << QByteArray::fromHex("2424464A02003C") << startup << opened << QStringList{};
}

void StaticParamsTest::replies() {
    QFETCH(QByteArray, packet);
    QFETCH(QStringList, fields);
    QFETCH(QString, status);
    QFETCH(QStringList, messages);
    PeerWindow win;
    QVERIFY(openWindow(win));
    QCOMPARE(win.form->status(), QString("已打开串口7"));
    win.peer.send(Bytes(packet.begin(), packet.end()));
    // settle returns only after the packet was handled, so the fields below show its effect.
    QVERIFY(settle(win));
    const auto& w = win.w();
    QCOMPARE((QStringList{w.intervalEdit->text(), w.cutoffEdit->text(), w.prefixEdit->text(),
                          w.fileSnEdit->text()}),
             fields);
    QCOMPARE(win.form->status(), status);
    QCOMPARE(win.prompter.messages(), messages);
}

void StaticParamsTest::readBackBytesWrittenBack_data() {
    QTest::addColumn<QString>("editedSerial");  // null: not edited
    QTest::addColumn<QByteArray>("prefixFrame");
    // Read: prefix 0xB2 (a lead byte without its second byte), serial number 0x80 0xFF '1'.
    QTest::newRow("nothing edited: as read")
        << QString() << qbytes(dunel::link::buildPrefixWriteRequest(0xB2, {0x80, 0xFF, '1'}));
    // Editing the serial number replaces its read bytes with the typed text padded to "007", while
    // the prefix still goes back as the byte read.
    QTest::newRow("an edited serial number as typed")
        << "7" << qbytes(dunel::link::buildPrefixWriteRequest(0xB2, {'0', '0', '7'}));
}

// The hidden prefix and serial number go back with the bytes they were read with, even when
// those are not GBK, until the field is edited.
void StaticParamsTest::readBackBytesWrittenBack() {
    QFETCH(QString, editedSerial);
    QFETCH(QByteArray, prefixFrame);
    PeerWindow win;
    QVERIFY(openWindow(win));
    win.peer.send(dunel::link::buildReceiverFrame('F', 'K', Bytes{0xB2, 0x80, 0xFF, '1'}));
    QVERIFY(settle(win));
    // Setting the serial field is what drops its stored bytes; the prefix field is never touched.
    if (!editedSerial.isNull()) win.w().fileSnEdit->setText(editedSerial);
    win.w().setStaticButton->click();
    // Comparing hex with spaces makes a mismatch print readable bytes; interval and cut-off are
    // still at their start-up 5 and 12.
    QCOMPARE(qbytes(writtenSoFar(win)).toHex(' '),
             (qbytes(dunel::link::buildIntervalWriteRequest(5, 12)) + prefixFrame).toHex(' '));
}

void StaticParamsTest::closedPortSendsNothing() {
    PeerWindow win;
    QVERIFY(win.peer.ok());
    win.create();
    win.w().readStaticButton->click();
    win.w().setStaticButton->click();
    QCOMPARE(win.prompter.messages(), QStringList(2, "串口未打开!请先打开串口"));
    QVERIFY(win.clock.pauses().isEmpty());
    // A real 100 ms wait gives any stray write time to reach the peer before its record is
    // checked.
    QTest::qWait(100);
    QVERIFY(win.peer.received().empty());
}

QTEST_MAIN(StaticParamsTest)
#include "static_params_test.moc"
