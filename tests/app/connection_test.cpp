// The serial connection on a real pseudo-terminal: the port list, opening with the board's
// quietening sequence, the open error, the port guard, the baud restore and a lost device.
#include "app/connection.h"

#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "app/identification.h"
#include "app/main_window.h"
#include "app/receive_handler.h"
#include "comm/RkCommDevice.h"
#include "link/board_packet.h"
#include "link/receiver_frame.h"
#include "shell_harness.h"

using namespace shell_test;
using dunel::app::ConnectionFeature;
using dunel::app::IdentificationFeature;
using dunel::app::PortCloseReason;

namespace {

// The messages as the user reads them.
const QString kPortLost = "串口已断开！\r\n串口设备已被移除或不再响应，请检查连接后重新打开串口。";
const QString kInstrumentTimeout = "读取仪器信息超时！\r\n请检查接收机是否连接正确！";
const QString kProductTimeout = "读取产品信息超时！\r\n请检查接收机是否连接正确！";

const Bytes kSiRequest = dunel::link::buildReceiverFrame('S', 'I');
const Bytes kShRequest = dunel::link::buildReceiverFrame('S', 'H');

Bytes quietenSequence() {
    const auto u = dunel::link::kUnlogallCom1.bytes();
    const auto& off = dunel::link::kBoardOutputOff;
    Bytes b;
    b.reserve(2 * u.size() + off.size());
    b.insert(b.end(), u.begin(), u.end());
    b.insert(b.end(), u.begin(), u.end());
    b.insert(b.end(), off.begin(), off.end());
    return b;
}

// A child process that opens the device and holds it with an exclusive lock until killed.
pid_t holdPort(const std::string& device) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY);
        if (fd >= 0) ::flock(fd, LOCK_EX);
        char c = 1;
        (void)!::write(ready[1], &c, 1);
        for (;;) ::pause();
    }
    char c;
    (void)!::read(ready[0], &c, 1);
    ::close(ready[0]);
    ::close(ready[1]);
    return pid;
}

// What a port-closed notice saw when it came.
struct CloseNotice {
    PortCloseReason reason;
    bool deviceActive;
    QString button;
    QString status;
    QStringList messages;
};

// Records every port-closed notice of the window's connection.
void recordNotices(PeerWindow& win, QList<CloseNotice>& notices, QObject& context) {
    auto& conn = win.feature<ConnectionFeature>();
    QObject::connect(&conn.events(), &dunel::app::ConnectionEvents::portClosed, &context,
                     [&win, &conn, &notices](PortCloseReason why) {
                         notices.append({why, conn.device().Active(), win.w().openButton->text(),
                                         win.form->status(), win.prompter.messages()});
                     });
}

}  // namespace

// The synchronous waits and their ways out.
enum class Wait { Instrument, Product, RestoreBaud };
enum class Outcome { Done, TimedOut, Lost };
Q_DECLARE_METATYPE(Wait)
Q_DECLARE_METATYPE(Outcome)

class ConnectionTest : public QObject {
    Q_OBJECT
private slots:
    void portList_data();
    void portList();
    void openQuietensBoardThenIdentifies();
    void openErrorKeepsPortClosed_data();
    void openErrorKeepsPortClosed();
    void openWithoutAPortName();
    void guardRefusesClosedPort();
    void restoreBaud_data();
    void restoreBaud();
    void lostDeviceClosesPort();
    void lostDeviceDuringIdentification();
    void lostDeviceDuringRestoreBaud();
    void nothingLeftQueuedForTheNextPort_data();
    void nothingLeftQueuedForTheNextPort();
    void windowClosedWhileDataFlows();
    void portClosedByUser();
    void portClosedWhenLost();
    void unsentOutputDroppedOnUserClose();
    void deliveryOnAfterEveryWait_data();
    void deliveryOnAfterEveryWait();

private:
    using Window = PeerWindow;
};

void ConnectionTest::portList_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("unreadable");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("status");
    QTest::newRow("COM10 sorts before COM3 and is selected")
        << QStringList{"COM3", "COM10"} << false << QStringList{"COM10", "COM3"} << "COM10"
        << "请先打开对应串口！";
    QStringList twelve;
    for (int i = 1; i <= 12; ++i) twelve << QString("COM%1").arg(i);
    QTest::newRow("only the first nine ports")
        << twelve << false
        << QStringList{"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9"}
        << "COM1"
        << "请先打开对应串口！";
    QTest::newRow("map without ports") << QStringList{} << false << QStringList{} << ""
                                       << "请先打开对应串口！";
    QTest::newRow("unreadable map") << QStringList{"COM3"} << true << QStringList{} << ""
                                    << "该电脑无可用串口！";
}

void ConnectionTest::portList() {
    QFETCH(QStringList, entries);
    QFETCH(bool, unreadable);
    QFETCH(QStringList, items);
    QFETCH(QString, current);
    QFETCH(QString, status);
    Window win(false);
    for (const QString& e : entries) win.map.addName(e.toStdString());
    if (unreadable) win.map.makeUnreadable();
    win.create();
    QComboBox* combo = win.w().portCombo;
    QStringList listed;
    for (int i = 0; i < combo->count(); ++i) listed << combo->itemText(i);
    QCOMPARE(listed, items);
    QCOMPARE(combo->currentText(), current);
    QCOMPARE(win.form->status(), status);
}

void ConnectionTest::openQuietensBoardThenIdentifies() {
    Window win;
    QVERIFY(win.peer.ok());
    answerIdentity(win.peer);
    win.create();
    QCOMPARE(win.w().portCombo->currentText(), QString("COM7"));

    const Bytes expected = quietenSequence() + kSiRequest + kShRequest;
    QCOMPARE(expected.size(), std::size_t(16 + 16 + 19 + 9 + 9));
    // At each pause, the bytes the receiver has had by then: each write falls between its two
    // pauses. The count expected at a pause is awaited, then anything written before the pause
    // beyond it gets a moment to show up.
    const QList<std::size_t> beforeEachPause{0, 16, 32, 51};
    QList<std::size_t> receivedAtPauses;
    win.clock.onPause([&](int) {
        const std::size_t want = beforeEachPause.value(receivedAtPauses.size(), 0);
        for (int i = 0; i < 500 && win.peer.received().size() < want; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        receivedAtPauses << win.peer.received().size();
    });
    for (int round = 0; round < 2; ++round) {  // closing and reopening sends it all again
        win.peer.clearReceived();
        win.clock.clearRecord();
        receivedAtPauses.clear();
        win.w().openButton->click();
        QVERIFY(win.prompter.messages().isEmpty());
        QCOMPARE(win.w().openButton->text(), QString("关闭串口"));
        QVERIFY(!win.w().portCombo->isEnabled());
        QCOMPARE(win.form->status(), QString("已打开串口7"));
        QCOMPARE(win.clock.pauses(), (QList<int>{100, 100, 100, 500}));
        QCOMPARE(receivedAtPauses, beforeEachPause);
        QTRY_COMPARE_WITH_TIMEOUT(win.peer.received().size(), expected.size(), 10000);
        QVERIFY(win.peer.received() == expected);
        QVERIFY(win.feature<ConnectionFeature>().device().UsePackage());

        win.w().openButton->click();
        QCOMPARE(win.w().openButton->text(), QString("打开串口"));
        QVERIFY(win.w().portCombo->isEnabled());
        QCOMPARE(win.form->status(), QString("已关闭串口!"));
        QVERIFY(!win.feature<ConnectionFeature>().device().Active());
    }
}

void ConnectionTest::openErrorKeepsPortClosed_data() {
    QTest::addColumn<bool>("heldByAnotherProcess");
    QTest::newRow("held by another process") << true;
    QTest::newRow("not a serial device") << false;
}

void ConnectionTest::openErrorKeepsPortClosed() {
    QFETCH(bool, heldByAnotherProcess);
    Window win(heldByAnotherProcess);
    if (!heldByAnotherProcess) win.map.addName("COM7");
    pid_t holder = heldByAnotherProcess ? holdPort(win.peer.slaveName()) : 0;
    win.create();
    win.w().openButton->click();
    if (holder > 0) {
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
    }
    QCOMPARE(win.prompter.messages().size(), 1);
    const QString message = win.prompter.messages().first();
    QVERIFY2(message.startsWith("打开串口时发生错误： "), qPrintable(message));
    // A port another process holds gets the advice after the fixed text; a device that
    // opens but is no serial port gets none.
    QVERIFY2(message.contains("\r\n可能该串口不存在或正在使用中!"), qPrintable(message));
    QVERIFY2(message.endsWith(heldByAnotherProcess ? "请先关闭该程序，再打开串口。"
                                                   : "\r\n可能该串口不存在或正在使用中!"),
             qPrintable(message));
    QVERIFY(message.size() >
            QString("打开串口时发生错误： \r\n可能该串口不存在或正在使用中!").size());
    QCOMPARE(win.w().openButton->text(), QString("打开串口"));
    QVERIFY(win.w().portCombo->isEnabled());
    QCOMPARE(win.form->status(), QString("请先打开对应串口！"));
    QVERIFY(win.clock.pauses().isEmpty());
}

void ConnectionTest::openWithoutAPortName() {
    Window win(false);  // no port at all: the combo box is empty
    win.create();
    win.w().openButton->click();
    QCOMPARE(win.prompter.messages(), QStringList{"'' is not a valid integer value"});
    QCOMPARE(win.w().openButton->text(), QString("打开串口"));
    QVERIFY(win.clock.pauses().isEmpty());
}

void ConnectionTest::guardRefusesClosedPort() {
    Window win;
    win.create();
    win.w().restoreBaudButton->click();
    QCOMPARE(win.prompter.messages(), QStringList{"串口未打开!请先打开串口"});
    QVERIFY(win.peer.received().empty());
}

void ConnectionTest::restoreBaud_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("idleStepMs");
    QTest::addColumn<bool>("waitsFull15s");
    QTest::newRow("$$SR ends the wait") << QByteArray("$$SR\x00\x00\x01\r\n", 9) << 5 << false;
    QTest::newRow("$$SR after noise") << QByteArray("ok\r\n$$SR") << 5 << false;
    QTest::newRow("$$$SR does not") << QByteArray("$$$SR") << 50 << true;
    QTest::newRow("no reply") << QByteArray() << 50 << true;
}

void ConnectionTest::restoreBaud() {
    QFETCH(QByteArray, reply);
    QFETCH(int, idleStepMs);
    QFETCH(bool, waitsFull15s);
    Window win;
    answerIdentity(win.peer);
    const Bytes request(dunel::link::kRestoreBaudRequest.begin(),
                        dunel::link::kRestoreBaudRequest.end());
    if (!reply.isEmpty()) win.peer.answer(request, Bytes(reply.begin(), reply.end()));
    win.create();
    win.w().openButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(win.peer.received().size(), std::size_t(69), 10000);
    win.peer.clearReceived();

    win.clock.setIdleStepMs(idleStepMs);
    const std::int64_t start = win.clock.nowMs();
    win.w().restoreBaudButton->click();
    const std::int64_t elapsed = win.clock.nowMs() - start;
    QCOMPARE(win.form->status(), QString("正在恢复仪器内部串口为默认，请稍候！"));
    QCOMPARE(win.prompter.messages(), QStringList{"已恢复仪器内部串口波特率为默认设置！"});
    QVERIFY(win.feature<ConnectionFeature>().device().UsePackage());
    if (waitsFull15s)
        QVERIFY2(elapsed > 15000 && elapsed <= 15000 + idleStepMs,
                 qPrintable(QString::number(elapsed)));
    else
        QVERIFY2(elapsed < 15000, qPrintable(QString::number(elapsed)));
    QTRY_COMPARE_WITH_TIMEOUT(win.peer.received().size(), request.size(), 10000);
    QVERIFY(win.peer.received() == request);
}

void ConnectionTest::lostDeviceClosesPort() {
    Window win;
    answerIdentity(win.peer);
    win.create();
    win.w().openButton->click();
    QCOMPARE(win.w().openButton->text(), QString("关闭串口"));
    QVERIFY(win.prompter.messages().isEmpty());

    win.peer.hangUp();
    QTRY_COMPARE_WITH_TIMEOUT(win.w().openButton->text(), QString("打开串口"), 10000);
    QVERIFY(win.w().portCombo->isEnabled());
    QVERIFY(!win.feature<ConnectionFeature>().device().Active());
    QCOMPARE(win.prompter.messages(), QStringList{kPortLost});
}

void ConnectionTest::lostDeviceDuringIdentification() {
    int steps = 0;
    Window win;  // the peer never answers
    win.clock.onIdle([&] {
        if (++steps == 20) win.peer.hangUp();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    win.create();
    const std::int64_t start = win.clock.nowMs();
    win.w().openButton->click();
    // Both waits end when the device goes, not at their 3 s limits, and without time-out boxes.
    QVERIFY(win.clock.nowMs() - start < 800 + 3000);
    QVERIFY(win.prompter.messages().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(win.w().openButton->text(), QString("打开串口"), 10000);
    QCOMPARE(win.prompter.messages(), QStringList{kPortLost});
}

// The restore wait ends when the device goes; the loss is reported, not a restored baud rate.
void ConnectionTest::lostDeviceDuringRestoreBaud() {
    int steps = 0;
    Window win;
    answerIdentity(win.peer);
    win.create();
    win.w().openButton->click();
    QCOMPARE(win.w().openButton->text(), QString("关闭串口"));
    QVERIFY(win.prompter.messages().isEmpty());

    win.clock.onIdle([&] {
        if (++steps == 20) win.peer.hangUp();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    const std::int64_t start = win.clock.nowMs();
    win.w().restoreBaudButton->click();
    QVERIFY(win.clock.nowMs() - start < 15000);
    QVERIFY(win.prompter.messages().isEmpty());
    QVERIFY(win.feature<ConnectionFeature>().device().UsePackage());
    QTRY_COMPARE_WITH_TIMEOUT(win.w().openButton->text(), QString("打开串口"), 10000);
    QCOMPARE(win.prompter.messages(), QStringList{kPortLost});
}

// The device goes during the first identification read, or while its time-out box is open:
// no request meant for it is left queued for the next port that is opened.
void ConnectionTest::nothingLeftQueuedForTheNextPort_data() {
    QTest::addColumn<bool>("whileBoxOpen");
    QTest::addColumn<QStringList>("messages");
    const QString lost = kPortLost;
    QTest::newRow("lost during the wait") << false << QStringList{lost};
    QTest::newRow("lost while the time-out box is open")
        << true << QStringList{kInstrumentTimeout, lost};
}

void ConnectionTest::nothingLeftQueuedForTheNextPort() {
    QFETCH(bool, whileBoxOpen);
    QFETCH(QStringList, messages);
    int steps = 0;  // counted by the idle hook for as long as the window lives
    Window win;     // COM7 never answers
    PtyPeer second;
    QVERIFY(second.ok());
    answerIdentity(second);
    win.map.addPort("COM8", second.slaveName());
    win.clock.setIdleStepMs(5);
    if (whileBoxOpen) {
        win.prompter.onPrompt([&](const ScriptedPrompter::Prompt& p) {
            if (p.text != kInstrumentTimeout) return;
            win.peer.hangUp();
            QTRY_COMPARE_WITH_TIMEOUT(win.w().openButton->text(), QString("打开串口"), 10000);
        });
    } else {
        win.clock.onIdle([&] {
            if (++steps == 20) win.peer.hangUp();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }
    win.create();
    win.w().openButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(win.w().openButton->text(), QString("打开串口"), 10000);
    QCOMPARE(win.prompter.messages(), messages);

    win.prompter.onPrompt({});
    letDataFlow(win.clock);
    win.prompter.clearRecord();
    win.clock.setIdleStepMs(1);
    win.w().portCombo->setCurrentIndex(win.w().portCombo->findText("COM8"));
    win.w().openButton->click();
    QCOMPARE(win.w().openButton->text(), QString("关闭串口"));
    QVERIFY(win.prompter.messages().isEmpty());
    const Bytes expected = quietenSequence() + kSiRequest + kShRequest;
    QTRY_VERIFY_WITH_TIMEOUT(second.received().size() >= expected.size(), 10000);
    QTest::qWait(200);  // anything queued before would have shown up by now
    QVERIFY(second.received() == expected);
}

// The window goes while the receiver keeps talking: the device's threads post their last
// events while the device closes, and none of them may reach a feature that is gone.
void ConnectionTest::windowClosedWhileDataFlows() {
    for (int round = 0; round < 5; ++round) {
        Window win;
        answerIdentity(win.peer);
        win.create();
        win.w().openButton->click();
        QCOMPARE(win.w().openButton->text(), QString("关闭串口"));
        std::atomic<bool> sending{true};
        std::thread talker([&] {
            while (sending) {
                win.peer.send(bytesOf("$GPGGA,1\r\n"));
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        QTest::qWait(50);
        win.form.reset();
        QTest::qWait(50);  // events posted during the close are delivered (or dropped) here
        sending = false;
        talker.join();
    }
}

// "关闭串口" and closing the window each close the port as the user's act: one notice each, after
// the device is inactive and the button reads "打开串口" again; a closed port sends none.
void ConnectionTest::portClosedByUser() {
    Window win;
    answerIdentity(win.peer);
    win.create();
    QObject context;
    QList<CloseNotice> notices;
    recordNotices(win, notices, context);

    win.w().openButton->click();
    QCOMPARE(win.w().openButton->text(), QString("关闭串口"));
    QVERIFY(notices.isEmpty());
    win.w().openButton->click();
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices[0].reason, PortCloseReason::ByUser);
    QVERIFY(!notices[0].deviceActive);
    QCOMPARE(notices[0].button, QString("打开串口"));
    QCOMPARE(notices[0].status, QString("已关闭串口!"));

    win.form->close();  // the port is closed already: nothing to tell
    QCOMPARE(notices.size(), 1);

    win.form->show();
    win.w().openButton->click();
    QCOMPARE(win.w().openButton->text(), QString("关闭串口"));
    win.form->close();
    QCOMPARE(notices.size(), 2);
    QCOMPARE(notices[1].reason, PortCloseReason::ByUser);
    QVERIFY(!notices[1].deviceActive);
    QCOMPARE(notices[1].button, QString("打开串口"));
    QVERIFY(!win.feature<ConnectionFeature>().device().Active());
    win.form.reset();
    QCOMPARE(notices.size(), 2);
    QVERIFY(win.prompter.messages().isEmpty());
}

// A lost device: one notice, after the status line names the lost port and before the
// connection's single message box.
void ConnectionTest::portClosedWhenLost() {
    Window win;
    answerIdentity(win.peer);
    win.create();
    QObject context;
    QList<CloseNotice> notices;
    recordNotices(win, notices, context);
    win.w().openButton->click();
    QCOMPARE(win.w().openButton->text(), QString("关闭串口"));

    win.peer.hangUp();
    QTRY_COMPARE_WITH_TIMEOUT(notices.size(), 1, 10000);
    QTest::qWait(100);  // any further device events are handled here
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices[0].reason, PortCloseReason::Lost);
    QVERIFY(!notices[0].deviceActive);
    QCOMPARE(notices[0].button, QString("打开串口"));
    QCOMPARE(notices[0].status, QString("串口COM7已断开!"));
    QVERIFY(notices[0].messages.isEmpty());
    QCOMPARE(win.form->status(), QString("串口COM7已断开!"));
    QCOMPARE(win.prompter.messages(), QStringList{kPortLost});
    win.form.reset();
    QCOMPARE(notices.size(), 1);
}

// Bytes still queued while the receiver holds the line (XOFF) are dropped when the user closes
// the port: they never go out on the next port opened.
void ConnectionTest::unsentOutputDroppedOnUserClose() {
    Window win;
    answerIdentity(win.peer);
    PtyPeer second;
    QVERIFY(second.ok());
    answerIdentity(second);
    win.map.addPort("COM8", second.slaveName());
    win.create();
    auto& conn = win.feature<ConnectionFeature>();
    conn.device().setFlowControl(KestrinComm32::fcXonXoff);
    win.w().openButton->click();
    QCOMPARE(win.w().openButton->text(), QString("关闭串口"));
    QTRY_COMPARE_WITH_TIMEOUT(win.peer.received().size(), std::size_t(69), 10000);

    win.peer.send(Bytes{0x13});  // XOFF
    const Bytes probe{0xFA};     // written until one is held back: XOFF is in force
    bool held = false;
    for (int i = 0; i < 200 && !held; ++i) {
        const std::size_t before = win.peer.received().size();
        conn.write(probe);
        QTest::qWait(50);
        held = win.peer.received().size() == before;
    }
    QVERIFY(held);
    const Bytes heldBytes = bytesOf("HELD BACK");
    conn.write(heldBytes);
    win.w().openButton->click();
    QCOMPARE(win.w().openButton->text(), QString("打开串口"));

    win.prompter.clearRecord();
    win.w().portCombo->setCurrentIndex(win.w().portCombo->findText("COM8"));
    win.w().openButton->click();
    QCOMPARE(win.w().openButton->text(), QString("关闭串口"));
    const Bytes expected = quietenSequence() + kSiRequest + kShRequest;
    QTRY_VERIFY_WITH_TIMEOUT(second.received().size() >= expected.size(), 10000);
    QTest::qWait(200);  // anything queued before would have shown up by now
    const Bytes got = second.received();
    QVERIFY(std::search(got.begin(), got.end(), heldBytes.begin(), heldBytes.end()) == got.end());
    QVERIFY(std::find(got.begin(), got.end(), probe[0]) == got.end());
    QVERIFY(got == expected);
}

void ConnectionTest::deliveryOnAfterEveryWait_data() {
    QTest::addColumn<Wait>("wait");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QStringList>("messages");  // during the wait's operation
    const QString restored = "已恢复仪器内部串口波特率为默认设置！";
    const struct {
        const char* name;
        Wait wait;
        QStringList messages[3];  // done, timed out, lost
    } waits[] = {
        {"S I", Wait::Instrument, {{}, {kInstrumentTimeout}, {}}},
        {"S H", Wait::Product, {{}, {kProductTimeout}, {}}},
        {"restore baud", Wait::RestoreBaud, {{restored}, {restored}, {}}},
    };
    const struct {
        const char* name;
        Outcome outcome;
    } outcomes[] = {
        {"done", Outcome::Done}, {"timed out", Outcome::TimedOut}, {"lost", Outcome::Lost}};
    for (const auto& w : waits) {
        for (int o = 0; o < 3; ++o) {
            QTest::addRow("%s, %s", w.name, outcomes[o].name)
                << w.wait << outcomes[o].outcome << w.messages[o];
        }
    }
}

// Every way out of every synchronous wait switches packet delivery back on: a packet that
// arrives afterwards reaches its feature, and after a loss the device is ready to deliver
// when the port opens again.
void ConnectionTest::deliveryOnAfterEveryWait() {
    QFETCH(Wait, wait);
    QFETCH(Outcome, outcome);
    QFETCH(QStringList, messages);
    int steps = 0;
    Window win;  // no identity replies: opening times out twice, quickly in manual time
    win.clock.setIdleStepMs(50);
    win.create();
    win.w().openButton->click();
    QCOMPARE(win.w().openButton->text(), QString("关闭串口"));
    win.prompter.clearRecord();
    win.peer.clearReceived();
    auto& conn = win.feature<ConnectionFeature>();
    QVERIFY(conn.device().UsePackage());

    const Bytes restoreRequest(dunel::link::kRestoreBaudRequest.begin(),
                               dunel::link::kRestoreBaudRequest.end());
    if (outcome == Outcome::Done) {
        switch (wait) {
            case Wait::Instrument:
                win.peer.answer(kSiRequest,
                                dunel::link::buildReceiverFrame('S', 'I', Bytes(30, 0)));
                break;
            case Wait::Product:
                win.peer.answer(kShRequest,
                                dunel::link::buildReceiverFrame('S', 'H', Bytes(16, 0)));
                break;
            case Wait::RestoreBaud:
                win.peer.answer(restoreRequest, bytesOf("$$SR"));
                break;
        }
    }
    // A reply gets fine steps (about 3 s of real time) to arrive.
    win.clock.setIdleStepMs(outcome == Outcome::TimedOut ? 50 : 1);
    win.clock.onIdle([&] {
        if (++steps == 5 && outcome == Outcome::Lost) win.peer.hangUp();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    const std::int64_t start = win.clock.nowMs();
    auto& ident = win.feature<IdentificationFeature>();
    switch (wait) {
        case Wait::Instrument:
            ident.readInstrumentInfo();
            break;
        case Wait::Product:
            ident.readProductInfo();
            break;
        case Wait::RestoreBaud:
            conn.restoreReceiverBaud();
            break;
    }
    const std::int64_t elapsed = win.clock.nowMs() - start;
    QCOMPARE(win.prompter.messages(), messages);
    QVERIFY(conn.device().UsePackage());
    if (outcome == Outcome::TimedOut)
        QVERIFY2(elapsed > 3000, qPrintable(QString::number(elapsed)));
    else
        QVERIFY2(elapsed < 3000, qPrintable(QString::number(elapsed)));

    if (outcome == Outcome::Lost) {
        QTRY_COMPARE_WITH_TIMEOUT(win.w().openButton->text(), QString("打开串口"), 10000);
        QCOMPARE(win.prompter.messages(), messages + QStringList{kPortLost});
        QVERIFY(conn.device().UsePackage());
        return;
    }
    QList<int> delivered;
    win.feature<dunel::app::ReceiveHandler>().removeBranch(
        dunel::link::PacketRoute::StaticInterval);  // the test takes the route from its feature
    win.feature<dunel::app::ReceiveHandler>().setBranch(
        dunel::link::PacketRoute::StaticInterval,
        [&](auto packet, const auto&) { delivered << int(packet.size()); });
    win.peer.send(dunel::link::buildReceiverFrame('F', 'J', Bytes{5, 12}));
    QTRY_COMPARE_WITH_TIMEOUT(delivered, QList<int>{11}, 10000);
}

QTEST_MAIN(ConnectionTest)
#include "connection_test.moc"
