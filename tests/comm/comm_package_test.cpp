// The packet framer: head/tail encoding and decoding, framing by silence, queue limits and the
// transmit step, on a real port over a pseudo-terminal (and, for the byte-exact decoder
// vectors, with bytes placed straight into a closed port's input queue).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include "comm/Comm32.h"
#include "comm/CommPackage.h"
#include "support/failing_alloc.h"
#include "support/fake_modem.h"
#include "support/pty_pair.h"

using namespace KestrinComm32;
using Bytes = std::vector<std::uint8_t>;
using Packets = std::vector<Bytes>;
using namespace std::chrono_literals;

namespace {

constexpr int kPort = 7;

// Package notifications as they arrive, from whatever thread raises them.
class NotifyLog {
public:
    void attach(TCommPackage& pkg) {
        pkg.fSetOnPackage([this](TCommPackage*, int type) {
            std::lock_guard lock(m_);
            types_.push_back(type);
        });
    }
    std::vector<int> types() const {
        std::lock_guard lock(m_);
        return types_;
    }

private:
    mutable std::mutex m_;
    std::vector<int> types_;
};

// Every queued packet, zero-length ones included.
Packets drain(TCommPackage& pkg) {
    Packets out;
    Bytes buffer(static_cast<std::size_t>(pkg.PackageSize()));
    while (pkg.InPackageCount() > 0) {
        const int got = pkg.ReadPackage(buffer.data(), static_cast<unsigned>(buffer.size()));
        out.emplace_back(buffer.begin(), buffer.begin() + got);
    }
    return out;
}

// A framer on a port that stays closed: the test plays the reader thread by putting bytes
// into the input queue and raising the received-bytes notification itself.
class InjectedFramer : public ::testing::Test {
protected:
    InjectedFramer() : pkg(&comm) {
        pkg.fSetPkgType(cptFrameHeadTail);
        pkg.fSetActive(true);
    }

    void feed(const Bytes& bytes) {
        ASSERT_EQ(comm.InQueue()->In(bytes.data(), static_cast<std::int32_t>(bytes.size())),
                  static_cast<std::int32_t>(bytes.size()));
        comm.CommNotify(EV_RXCHAR);
    }

    Packets packets() { return drain(pkg); }

    TComm32 comm;
    TCommPackage pkg;
};

// Installs a wire tap for one scope and removes it on every way out of it.
class ScopedWireTap {
public:
    ScopedWireTap(TComm32& comm, TWireTap tap) : comm_(comm) { comm_.fSetWireTap(std::move(tap)); }
    ~ScopedWireTap() { comm_.fSetWireTap(nullptr); }
    ScopedWireTap(const ScopedWireTap&) = delete;
    ScopedWireTap& operator=(const ScopedWireTap&) = delete;

private:
    TComm32& comm_;
};

// A framer on an open port whose far end is a pseudo-terminal master.
class FramerOnPty : public ::testing::Test {
protected:
    void SetUp() override {
        ports.add(kPort, pty.slavePath());
        comm.fSetPortNo(kPort);
        log.attach(pkg);
        comm.Open();
    }
    void TearDown() override { comm.Close(); }

    bool waitPackets(unsigned n, int timeoutMs = 5000) {
        return commtest::eventually([&] { return pkg.InPackageCount() >= n; }, timeoutMs);
    }

    commtest::VirtualPorts ports;
    commtest::PtyPair pty;
    TComm32 comm;
    TCommPackage pkg{&comm};
    NotifyLog log;
};

}  // namespace

// --- encoder -----------------------------------------------------------------------------------

struct EncodeCase {
    const char* name;
    Bytes payload;
    bool doubleMark;
    Bytes wire;
};

class EncodeVectors : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeVectors, FramesAndEscapesThePayload) {
    const EncodeCase& c = GetParam();
    EXPECT_EQ(TCommPackage::EncodeFrame(c.payload.data(), c.payload.size(), 4096, 0xEB, 0xEE, 0xEC,
                                        c.doubleMark),
              c.wire);
}

INSTANTIATE_TEST_SUITE_P(
    Golden, EncodeVectors,
    ::testing::Values(EncodeCase{"HeadEscapedDoubleMarks",
                                 {0x01, 0xEB, 0x02},
                                 true,
                                 {0xEB, 0xEB, 0x01, 0xEC, 0xEB, 0x02, 0xEE, 0xEE}},
                      EncodeCase{"HeadEscapedSingleMarks",
                                 {0x01, 0xEB, 0x02},
                                 false,
                                 {0xEB, 0x01, 0xEC, 0xEB, 0x02, 0xEE}},
                      EncodeCase{"EmptyPayload", {}, true, {0xEB, 0xEB, 0xEE, 0xEE}},
                      EncodeCase{"TailAndCtrlEscaped",
                                 {0xEE, 0xEC, 0x00},
                                 false,
                                 {0xEB, 0xEC, 0xEE, 0xEC, 0xEC, 0x00, 0xEE}},
                      EncodeCase{"PlainBytesUnchanged",
                                 {0x24, 0x24, 0x0D, 0x0A},
                                 false,
                                 {0xEB, 0x24, 0x24, 0x0D, 0x0A, 0xEE}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Encode, CutsThePayloadToPackageSize) {
    Bytes payload(40);
    std::iota(payload.begin(), payload.end(), std::uint8_t{0});
    const Bytes wire =
        TCommPackage::EncodeFrame(payload.data(), payload.size(), 28, 0xEB, 0xEE, 0xEC, false);
    ASSERT_EQ(wire.size(), 28u + 2u);
    EXPECT_EQ(Bytes(wire.begin() + 1, wire.end() - 1),
              Bytes(payload.begin(), payload.begin() + 28));
}

// --- decoder -----------------------------------------------------------------------------------

struct DecodeCase {
    const char* name;
    Bytes wire;
    Packets packets;
};

class DecodeVectors : public InjectedFramer, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(DecodeVectors, YieldsTheFramedPackets) {
    feed(GetParam().wire);
    EXPECT_EQ(packets(), GetParam().packets);
}

INSTANTIATE_TEST_SUITE_P(
    Golden, DecodeVectors,
    ::testing::Values(
        DecodeCase{
            "EscapedTailInsideFrame", {0xEB, 0x01, 0xEC, 0xEE, 0x02, 0xEE}, {{0x01, 0xEE, 0x02}}},
        DecodeCase{"EscapedHeadOutsideOpensNothing", {0xEC, 0xEB, 0x05, 0xEE}, {}},
        DecodeCase{"DoubleMarksAreHarmless", {0xEB, 0xEB, 0x01, 0x02, 0xEE, 0xEE}, {{0x01, 0x02}}},
        DecodeCase{"HeadThenTailIsAnEmptyPacket", {0xEB, 0xEE}, {{}}},
        DecodeCase{"HeadInsideFrameRestarts", {0xEB, 0x01, 0xEB, 0x02, 0xEE}, {{0x02}}},
        DecodeCase{"NoiseBetweenFramesIgnored",
                   {0x00, 0xEB, 0x01, 0xEE, 0x03, 0xEB, 0x04, 0xEE},
                   {{0x01}, {0x04}}},
        DecodeCase{"EscapedCtrlAndHeadKept", {0xEB, 0xEC, 0xEC, 0xEC, 0xEB, 0xEE}, {{0xEC, 0xEB}}},
        DecodeCase{"TwoCtrlsOutsideCancel", {0xEC, 0xEC, 0xEB, 0x07, 0xEE}, {{0x07}}},
        DecodeCase{"TailOutsideFrameIgnored", {0xEE, 0x01, 0xEE}, {}},
        DecodeCase{"UnfinishedFrameNotQueued", {0xEB, 0x01, 0x02}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InjectedFramer, FrameSplitAcrossNotificationsIsJoined) {
    feed({0xEB, 0x01, 0xEC});
    feed({0xEB, 0x02});
    feed({0xEE});
    EXPECT_EQ(packets(), (Packets{{0x01, 0xEB, 0x02}}));
}

// A purge also drops the frame being received: bytes after it never complete a frame that
// began before it.
TEST_F(InjectedFramer, PurgeReadDropsTheFrameBeingReceived) {
    feed({0xEB, 0x01, 0x02});
    pkg.PurgeRead();
    feed({0x03, 0xEE, 0xEB, 0x04, 0xEE});
    EXPECT_EQ(packets(), (Packets{{0x04}}));
}

TEST_F(InjectedFramer, EveryByteValueSurvivesEncodeAndDecode) {
    Bytes payload(256);
    std::iota(payload.begin(), payload.end(), std::uint8_t{0});
    for (bool doubleMark : {true, false}) {
        feed(TCommPackage::EncodeFrame(payload.data(), payload.size(), 4096, 0xEB, 0xEE, 0xEC,
                                       doubleMark));
        EXPECT_EQ(packets(), Packets{payload}) << "double marks " << doubleMark;
    }
}

TEST_F(InjectedFramer, OversizedFrameIsCutAndTheNextFrameDecodes) {
    pkg.fSetPkgSz(28);
    Bytes wire{0xEB};
    for (int i = 0; i < 40; ++i) wire.push_back(static_cast<std::uint8_t>(i));
    wire.insert(wire.end(), {0xEE, 0xEB, 0x55, 0xEE});
    feed(wire);
    const Packets got = packets();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].size(), 28u);
    EXPECT_EQ(got[0].back(), 27);
    EXPECT_EQ(got[1], Bytes{0x55});
}

TEST_F(InjectedFramer, FullQueueDropsLaterPackets) {
    pkg.fSetQSize(4);  // holds 3 packets
    for (std::uint8_t i = 1; i <= 5; ++i) feed({0xEB, i, 0xEE});
    EXPECT_EQ(pkg.InPackageCount(), 3u);
    EXPECT_EQ(packets(), (Packets{{1}, {2}, {3}}));
    feed({0xEB, 6, 0xEE});  // room again
    EXPECT_EQ(packets(), (Packets{{6}}));
}

TEST_F(InjectedFramer, SixteenSlotQueueDropsTheSixteenthPacket) {
    for (std::uint8_t i = 1; i <= 16; ++i) feed({0xEB, i, 0xEE});
    const Packets got = packets();
    ASSERT_EQ(got.size(), 15u);
    EXPECT_EQ(got.back(), Bytes{15});
}

TEST_F(InjectedFramer, NotificationReportsQueuedPacketsOnly) {
    NotifyLog log;
    log.attach(pkg);
    feed({0xEB, 0x01});  // frame not finished: nothing to report
    feed({0xEE});
    EXPECT_EQ(log.types(), std::vector<int>{EV_RXCHAR});
}

TEST_F(InjectedFramer, CustomMarksAreUsed) {
    pkg.FrameHead = 0x7E;
    pkg.FrameTail = 0x7F;
    pkg.FrameCtrl = 0x7D;
    feed({0xEB, 0x7E, 0x01, 0x7D, 0x7F, 0xEE, 0x7F});
    EXPECT_EQ(packets(), (Packets{{0x01, 0x7F, 0xEE}}));
}

TEST_F(InjectedFramer, InactiveFramerLeavesBytesInThePort) {
    pkg.fSetActive(false);
    feed({0xEB, 0x01, 0xEE});
    Bytes buffer(8);
    EXPECT_EQ(pkg.ReadPackage(buffer.data(), 8), 0);
    EXPECT_EQ(pkg.WritePackage(buffer.data(), 8), 0);
    EXPECT_EQ(comm.Read(buffer.data(), 8), 3);
}

TEST_F(InjectedFramer, CompatibleModeExchangesSlotImages) {
    pkg.fSetPkgType(cptCompatiblePkg);
    feed({0xEB, 0x05, 0x06, 0xEE});
    Bytes slot(static_cast<std::size_t>(pkg.PackageSize()) + 4);
    ASSERT_EQ(pkg.ReadPackage(slot.data(), 0), 1);
    std::uint32_t length;
    std::memcpy(&length, slot.data(), 4);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(slot[4], 0x05);
    EXPECT_EQ(slot[5], 0x06);
    EXPECT_EQ(pkg.ReadPackage(slot.data(), 0), 0);

    // A caller that says how small its buffer is gets the head of the image, no overrun.
    feed({0xEB, 0x07, 0x08, 0x09, 0xEE});
    Bytes small(6);
    ASSERT_EQ(pkg.ReadPackage(small.data(), 6), 1);
    std::memcpy(&length, small.data(), 4);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(small[4], 0x07);
    EXPECT_EQ(small[5], 0x08);
}

TEST_F(InjectedFramer, ChangingPackageTypeEmptiesTheQueues) {
    feed({0xEB, 0x01, 0xEE});
    ASSERT_EQ(pkg.InPackageCount(), 1u);
    pkg.fSetPkgType(cptFrameTimeout);
    EXPECT_EQ(pkg.InPackageCount(), 0u);
    EXPECT_TRUE(pkg.Active());
}

// --- transmit on the wire ------------------------------------------------------------------------

TEST_F(FramerOnPty, HeadTailPacketGoesOutFramed) {
    pkg.fSetPkgType(cptFrameHeadTail);
    pkg.fSetActive(true);
    const Bytes payload{0x01, 0xEB, 0x02};
    EXPECT_EQ(pkg.WritePackage(payload.data(), 3), 3);
    EXPECT_EQ(pty.read(8), (Bytes{0xEB, 0xEB, 0x01, 0xEC, 0xEB, 0x02, 0xEE, 0xEE}));
    pkg.fSetDblFrameMark(false);
    EXPECT_EQ(pkg.WritePackage(payload.data(), 3), 3);
    EXPECT_EQ(pty.read(6), (Bytes{0xEB, 0x01, 0xEC, 0xEB, 0x02, 0xEE}));
}

TEST_F(FramerOnPty, CompatibleModeSendsTheSlotImageFramed) {
    pkg.fSetActive(true);  // cptCompatiblePkg is the initial mode
    Bytes slot(static_cast<std::size_t>(pkg.PackageSize()) + 4, 0);
    const std::uint32_t length = 2;
    std::memcpy(slot.data(), &length, 4);
    slot[4] = 0xEE;
    slot[5] = 0x10;
    EXPECT_EQ(pkg.WritePackage(slot.data(), 0), 1);
    EXPECT_EQ(pty.read(7), (Bytes{0xEB, 0xEB, 0xEC, 0xEE, 0x10, 0xEE, 0xEE}));
    // Only the given bytes of a short buffer are read; its length field still applies.
    EXPECT_EQ(pkg.WritePackage(slot.data(), 6), 1);
    EXPECT_EQ(pty.read(7), (Bytes{0xEB, 0xEB, 0xEC, 0xEE, 0x10, 0xEE, 0xEE}));
}

TEST_F(FramerOnPty, TimeoutPacketsGoOutRawAndInOrder) {
    pkg.fSetPkgType(cptFrameTimeout);
    pkg.fSetActive(true);
    Bytes expected;
    for (int i = 0; i < 12; ++i) {
        Bytes p(300, static_cast<std::uint8_t>(i));
        p[0] = 0xEB;  // no marks and no escaping in this mode
        ASSERT_EQ(pkg.WritePackage(p.data(), static_cast<unsigned>(p.size())), 300);
        expected.insert(expected.end(), p.begin(), p.end());
    }
    EXPECT_EQ(pty.read(expected.size()), expected);
    EXPECT_TRUE(commtest::eventually([&] { return pkg.OutPackageCount() == 0; }));
}

TEST_F(FramerOnPty, PacketLargerThanThePortQueueGoesOutWhole) {
    pkg.fSetPkgType(cptFrameHeadTail);
    pkg.fSetActive(true);
    const Bytes payload(4096, 0xEB);  // every byte escaped: 8196 bytes on the wire
    ASSERT_EQ(pkg.WritePackage(payload.data(), 4096), 4096);
    const Bytes wire =
        TCommPackage::EncodeFrame(payload.data(), payload.size(), 4096, 0xEB, 0xEE, 0xEC, true);
    EXPECT_EQ(pty.read(wire.size()), wire);
}

TEST_F(FramerOnPty, OversizedWriteIsCutToPackageSize) {
    pkg.fSetPkgType(cptFrameTimeout);
    pkg.fSetPkgSz(100);
    pkg.fSetActive(true);
    const Bytes payload(150, 0x33);
    EXPECT_EQ(pkg.WritePackage(payload.data(), 150), 100);
    EXPECT_EQ(pty.read(100), Bytes(100, 0x33));
    EXPECT_TRUE(pty.readFor(100).empty());
}

TEST_F(FramerOnPty, FullOutputQueueRefusesThePacketUntilThePortTakesBytesAgain) {
    pkg.fSetPkgType(cptFrameTimeout);
    pkg.fSetQSize(2);  // one packet queued at a time
    pkg.fSetActive(true);
    comm.fSetDisableWrite(true);  // the port takes nothing
    const Bytes p1{1, 1}, p2{2, 2}, p3{3, 3};
    EXPECT_EQ(pkg.WritePackage(p1.data(), 2), 2);  // taken into the transmit step, held
    EXPECT_EQ(pkg.WritePackage(p2.data(), 2), 2);  // queued
    EXPECT_EQ(pkg.WritePackage(p3.data(), 2), 0);  // full
    EXPECT_EQ(pkg.WritePackage(p3.data(), 0), 0);
    EXPECT_TRUE(pty.readFor(50).empty());
    comm.fSetDisableWrite(false);
    EXPECT_EQ(pkg.WritePackage(p3.data(), 2), 2);
    EXPECT_EQ(pty.read(6), (Bytes{1, 1, 2, 2, 3, 3}));
}

// --- receive on the wire -------------------------------------------------------------------------

TEST_F(FramerOnPty, HeadTailFramesArriveThroughTheReader) {
    pkg.fSetPkgType(cptFrameHeadTail);
    pkg.fSetActive(true);
    pty.write(Bytes{0xEB, 0xEB, 0x01, 0xEC, 0xEE, 0x02, 0xEE, 0xEE}.data(), 8);
    ASSERT_TRUE(waitPackets(1));
    EXPECT_EQ(drain(pkg), (Packets{{0x01, 0xEE, 0x02}}));
    EXPECT_FALSE(log.types().empty());
    for (int type : log.types()) EXPECT_TRUE(type & EV_RXCHAR);
}

struct SilenceCase {
    const char* name;
    int gapMs;
    std::size_t packets;
};

class SilenceFraming : public FramerOnPty, public ::testing::WithParamInterface<SilenceCase> {};

// Five pieces of four bytes with the given gap; PackageInterval 50 ms. A sleep that overshoots
// so much that a "short" gap reaches the interval makes the run meaningless, so it is repeated.
TEST_P(SilenceFraming, PausesOfTheIntervalEndPackets) {
    const SilenceCase& c = GetParam();
    pkg.fSetPkgType(cptFrameTimeout);
    pkg.fSetPkgInterval(50);
    pkg.fSetActive(true);
    const bool joining = c.packets == 1;
    for (int attempt = 0; attempt < 5; ++attempt) {
        bool valid = true;
        auto last = std::chrono::steady_clock::now();
        for (std::uint8_t i = 0; i < 5; ++i) {
            if (i > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(c.gapMs));
                const auto now = std::chrono::steady_clock::now();
                if (joining && now - last >= 35ms) valid = false;
                last = now;
            }
            const Bytes piece(4, i);
            pty.write(piece.data(), piece.size());
        }
        ASSERT_TRUE(waitPackets(joining ? 1 : 5));
        std::this_thread::sleep_for(150ms);  // a wrongly split tail would be queued by now
        const Packets got = drain(pkg);
        if (!valid) continue;
        ASSERT_EQ(got.size(), c.packets);
        Bytes all;
        for (const Bytes& p : got) all.insert(all.end(), p.begin(), p.end());
        ASSERT_EQ(all.size(), 20u);
        for (std::size_t k = 0; k < all.size(); ++k) EXPECT_EQ(all[k], k / 4);
        const std::vector<int> types = log.types();
        EXPECT_EQ(types.size(), c.packets);
        for (int type : types) EXPECT_EQ(type, EV_RXCHAR);
        return;
    }
    GTEST_SKIP() << "the machine is too busy to keep 10 ms gaps";
}

INSTANTIATE_TEST_SUITE_P(Interval50, SilenceFraming,
                         ::testing::Values(SilenceCase{"Gaps10msJoin", 10, 1},
                                           SilenceCase{"Gaps150msSplit", 150, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

// The reader thread held up after the first bytes, at one of two places: in the port's own
// notification (the next bytes wait in the system's queue), or in the wire tap (it has taken
// the next bytes from the device and not queued them yet). The line had no pause, so it carries
// one packet, however long past the interval the reader is held. A machine so busy that the
// second write itself came late makes the run meaningless.
struct HoldCase {
    const char* name;
    bool inTap;
};

class HeldReader : public ::testing::TestWithParam<HoldCase> {
protected:
    void SetUp() override {
        ports.add(kPort, pty.slavePath());
        comm.fSetPortNo(kPort);
        const bool inTap = GetParam().inTap;
        comm.fSetOnCommNotify([this, inTap](TComm32*, int type) {
            if ((type & EV_RXCHAR) && ++notified == 1 && !inTap) hold();
        });
        comm.fSetWireTap([this, inTap](TWireDirection direction, const std::uint8_t*, std::size_t) {
            if (direction == TWireDirection::Received && ++received == 2 && inTap) hold();
        });
    }
    void TearDown() override {
        release();
        comm.Close();
    }

    void hold() {  // on the reader thread
        std::unique_lock lock(m);
        held = true;
        cv.notify_all();
        cv.wait(lock, [this] { return released; });
    }
    void release() {
        std::lock_guard lock(m);
        released = true;
        cv.notify_all();
    }
    bool waitHeld() {
        std::unique_lock lock(m);
        return cv.wait_for(lock, 5s, [this] { return held; });
    }
    // Declared after the test's framer, so that any way out of the test lets the reader go
    // before the framer's destructor waits for the notification it is held in.
    struct ReleaseOnExit {
        HeldReader& fixture;
        ~ReleaseOnExit() { fixture.release(); }
    };

    commtest::VirtualPorts ports;
    commtest::PtyPair pty;
    TComm32 comm;
    std::atomic<int> notified{0};
    std::atomic<int> received{0};
    std::mutex m;
    std::condition_variable cv;
    bool held = false;
    bool released = false;
};

TEST_P(HeldReader, BytesNotTakenYetDoNotEndThePacket) {
    TCommPackage pkg(&comm);  // saves the holding notification and calls it after its own
    const ReleaseOnExit releaseFirst{*this};
    pkg.fSetPkgType(cptFrameTimeout);
    pkg.fSetPkgInterval(50);
    pkg.fSetActive(true);
    comm.Open();
    const auto start = std::chrono::steady_clock::now();
    pty.write(Bytes{1, 2, 3}.data(), 3);
    if (GetParam().inTap) {
        ASSERT_TRUE(commtest::eventually([&] { return notified.load() > 0; }));
    } else {
        ASSERT_TRUE(waitHeld());
    }
    pty.write(Bytes{4, 5, 6}.data(), 3);
    const auto gap = std::chrono::steady_clock::now() - start;
    if (GetParam().inTap) {
        ASSERT_TRUE(waitHeld());
    }
    std::this_thread::sleep_for(250ms);  // five intervals with the bytes on their way
    release();
    ASSERT_TRUE(commtest::eventually([&] { return pkg.InPackageCount() > 0; }));
    std::this_thread::sleep_for(150ms);  // a wrongly split tail would be queued by now
    const Packets got = drain(pkg);
    comm.Close();
    if (gap >= 35ms) GTEST_SKIP() << "the machine is too busy to write twice within 35 ms";
    EXPECT_EQ(got, (Packets{{1, 2, 3, 4, 5, 6}}));
}

INSTANTIATE_TEST_SUITE_P(Interval50, HeldReader,
                         ::testing::Values(HoldCase{"InItsNotification", false},
                                           HoldCase{"BetweenDeviceAndQueue", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The reader brings the next bytes while the receive side is busy (here the test holds it)
// far past the interval. The pause before them is measured from when the reader woke for
// them, not from when it could hand them over, so they continue the packet. That pause runs
// from the reader's wake for the first bytes (after the first write) to its wake for the next
// (before the wire tap sees them): a tap that saw them within 45 ms of the first write bounds
// it below the 50 ms interval. A reader that woke later makes the run meaningless.
TEST_F(FramerOnPty, BytesBroughtWhileTheReceiveSideIsBusyContinueThePacket) {
    using Clock = std::chrono::steady_clock;
    struct Tapped {
        std::atomic<std::size_t> bytes{0};
        std::atomic<Clock::rep> sixthAt{0};           // when the tap saw the sixth byte
        std::atomic<std::size_t> notifiedThrough{0};  // bytes seen when a notification ended
    };
    // Shared with the tap, which may still be running on the reader thread when this returns.
    auto tapped = std::make_shared<Tapped>();
    const ScopedWireTap tap(
        comm, [tapped](TWireDirection direction, const std::uint8_t*, std::size_t n) {
            if (direction != TWireDirection::Received) return;
            if (tapped->bytes += n; tapped->bytes >= 6 && tapped->sixthAt.load() == 0)
                tapped->sixthAt.store(Clock::now().time_since_epoch().count());
        });
    // The receive side may be taken only once the reader is done with the first bytes: a
    // notification still waiting for it would keep the reader from the next ones.
    const TCommNotifyEvent framer = comm.fGetOnCommNotify();
    comm.fSetOnCommNotify([framer, tapped](TComm32* sender, int type) {
        framer(sender, type);
        if (type & EV_RXCHAR) tapped->notifiedThrough.store(tapped->bytes.load());
    });
    pkg.fSetPkgType(cptFrameTimeout);
    pkg.fSetPkgInterval(50);
    pkg.fSetActive(true);
    const auto start = Clock::now();
    pty.write(Bytes{1, 2, 3}.data(), 3);
    ASSERT_TRUE(commtest::eventually([&] { return tapped->notifiedThrough.load() == 3; }));
    {
        const auto busy = pkg.LockReceive();
        pty.write(Bytes{4, 5, 6}.data(), 3);
        ASSERT_TRUE(commtest::eventually([&] { return tapped->sixthAt.load() != 0; }));
        std::this_thread::sleep_for(250ms);
    }
    ASSERT_TRUE(waitPackets(1));
    std::this_thread::sleep_for(150ms);  // a wrongly split tail would be queued by now
    const Packets got = drain(pkg);
    const Clock::time_point sixthAt{Clock::duration{tapped->sixthAt.load()}};
    if (sixthAt - start >= 45ms)
        GTEST_SKIP()
            << "the machine is too busy: the reader took the second bytes "
            << std::chrono::duration_cast<std::chrono::milliseconds>(sixthAt - start).count()
            << " ms after the first write";
    EXPECT_EQ(got, (Packets{{1, 2, 3, 4, 5, 6}}));
}

// A packet closed by silence is announced between one and two intervals after its last byte:
// arriving bytes wake the framer's timer thread, which then sleeps just until the line has
// been quiet for the interval. A long interval (200 ms) and a generous margin keep scheduling
// delays of a busy machine out of it; a timer thread that only looked again after its idle
// second would announce each of these packets about a second late.
TEST_F(FramerOnPty, SilencePacketIsAnnouncedWithinTwoIntervals) {
    constexpr auto interval = 200ms;
    using Clock = std::chrono::steady_clock;
    struct Announcements {
        std::mutex m;
        std::vector<Clock::time_point> times;
    };
    // Shared with the callback, which the framer may still call while the fixture closes.
    auto announced = std::make_shared<Announcements>();
    pkg.fSetOnPackage([announced](TCommPackage*, int type) {
        if (!(type & EV_RXCHAR)) return;
        std::lock_guard lock(announced->m);
        announced->times.push_back(Clock::now());
    });
    pkg.fSetPkgType(cptFrameTimeout);
    pkg.fSetPkgInterval(static_cast<int>(interval.count()));
    pkg.fSetActive(true);
    for (std::size_t n = 1; n <= 2; ++n) {
        SCOPED_TRACE(testing::Message() << "packet " << n);
        const Bytes piece(8, static_cast<std::uint8_t>(n));
        const Clock::time_point sent = Clock::now();
        pty.write(piece.data(), piece.size());
        Clock::duration delay{};
        ASSERT_TRUE(commtest::eventually([&] {
            std::lock_guard lock(announced->m);
            if (announced->times.size() < n) return false;
            delay = announced->times[n - 1] - sent;
            return true;
        }));
        EXPECT_GE(delay, interval);
        EXPECT_LT(delay, 2 * interval + 300ms);
        EXPECT_EQ(drain(pkg), (Packets{piece}));
    }
}

TEST_F(FramerOnPty, BurstBeyondPackageSizeGivesOneCutPacket) {
    pkg.fSetPkgType(cptFrameTimeout);
    pkg.fSetPkgSz(100);
    pkg.fSetActive(true);
    Bytes burst(300);
    std::iota(burst.begin(), burst.end(), std::uint8_t{0});
    pty.write(burst.data(), burst.size());
    ASSERT_TRUE(waitPackets(1));
    std::this_thread::sleep_for(200ms);  // the rest of the burst must not become a packet
    pty.write(Bytes{0xA5}.data(), 1);
    ASSERT_TRUE(waitPackets(2));
    const Packets got = drain(pkg);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], Bytes(burst.begin(), burst.begin() + 100));
    EXPECT_EQ(got[1], Bytes{0xA5});
}

TEST_F(FramerOnPty, PeekThenPartialReadLosesTheRest) {
    pkg.fSetPkgType(cptFrameTimeout);
    pkg.fSetActive(true);
    const Bytes packet(500, 0x42);
    pty.write(packet.data(), packet.size());
    ASSERT_TRUE(waitPackets(1));
    Bytes buffer(500);
    EXPECT_EQ(pkg.ReadPackage(buffer.data(), 0), 500);
    EXPECT_EQ(pkg.ReadPackage(nullptr, 300), 500);
    EXPECT_EQ(pkg.InPackageCount(), 1u);
    EXPECT_EQ(pkg.ReadPackage(buffer.data(), 300), 300);
    EXPECT_EQ(pkg.InPackageCount(), 0u);
    EXPECT_EQ(pkg.ReadPackage(buffer.data(), 300), 0);
}

TEST_F(FramerOnPty, BytesWaitingBeforeActivationFormAPacket) {
    pkg.fSetPkgType(cptFrameTimeout);
    pty.write(Bytes{1, 2, 3}.data(), 3);
    ASSERT_TRUE(commtest::eventually([&] { return comm.InQueue()->Count() == 3; }));
    pkg.fSetActive(true);
    ASSERT_TRUE(waitPackets(1));
    EXPECT_EQ(drain(pkg), (Packets{{1, 2, 3}}));
}

TEST_F(FramerOnPty, PurgeReadDropsQueuedPackets) {
    pkg.fSetPkgType(cptFrameHeadTail);
    pkg.fSetActive(true);
    pty.write(Bytes{0xEB, 0x01, 0xEE}.data(), 3);
    ASSERT_TRUE(waitPackets(1));
    pkg.PurgeRead();
    EXPECT_EQ(pkg.InPackageCount(), 0u);
}

// A QueueSize or PackageSize that cannot be allocated changes nothing. Whichever of the
// setter's allocations fails, the framer keeps its sizes, its active state and the packet it
// holds, and still carries packets of its old size both ways, cutting longer ones to it.
TEST_F(FramerOnPty, SizeThatCannotBeAllocatedChangesNothing) {
    pkg.fSetPkgType(cptFrameHeadTail);
    pkg.fSetActive(true);
    Bytes big(5000);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i % 200);
    const auto frame = [](const Bytes& payload) {
        return TCommPackage::EncodeFrame(payload.data(), payload.size(), payload.size(), 0xEB, 0xEE,
                                         0xEC, true);
    };

    struct Case {
        const char* name;
        std::function<void()> set;
        int packageSize, queueSize;  // afterwards, when memory suffices
    };
    const Case cases[] = {
        {"QueueSize", [&] { pkg.fSetQSize(40); }, 4096, 40},
        {"PackageSize", [&] { pkg.fSetPkgSz(8192); }, 8192, 40},
    };
    for (const Case& c : cases) {
        const int packageSize = pkg.PackageSize(), queueSize = pkg.QueueSize();
        const auto cut = static_cast<std::ptrdiff_t>(packageSize);
        for (int index = 0;; ++index) {
            SCOPED_TRACE(testing::Message() << c.name << ", allocation " << index << " fails");
            const Bytes small = frame(Bytes{0x5A});
            pty.write(small.data(), small.size());
            ASSERT_TRUE(waitPackets(1));
            bool fired;
            {
                commtest::FailingAllocation fail(8000, index);
                c.set();
                fired = fail.fired();
            }
            if (!fired) break;  // every allocation of the setter has failed once
            EXPECT_EQ(pkg.PackageSize(), packageSize);
            EXPECT_EQ(pkg.QueueSize(), queueSize);
            EXPECT_TRUE(pkg.Active());
            EXPECT_EQ(drain(pkg), (Packets{{0x5A}}));

            EXPECT_EQ(pkg.WritePackage(big.data(), 5000), packageSize);
            const Bytes sent = frame(Bytes(big.begin(), big.begin() + cut));
            EXPECT_EQ(pty.read(sent.size()), sent);
            const Bytes whole = frame(big);
            pty.write(whole.data(), whole.size());
            ASSERT_TRUE(waitPackets(1));
            EXPECT_EQ(drain(pkg), (Packets{Bytes(big.begin(), big.begin() + cut)}));
        }
        EXPECT_EQ(pkg.PackageSize(), c.packageSize) << c.name;
        EXPECT_EQ(pkg.QueueSize(), c.queueSize) << c.name;
    }
    // The new size is in force.
    EXPECT_EQ(pkg.WritePackage(big.data(), 5000), 5000);
    EXPECT_EQ(pty.read(frame(big).size()), frame(big));
}

// PurgeWrite drops the rest of the packet being sent too: what follows on the line is never
// the start of one packet glued to the end of it. The peer holds the output back with XOFF.
TEST(FramerPurge, PurgeWriteDropsThePacketBeingSent) {
    commtest::VirtualPorts ports;
    commtest::PtyPair pty;
    ports.add(kPort, pty.slavePath());
    TComm32 comm;
    comm.fSetPortNo(kPort);
    comm.fSetFCtrl(TComm32::FC_XONXOFF);
    comm.OutQueue()->fSetBufSize(1024);  // takes only part of the packet
    TCommPackage pkg(&comm);
    pkg.fSetPkgType(cptFrameTimeout);
    pkg.fSetActive(true);
    comm.Open();
    pty.write(Bytes{0x13}.data(), 1);  // XOFF
    const std::uint8_t probe = 0xFA;   // sent until one is held back: XOFF is in force
    ASSERT_TRUE(commtest::eventually([&] {
        pkg.WritePackage(&probe, 1);
        return pty.readFor(50).empty();
    }));

    Bytes data(2000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i % 200);
    ASSERT_EQ(pkg.WritePackage(data.data(), 2000), 2000);
    pkg.PurgeWrite();
    const Bytes next{0xFE, 0xFD, 0xFC, 0xFB};
    ASSERT_EQ(pkg.WritePackage(next.data(), 4), 4);
    pty.write(Bytes{0x11}.data(), 1);  // XON

    Bytes line;  // everything up to the last packet
    ASSERT_TRUE(commtest::eventually(
        [&] {
            const Bytes got = pty.readFor(20);
            line.insert(line.end(), got.begin(), got.end());
            return line.size() >= 4 && Bytes(line.end() - 4, line.end()) == next;
        },
        10000));
    std::erase(line, probe);
    const Bytes sent(line.begin(), line.end() - 4);  // what the line carried of the packet
    ASSERT_LE(sent.size(), data.size());
    EXPECT_EQ(sent, Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(sent.size())));
    comm.Close();
}

TEST(FramerLifetime, DestroyedWhileThePortRunsRestoresTheCallback) {
    commtest::VirtualPorts ports;
    commtest::PtyPair pty;
    ports.add(kPort, pty.slavePath());
    TComm32 comm;
    comm.fSetPortNo(kPort);
    std::atomic<int> raw{0};
    comm.fSetOnCommNotify([&](TComm32*, int type) {
        if (type & EV_RXCHAR) ++raw;
    });
    comm.Open();
    {
        TCommPackage pkg(&comm);
        pkg.fSetPkgType(cptFrameTimeout);
        pkg.fSetActive(true);
        pty.write(Bytes{1, 2}.data(), 2);
        ASSERT_TRUE(commtest::eventually([&] { return raw.load() > 0; }));
    }
    const int before = raw.load();
    pty.write(Bytes{3}.data(), 1);
    EXPECT_TRUE(commtest::eventually([&] { return raw.load() > before; }));
    Bytes buffer(4);
    EXPECT_TRUE(commtest::eventually([&] { return comm.InQueue()->Count() == 1; }));
    EXPECT_EQ(comm.Read(buffer.data(), 4), 1);
    comm.Close();
}

// The framer's timer thread asks the port for its unread bytes at any moment, also while the
// caller closes and at once reopens it: the device must be closed by the Close itself, or the
// reopen finds it still held.
TEST_F(FramerOnPty, ReopenRightAfterCloseWhileTheUnreadCountIsAsked) {
    std::atomic<bool> asking{true};
    std::thread asker([&] {
        while (asking.load()) comm.UnreadCount();
    });
    int failed = 0;
    for (int i = 0; i < 200; ++i) {
        try {
            comm.Close();
        } catch (const EComm32Error&) {  // a worker thread slow to stop is not the point here
        }
        try {
            comm.Open();
        } catch (const EComm32Error&) {
            ++failed;
        }
    }
    asking.store(false);
    asker.join();
    EXPECT_EQ(failed, 0);
}
