// The receive handler on the real device: which packets reach the monitor memo, and which
// feature each packet is handed to.
#include "app/receive_handler.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <thread>

#include "app/main_window.h"
#include "app/shell_features.h"
#include "link/receiver_frame.h"
#include "shell_harness.h"

using namespace shell_test;
using dunel::app::ReceiveHandler;
using dunel::link::PacketRoute;

// Lets PacketRoute lists serve as a QTest data column in dispatch_data.
Q_DECLARE_METATYPE(dunel::link::PacketRoute)

namespace {

// This marker reaches the StaticInterval branch. kVsReply is used as the marker while an upgrade
// is in progress, because an "F J" reply is then dropped, as the last dispatch row shows.
const Bytes kFjReply = dunel::link::buildReceiverFrame('F', 'J', Bytes{0x05, 0x0C});
const Bytes kVsReply{0x24, 0x24, 'V', 'S', 0x01, 0x00, 0x00, 0x12, 0x0D, 0x0A};

}  // namespace

class ReceiveHandlerTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void monitor_data();
    void monitor();
    void dispatch_data();
    void dispatch();
    void oneBranchPerRoute();
    void removedBranchGetsNothing();

private:
    // Sends a packet, then (after a pause longer than the packet gap) a marker frame that a
    // branch records; once the marker arrived, the packet before it has been handled.
    void sendThenMarker(const Bytes& packet, const Bytes& marker) {
        // The pause keeps the packet and the marker from arriving as one packet.
        peer_->send(packet);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        peer_->send(marker);
        // The wait succeeds only when the marker's route is the latest one recorded, for up to 10
        // s.
        QTRY_VERIFY_WITH_TIMEOUT(!routes_.isEmpty() && routes_.last() == markerRoute(marker),
                                 10000);
    }
    static PacketRoute markerRoute(const Bytes& marker) {
        // These are the routes the two markers are expected to reach.
        return marker == kVsReply ? PacketRoute::FirmwareLoader : PacketRoute::StaticInterval;
    }

    std::unique_ptr<FakePortMap> map_;
    std::unique_ptr<PtyPeer> peer_;
    std::unique_ptr<ManualClock> clock_;
    std::unique_ptr<ScriptedPrompter> prompter_;
    std::unique_ptr<TForm1> form_;
    // These record, in arrival order, the route and byte count of each packet any branch received.
    QList<PacketRoute> routes_;
    QList<int> sizes_;
};

void ReceiveHandlerTest::init() {
    map_ = std::make_unique<FakePortMap>();
    peer_ = std::make_unique<PtyPeer>();
    clock_ = std::make_unique<ManualClock>();
    letDataFlow(*clock_);
    prompter_ = std::make_unique<ScriptedPrompter>();
    // The window's COM7 is mapped to the pseudo-terminal, so opening it talks to the peer.
    map_->addPort("COM7", peer_->slaveName());
    answerIdentity(*peer_, instrumentPayload(0));
    form_ = std::make_unique<TForm1>(*prompter_, *clock_);
    dunel::app::installShellFeatures(*form_);
    routes_.clear();
    sizes_.clear();
    auto* handler = form_->feature<ReceiveHandler>();
    QVERIFY(handler);
    // The test takes every route over, from the installed features too.
    for (int r = int(PacketRoute::Drop) + 1; r <= int(PacketRoute::FirmwareLoader); ++r) {
        handler->removeBranch(PacketRoute(r));
        handler->setBranch(PacketRoute(r), [this](auto packet, const auto& k) {
            routes_ << k.route;
            sizes_ << int(packet.size());
        });
    }
    // The port is opened only after every branch has been replaced, so all later packets reach the
    // recording branches.
    form_->widgets().openButton->click();
    QCOMPARE(form_->widgets().openButton->text(), QString("关闭串口"));
    QVERIFY(prompter_->messages().isEmpty());
}

void ReceiveHandlerTest::cleanup() {
    // The form is destroyed first, before the prompter, clock, peer and port map it was given.
    form_.reset();
    prompter_.reset();
    clock_.reset();
    peer_.reset();
    map_.reset();
}

void ReceiveHandlerTest::monitor_data() {
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<bool>("upgrading");
    QTest::addColumn<QStringList>("lines");
    const QByteArray gga = "$GPGGA,120000.00,3000.0000,N,12000.0000,E,1,08,1.0,10.0,M,0.0,M,,*5A";
    QTest::newRow("GGA sentence is one line") << gga + "\r\n" << false << false << QStringList{gga};
    QTest::newRow("paused monitor") << gga + "\r\n" << true << false << QStringList{};
    // A frame is never shown, even though it ends in "\r\n".
    QTest::newRow("frame never shown")
        << QByteArray("$$ZZ\x00\x00\x00\r\n", 9) << false << false << QStringList{};
    // During an upgrade, plain text is not shown either.
    QTest::newRow("upgrade drops text")
        << QByteArray("loader\r\n") << false << true << QStringList{};
    // The six characters of a frame header are cut at the first "$$" (not only the "$$", not
    // the whole rest); with fewer than six characters from there on, only the "$$".
    QTest::newRow("frame header cut out of text") << QByteArray("+CSQ: 21,0$$GQ\x05\x01 OK\r\n")
                                                  << false << false << QStringList{"+CSQ: 21,0 OK"};
    // From "$$" only five characters remain, "$$G\r\n", so only "$$" is cut and "OKG" remains.
    QTest::newRow("short tail loses only the $$")
        << QByteArray("OK$$G\r\n") << false << false << QStringList{"OKG"};
    // The bytes are decoded as GBK, not Latin-1 or UTF-8.
    QTest::newRow("GBK text") << QByteArray("\xD0\xC5\xBA\xC5: 21\r\n") << false << false
                              << QStringList{"信号: 21"};
    // A trailing lone lead byte shows as the replacement character U+FFFD rather than vanishing.
    QTest::newRow("lone GBK lead byte at the end is not lost")
        << QByteArray("+CSQ: 21\xB5") << false << false << QStringList{"+CSQ: 21\uFFFD"};
    // Longer packets are cut to their first 300 bytes in the memo.
    QTest::newRow("400 bytes shown as their first 300")
        << QByteArray(400, 'A') << false << false << QStringList{QString(300, 'A')};
}

void ReceiveHandlerTest::monitor() {
    QFETCH(QByteArray, packet);
    QFETCH(bool, paused);
    QFETCH(bool, upgrading);
    QFETCH(QStringList, lines);
    // The monitor counts as paused when its button reads "继续显示".
    if (paused) form_->widgets().pauseMonitorButton->setText("继续显示");
    form_->upgradeInProgress = upgrading;
    // The marker is chosen so it still reaches a branch while an upgrade is in progress.
    sendThenMarker(toBytes(packet), upgrading ? kVsReply : kFjReply);
    const QString memo = form_->widgets().monitorMemo->toPlainText();
    // An empty memo counts as no lines, rather than one empty line.
    QCOMPARE(memo.isEmpty() ? QStringList{} : memo.split('\n'), lines);
}

void ReceiveHandlerTest::dispatch_data() {
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<bool>("upgrading");
    QTest::addColumn<QList<PacketRoute>>("routes");
    // Builds a receiver frame carrying n bytes of '0' as its payload.
    auto f = [](char a, char b, int n) {
        Bytes fr = dunel::link::buildReceiverFrame(a, b, Bytes(std::size_t(n), 0x30));
        return QByteArray(reinterpret_cast<const char*>(fr.data()), qsizetype(fr.size()));
    };
    QTest::newRow("network record")
        << f('G', 'C', 119) << false << QList<PacketRoute>{PacketRoute::Network};
    QTest::newRow("directory page")
        << f('F', 'M', 64) << false << QList<PacketRoute>{PacketRoute::Directory};
    QTest::newRow("radio channel reply") << QByteArray("\x96\x01\x80\x64\x00\x01", 6) << false
                                         << QList<PacketRoute>{PacketRoute::RadioChannels};
    QTest::newRow("radio link reply") << QByteArray("\x96\x01\x80\x71\x00\x01", 6) << false
                                      << QList<PacketRoute>{PacketRoute::RadioLink};
    // This row differs from the channel reply only in its second byte, and it reaches no branch.
    QTest::newRow("radio reply with address 0")
        << QByteArray("\x96\x00\x80\x64\x00\x01", 6) << false << QList<PacketRoute>{};
    // An identity reply arriving after identification reaches no branch.
    QTest::newRow("late identity reply") << f('S', 'I', 30) << false << QList<PacketRoute>{};
    QTest::newRow("static reply while upgrading") << f('F', 'J', 2) << true << QList<PacketRoute>{};
}

void ReceiveHandlerTest::dispatch() {
    QFETCH(QByteArray, packet);
    QFETCH(bool, upgrading);
    QFETCH(QList<PacketRoute>, routes);
    form_->upgradeInProgress = upgrading;
    const Bytes marker = upgrading ? kVsReply : kFjReply;
    sendThenMarker(toBytes(packet), marker);
    routes << markerRoute(marker);
    QCOMPARE(routes_, routes);
    // The first recorded size is the packet's own size when the packet was routed, and the
    // marker's size when it was dropped.
    QCOMPARE(sizes_.first(), routes.size() > 1 ? int(packet.size()) : int(marker.size()));
}

// A route has one owner: a second branch is refused, the first one stays in place.
void ReceiveHandlerTest::oneBranchPerRoute() {
    auto* handler = form_->feature<ReceiveHandler>();
    bool secondCalled = false;
    // Setting a branch on an owned route throws std::logic_error, and Drop cannot take a branch at
    // all.
    QVERIFY_THROWS_EXCEPTION(std::logic_error,
                             handler->setBranch(PacketRoute::RadioLink,
                                                [&](auto, const auto&) { secondCalled = true; }));
    QVERIFY_THROWS_EXCEPTION(std::logic_error,
                             handler->setBranch(PacketRoute::Drop, [](auto, const auto&) {}));
    // A 0x73 reply also goes to RadioLink, and it reaches the first owner only.
    sendThenMarker(Bytes{0x96, 0x01, 0x80, 0x73, 0x00, 0x01}, kFjReply);
    QCOMPARE(routes_, (QList<PacketRoute>{PacketRoute::RadioLink, PacketRoute::StaticInterval}));
    QVERIFY(!secondCalled);

    // Once removed, the route takes a new owner.
    handler->removeBranch(PacketRoute::RadioLink);
    bool newOwnerCalled = false;
    handler->setBranch(PacketRoute::RadioLink, [&](auto, const auto&) { newOwnerCalled = true; });
    routes_.clear();
    sendThenMarker(Bytes{0x96, 0x01, 0x80, 0x71, 0x00, 0x01}, kFjReply);
    QVERIFY(newOwnerCalled);
    // The new owner does not record, so only the marker appears in routes_.
    QCOMPARE(routes_, QList<PacketRoute>{PacketRoute::StaticInterval});
}

void ReceiveHandlerTest::removedBranchGetsNothing() {
    // With Directory's branch removed, a directory page is dropped.
    form_->feature<ReceiveHandler>()->removeBranch(PacketRoute::Directory);
    const Bytes page = dunel::link::buildReceiverFrame('F', 'M', Bytes(32, 0x30));
    sendThenMarker(page, kFjReply);
    QCOMPARE(routes_, QList<PacketRoute>{PacketRoute::StaticInterval});
}

// QTEST_MAIN creates the QApplication the window needs and runs the private slots in order.
QTEST_MAIN(ReceiveHandlerTest)
#include "receive_handler_test.moc"
