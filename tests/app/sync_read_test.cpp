// The synchronous wait and its packet-delivery guard on the window's real device: the three
// outcomes, the format reply's rule, and delivery back on at every way out of the guard.
#include "app/sync_read.h"

#include <QPushButton>
#include <QTest>
#include <stdexcept>

#include "app/connection.h"
#include "link/receiver_frame.h"
#include "shell_harness.h"

using namespace shell_test;
using dunel::app::ConnectionFeature;
using dunel::app::PacketDeliveryOff;
using dunel::app::WaitOutcome;
using dunel::link::SyncReply;

Q_DECLARE_METATYPE(SyncReply)
Q_DECLARE_METATYPE(WaitOutcome)

class SyncReadTest : public QObject {
    Q_OBJECT
private slots:
    void guardRestoresDeliveryOnEveryWayOut();
    void closedPortEndsTheWaitAsLost_data();
    void closedPortEndsTheWaitAsLost();
    void formatReply_data();
    void formatReply();
};

void SyncReadTest::guardRestoresDeliveryOnEveryWayOut() {
    PeerWindow win(false);
    win.create();
    auto& device = win.feature<ConnectionFeature>().device();
    QVERIFY(device.UsePackage());
    {
        PacketDeliveryOff off(device);
        QVERIFY(!device.UsePackage());
    }
    QVERIFY(device.UsePackage());
    try {
        PacketDeliveryOff off(device);
        QVERIFY(!device.UsePackage());
        throw std::runtime_error("a wait that fails");
    } catch (const std::runtime_error&) {
    }
    QVERIFY(device.UsePackage());
}

// A port that is not open ends every kind of wait at once as lost, never as a time-out.
void SyncReadTest::closedPortEndsTheWaitAsLost_data() {
    QTest::addColumn<SyncReply>("kind");
    QTest::newRow("S I") << SyncReply::InstrumentInfo;
    QTest::newRow("S H") << SyncReply::ProductInfo;
    QTest::newRow("restore baud") << SyncReply::RestoreBaud;
    QTest::newRow("format") << SyncReply::Format;
}

void SyncReadTest::closedPortEndsTheWaitAsLost() {
    QFETCH(SyncReply, kind);
    PeerWindow win(false);
    win.create();
    const std::int64_t start = win.clock.nowMs();
    const auto r =
        dunel::app::waitForReply(win.feature<ConnectionFeature>().device(), win.clock, kind);
    QCOMPARE(r.outcome, WaitOutcome::PortLost);
    QVERIFY(r.collected.empty());
    QCOMPARE(win.clock.nowMs(), start);
}

// The format echo "$$FD" ends the wait at once, wherever it is in the stream; without it the
// wait runs its 40000 ms.
void SyncReadTest::formatReply_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<WaitOutcome>("outcome");
    QTest::newRow("echo") << QByteArray("$$FD\x00\x00\x00\r\n", 9) << WaitOutcome::Done;
    QTest::newRow("echo after text") << QByteArray("GGA\r\n$$FD") << WaitOutcome::Done;
    QTest::newRow("three dollars") << QByteArray("$$$FD") << WaitOutcome::TimedOut;
    QTest::newRow("no echo") << QByteArray() << WaitOutcome::TimedOut;
}

void SyncReadTest::formatReply() {
    QFETCH(QByteArray, reply);
    QFETCH(WaitOutcome, outcome);
    PeerWindow win;
    answerIdentity(win.peer, Bytes(30, 0));
    const Bytes request = dunel::link::buildReceiverFrame('F', 'D');
    if (!reply.isEmpty()) win.peer.answer(request, Bytes(reply.begin(), reply.end()));
    win.create();
    win.w().openButton->click();
    QCOMPARE(win.w().openButton->text(), QString("关闭串口"));
    QVERIFY(win.prompter.messages().isEmpty());

    auto& conn = win.feature<ConnectionFeature>();
    win.clock.setIdleStepMs(outcome == WaitOutcome::Done ? 1 : 500);
    const std::int64_t start = win.clock.nowMs();
    dunel::app::SyncResult r;
    {
        PacketDeliveryOff off(conn.device());
        conn.write(request);
        r = dunel::app::waitForReply(conn.device(), win.clock, SyncReply::Format);
    }
    const std::int64_t elapsed = win.clock.nowMs() - start;
    QCOMPARE(r.outcome, outcome);
    if (outcome == WaitOutcome::Done)
        QVERIFY2(elapsed < 40000, qPrintable(QString::number(elapsed)));
    else
        QVERIFY2(elapsed > 40000 && elapsed <= 40500, qPrintable(QString::number(elapsed)));
}

QTEST_MAIN(SyncReadTest)
#include "sync_read_test.moc"
