// The "其它设置" page on the real window and device against a scripted receiver on a pty: the
// GGA and output-off byte sequences with their pauses, the signal-test toggle, the monitor's
// clear and pause buttons, and the monitor switch across page changes.
#include "app/diagnostics.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <thread>

#include "app/main_window.h"
#include "link/board_packet.h"
#include "link/receiver_frame.h"
#include "shell_harness.h"

using namespace shell_test;
namespace dlink = dunel::link;

namespace {

// Both sides of each byte comparison go through this, so a mismatch prints as lowercase hex pairs
// split by spaces rather than raw bytes.
QByteArray hex(const Bytes& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())).toHex(' ');
}
// Parses the spaced hex literals below; QByteArray::fromHex skips the spaces, so "02 00 64" gives
// the three bytes 0x02, 0x00, 0x64.
Bytes fromHex(const char* h) {
    const QByteArray a = QByteArray::fromHex(h);
    return Bytes(a.begin(), a.end());
}
// Adds one zero byte after the text, so "saveconfig\r\n" (12 characters) goes out as 13 bytes, the
// size the row names count.
Bytes withNul(std::string_view text) {
    return bytesOf(text) + Bytes{0};
}

}  // namespace

// Each test function and data row gets its own window and pty peer, built in init and torn down in
// cleanup.
class DiagnosticsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void byteSequences_data();
    void byteSequences();
    void signalTestToggles();
    void portClosedSendsNothing();
    void clearAndPause();
    void monitorAcrossPageChanges_data();
    void monitorAcrossPageChanges();
    void textShowsBeforeThePageWasOpened();

private:
    const TForm1::Widgets& w() { return win_->w(); }
    void open() { QVERIFY(win_->openPort()); }

    // Owned here and replaced for every row, so no port state, pause hook or recorded message
    // carries from one row to the next.
    std::unique_ptr<PeerWindow> win_;
};

void DiagnosticsTest::init() {
    win_ = std::make_unique<PeerWindow>();
    // The peer is scripted to answer identity requests before the window exists, so open() can
    // finish its identification reads.
    answerIdentity(win_->peer, Bytes(30, 0));
    win_->create();
}

void DiagnosticsTest::cleanup() {
    // byteSequences leaves a pause hook holding references to its own locals; clearing it before
    // the window goes keeps any later pause from reaching them.
    win_->clock.onPause({});
    win_.reset();
}

void DiagnosticsTest::byteSequences_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<int>>("pauses");
    QTest::addColumn<QList<int>>("sizes");  // bytes received when each pause starts
    // The 19-byte frame goes out, then a pause; 20 characters plus the zero byte follow, then the
    // second pause, so the counts there are 19 and 19 + 21 = 40.
    QTest::newRow("COM1输出GGA: 19 + 21 + 13")
        << "Button22"
        << hex(fromHex("02 00 64 0D 00 00 00 03 00 01 00 07 04 06 00 03 00 89 03") +
               withNul("log gpgga ontime 1\r\n") + withNul("saveconfig\r\n"))
        << QList<int>{100, 100} << QList<int>{19, 40};
    // "log com2 gpgga ontime 1\r\n" is 25 characters, 26 with its zero byte, so the second pause
    // sees 19 + 26 = 45.
    QTest::newRow("COM2输出GGA: 19 + 26 + 13")
        << "Button23"
        << hex(fromHex("02 00 64 0D 00 00 00 03 00 01 00 07 04 06 01 03 00 8A 03") +
               withNul("log com2 gpgga ontime 1\r\n") + withNul("saveconfig\r\n"))
        << QList<int>{100, 100} << QList<int>{19, 45};
    // Only one pause, of 500, between the 11 bytes of "Unlogall\r\n" plus zero and the 19-byte
    // frame.
    QTest::newRow("关闭GPRS输出: 11 + 19")
        << "Button27"
        << hex(withNul("Unlogall\r\n") +
               fromHex("02 00 64 0D 00 00 00 03 00 01 00 07 04 FF 00 00 00 7F 03"))
        << QList<int>{500} << QList<int>{11};
}

void DiagnosticsTest::byteSequences() {
    QFETCH(QString, button);
    QFETCH(QByteArray, bytes);
    QFETCH(QList<int>, pauses);
    QFETCH(QList<int>, sizes);
    open();
    // At each pause, how many bytes the receiver has got: the click handler is blocked in the
    // pause, so nothing written after it can have arrived.
    QList<int> sizesAtPauses;
    win_->clock.onPause([this, &sizesAtPauses, &sizes](int) {
        // QList::value gives 0 past the end, so a pause beyond the expected ones waits for nothing
        // and only records what has come.
        const int want = sizes.value(sizesAtPauses.size());
        QElapsedTimer t;
        t.start();
        // Waits at most 5 s for the expected count, then 20 ms more so any extra bytes written
        // early would show up in the recorded size.
        while (int(win_->peer.received().size()) < want && t.elapsed() < 5000)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sizesAtPauses << int(win_->peer.received().size());
    });
    // Found by object name, which is why the rows give names such as "Button22" rather than widget
    // pointers.
    auto* b = win_->form->findChild<QPushButton*>(button);
    QVERIFY(b);
    b->click();
    QCOMPARE(win_->clock.pauses(), pauses);
    QCOMPARE(sizesAtPauses, sizes);
    QTRY_COMPARE_WITH_TIMEOUT(hex(win_->peer.received()), bytes, 10000);
    QVERIFY(win_->prompter.messages().isEmpty());
}

void DiagnosticsTest::signalTestToggles() {
    open();
    // Cleared first so the status compared below is only the text the toggle sets.
    win_->form->setStatus("");
    w().signalTestButton->click();
    QCOMPARE(w().signalTestButton->text(), QString("停止测试GPRS信号强度"));
    QCOMPARE(win_->form->status(), QString("已发GPRS查信号强度命令！\r\n"));
    w().signalTestButton->click();
    QCOMPARE(w().signalTestButton->text(), QString("测试GPRS信号强度"));
    QCOMPARE(win_->form->status(), QString("已停止GPRS查信号强度！\r\n"));
    // 8 bytes each, without CR LF.
    QTRY_COMPARE_WITH_TIMEOUT(hex(win_->peer.received()),
                              hex(fromHex("24 24 47 51 01 00 03 14 24 24 47 51 01 00 00 17")),
                              10000);
}

void DiagnosticsTest::portClosedSendsNothing() {
    // init never opens the port, so each of the four clicks meets the guard: four identical
    // messages, no pause and no bytes out.
    for (QPushButton* b :
         {w().gga1Button, w().gga2Button, w().gprsOutputOffButton, w().signalTestButton})
        b->click();
    QCOMPARE(win_->prompter.messages(), QStringList(4, "串口未打开!请先打开串口"));
    QCOMPARE(w().signalTestButton->text(), QString("测试GPRS信号强度"));
    QVERIFY(win_->clock.pauses().isEmpty());
    QVERIFY(win_->peer.received().empty());
}

void DiagnosticsTest::clearAndPause() {
    w().monitorMemo->setPlainText("a\nb");
    w().clearMonitorButton->click();
    QCOMPARE(w().monitorMemo->toPlainText(), QString());

    w().pauseMonitorButton->click();
    QCOMPARE(w().pauseMonitorButton->text(), QString("继续显示"));
    // The pause button flips the form's monitor switch and its own caption together.
    QVERIFY(!win_->form->monitorEnabled);
    w().pauseMonitorButton->click();
    QCOMPARE(w().pauseMonitorButton->text(), QString("暂停显示"));
    QVERIFY(win_->form->monitorEnabled);
    QVERIFY(win_->prompter.messages().isEmpty());  // neither needs the port
}

void DiagnosticsTest::monitorAcrossPageChanges_data() {
    // Steps: "g", "v", "o" switch to the GPRS, VPN or other page; "p" presses the pause
    // button. `monitor` is the switch after each step.
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("monitor");
    // Trace of "ogovo": other page 1, GPRS 0, other 1, VPN 0, other 1.
    QTest::newRow("leaving the other page turns it off, coming back on") << "ogovo"
                                                                         << "10101";
    QTest::newRow("GPRS to VPN turns it on") << "ovgvg"
                                             << "10111";
    // "opgo": pausing gives 0, GPRS keeps 0, and returning to the other page leaves it 0 because
    // the pause still holds.
    QTest::newRow("paused: coming back keeps it off") << "opgo"
                                                      << "1000";
    QTest::newRow("paused, resumed on another page") << "opgpo"
                                                     << "10011";
    QTest::newRow("paused on the GPRS page, switching pages") << "pvgpv"
                                                              << "00011";
}

void DiagnosticsTest::monitorAcrossPageChanges() {
    QFETCH(QString, steps);
    QFETCH(QString, monitor);
    QVERIFY(win_->form->monitorEnabled);
    QString got;
    // One character per step, so got has as many characters as steps and lines up with monitor
    // position by position.
    for (QChar step : steps) {
        if (step == 'p')
            w().pauseMonitorButton->click();
        else
            w().notebook->setCurrentWidget(step == 'g'   ? w().gprsPage
                                           : step == 'v' ? w().vpnPage
                                                         : w().otherPage);
        got += win_->form->monitorEnabled ? '1' : '0';
    }
    QCOMPARE(got, monitor);
}

// The memo fills while its page is hidden, from start-up on; after leaving the page it stops.
void DiagnosticsTest::textShowsBeforeThePageWasOpened() {
    open();
    // The GPRS page is current after start-up, so the memo fills while the other page has never
    // been shown.
    QCOMPARE(w().notebook->currentWidget(), w().gprsPage);
    win_->peer.send(bytesOf("+CSQ: 21,99\r\n"));
    QTRY_COMPARE_WITH_TIMEOUT(w().monitorMemo->toPlainText(), QString("+CSQ: 21,99"), 10000);

    w().notebook->setCurrentWidget(w().otherPage);
    w().notebook->setCurrentWidget(w().vpnPage);
    QVERIFY(!win_->form->monitorEnabled);
    win_->peer.send(bytesOf("+CSQ: 5,99\r\n"));
    // The frame sent after the text is handled after it, so once its status appears the memo still
    // holding only the first line shows the second was dropped, not late.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    win_->peer.send(dlink::buildReceiverFrame('G', 'V'));  // marker: its status shows it arrived
    QTRY_COMPARE_WITH_TIMEOUT(win_->form->status(), QString("参数设置成功！"), 10000);
    QCOMPARE(w().monitorMemo->toPlainText(), QString("+CSQ: 21,99"));
}

QTEST_MAIN(DiagnosticsTest)
#include "diagnostics_test.moc"
