// The communication device component: property defaults and mappings, setters that close the
// port, raw and packet routing, event hand-over to the owner's thread, device loss, frame
// settings and the settings dialog hook - on a real port over a pseudo-terminal.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comm/RkCommDevice.h"
#include "support/pty_pair.h"

using namespace KestrinComm32;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

namespace {

// Each fixture test drives a real TRkCommDevice whose port number kPort is mapped to the slave
// side of a pseudo-terminal, while the test plays the far end through the master side. UiQueue
// stands in for the owner's event loop: the device hands it callables, and nothing reaches the
// handlers until the test calls drain() on its own thread. The fixture's handlers append to a
// shared log under a mutex, tagging each entry with the running thread, so tests can check both
// order and thread. Most tests open through openInPacketMode(), then wait with
// commtest::eventually for the reader to frame the data.
constexpr int kPort = 5;

// What the UI thread's event loop does for the component: callables queued by worker threads,
// run by the test thread in posting order when it drains the queue.
class UiQueue {
public:
    // The returned poster captures this, so the queue must outlive the device and any worker
    // thread that can still post through it.
    TEventPoster poster() {
        return [this](std::function<void()> fn) {
            std::lock_guard lock(m_);
            q_.push_back(std::move(fn));
        };
    }
    std::size_t size() const {
        std::lock_guard lock(m_);
        return q_.size();
    }
    // Runs what is queued now (and what those callables queue); returns how many ran.
    int drain() {
        int ran = 0;
        // Each callable is moved out under the lock and run after it is released. A callable that
        // posts again therefore neither deadlocks on m_ nor is skipped; its follow-up runs in the
        // same drain call.
        for (;;) {
            std::function<void()> fn;
            {
                std::lock_guard lock(m_);
                if (q_.empty()) return ran;
                fn = std::move(q_.front());
                q_.pop_front();
            }
            fn();
            ++ran;
        }
    }

private:
    // Mutable so that the const size() can still lock it.
    mutable std::mutex m_;
    std::deque<std::function<void()>> q_;
};

// The thread id lets tests check whether a handler ran on the owner's thread or on the device's
// worker.
struct Event {
    char kind;  // 'P' package, 'C' comm notify
    int type;
    std::thread::id thread;
};

class Device : public ::testing::Test {
protected:
    // The members are declared in the order ports, pty, ui, m, events, then dev. They are built
    // before dev and destroyed after it, so anything the device posts or records during its own
    // teardown still finds them alive.
    Device() : dev(ui.poster()) {
        // Opening port number kPort now opens the pseudo-terminal's slave path instead of a
        // hardware port.
        ports.add(kPort, pty.slavePath());
        dev.setPortNo(kPort);
        dev.setOnPackage([this](TRkCustomCommDevice* sender, int type) {
            EXPECT_EQ(sender, &dev);
            record('P', type);
        });
        dev.setOnCommNotify([this](TRkCustomCommDevice* sender, int type) {
            EXPECT_EQ(sender, &dev);
            record('C', type);
        });
    }

    // The application's configuration: packets cut by 50 ms of silence.
    void openInPacketMode() {
        dev.setPackageType(cptFrameTimeout);
        dev.setUsePackage(true);
        dev.setActive(true);
    }

    // Locked because, with SyncEvents off, handlers call this from the device's worker thread
    // while the test thread reads the log.
    void record(char kind, int type) {
        std::lock_guard lock(m);
        events.push_back({kind, type, std::this_thread::get_id()});
    }
    std::vector<Event> takeEvents() {
        std::lock_guard lock(m);
        // Returns the log and leaves it empty, so each call sees only the events recorded since
        // the previous call.
        return std::exchange(events, {});
    }
    std::size_t packageEvents() {
        std::lock_guard lock(m);
        return static_cast<std::size_t>(std::count_if(
            events.begin(), events.end(), [](const Event& e) { return e.kind == 'P'; }));
    }

    commtest::VirtualPorts ports;
    commtest::PtyPair pty;
    UiQueue ui;
    std::mutex m;
    std::vector<Event> events;
    TRkCommDevice dev;
};

}  // namespace

// --- properties ----------------------------------------------------------------------------------

TEST(DeviceProperties, StartWithTheirInitialValues) {
    // A device built without a poster; none of these checks opens a port.
    TRkCommDevice dev;
    EXPECT_EQ(dev.PortNo(), 2);
    EXPECT_EQ(dev.Baud(), br115200);
    EXPECT_EQ(dev.Parity(), ptNoParity);
    EXPECT_EQ(dev.ByteSize(), 8);
    EXPECT_EQ(dev.StopBits(), sbOneStopBit);
    EXPECT_EQ(dev.FlowControl(), fcNone);
    EXPECT_EQ(dev.AutoAnswer(), 0);
    EXPECT_TRUE(dev.SyncEvents());
    EXPECT_EQ(dev.InBufSize(), 8192);
    EXPECT_EQ(dev.OutBufSize(), 8192);
    EXPECT_EQ(dev.HwInSize(), 1200);
    EXPECT_EQ(dev.HwOutSize(), 1200);
    EXPECT_EQ(dev.QueueSize(), 16);
    EXPECT_EQ(dev.PackageSize(), 4096);
    EXPECT_EQ(dev.PackageType(), cptCompatiblePkg);
    EXPECT_EQ(dev.PackageInterval(), 50);
    EXPECT_FALSE(dev.UsePackage());
    EXPECT_FALSE(dev.Active());
    // The handle stays -1 while no port is open.
    EXPECT_EQ(dev.Handle(), -1);
    EXPECT_FALSE(dev.DTR());
    EXPECT_EQ(dev.ModemStatus(), 0u);
    EXPECT_FALSE(dev.DeviceGone());
    EXPECT_EQ(dev.FrameSettings()->FrameHead(), 0xEB);
    EXPECT_EQ(dev.FrameSettings()->FrameTail(), 0xEE);
    EXPECT_EQ(dev.FrameSettings()->FrameCtrl(), 0xEC);
    EXPECT_TRUE(dev.FrameSettings()->DoubleFrameMark());
}

TEST(DeviceProperties, EveryBaudRateMapsToItsRateAndBack) {
    // Indexed by TBaudRate value: entry i is the rate for enumerator i, so br256000, the last one,
    // is index 14 and 256000.
    const int rates[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                         19200, 38400, 56000, 57600, 115200, 128000, 256000};
    TRkCommDevice dev;
    // Walks every enumerator from 0 through br256000. Each must write its table rate into the DCB
    // and read back as the same enumerator.
    for (int i = 0; i <= br256000; ++i) {
        const auto baud = static_cast<TBaudRate>(i);
        dev.setBaud(baud);
        EXPECT_EQ(dev.Comm()->DCB().BaudRate, static_cast<std::uint32_t>(rates[i]));
        EXPECT_EQ(dev.Baud(), baud);
    }
    // A DCB rate that is not in the table reads back as br115200 rather than failing.
    dev.Comm()->DCB().BaudRate = 230400;  // changed elsewhere, not in the list
    EXPECT_EQ(dev.Baud(), br115200);
    // An enumerator value past the table writes 115200 into the DCB.
    dev.setBaud(static_cast<TBaudRate>(40));
    EXPECT_EQ(dev.Comm()->DCB().BaudRate, 115200u);
}

struct LineCase {
    const char* name;
    std::function<void(TRkCommDevice&)> set;
    std::function<bool(const TRkCommDevice&)> check;
};

// Each row sets one property on a closed device and checks both the driver DCB value and the
// property getter; the name generator turns the row name into the test suffix.
class LineMapping : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineMapping, SetsTheDriverAndReadsBack) {
    TRkCommDevice dev;
    GetParam().set(dev);
    EXPECT_TRUE(GetParam().check(dev));
}

// Flow rows expect these fGetFCtrl codes: 3 for fcRtsCts, 4 for fcXonXoff, 6 for both, 0 for none.
// fcTranXonXoff reads back as fcXonXoff, so that mapping does not round-trip.
INSTANTIATE_TEST_SUITE_P(
    Table, LineMapping,
    ::testing::Values(
        LineCase{"SpaceParity", [](auto& d) { d.setParity(ptSpaceParity); },
                 [](const auto& d) {
                     return d.Comm()->DCB().Parity == SPACEPARITY && d.Parity() == ptSpaceParity;
                 }},
        LineCase{"MarkParity", [](auto& d) { d.setParity(ptMarkParity); },
                 [](const auto& d) { return d.Comm()->DCB().Parity == MARKPARITY; }},
        LineCase{"ParityOutOfRangeIsNone", [](auto& d) { d.setParity(static_cast<TParity>(9)); },
                 [](const auto& d) { return d.Comm()->DCB().Parity == NOPARITY; }},
        LineCase{"UnknownDcbParityReadsNone", [](auto& d) { d.Comm()->DCB().Parity = 7; },
                 [](const auto& d) { return d.Parity() == ptNoParity; }},
        LineCase{"OneAndAHalfStopBits", [](auto& d) { d.setStopBits(sbOne_5_StopBits); },
                 [](const auto& d) {
                     return d.Comm()->DCB().StopBits == ONE5STOPBITS &&
                            d.StopBits() == sbOne_5_StopBits;
                 }},
        LineCase{"StopBitsOutOfRangeIsOne",
                 [](auto& d) { d.setStopBits(static_cast<TStopBits>(5)); },
                 [](const auto& d) { return d.Comm()->DCB().StopBits == ONESTOPBIT; }},
        LineCase{"ByteSizeSeven", [](auto& d) { d.setByteSize(7); },
                 [](const auto& d) { return d.Comm()->DCB().ByteSize == 7 && d.ByteSize() == 7; }},
        LineCase{"ByteSizeClampedHigh", [](auto& d) { d.setByteSize(300); },
                 [](const auto& d) { return d.ByteSize() == 255; }},
        LineCase{"ByteSizeClampedLow", [](auto& d) { d.setByteSize(-1); },
                 [](const auto& d) { return d.ByteSize() == 0; }},
        LineCase{"AutoAnswerClamped", [](auto& d) { d.setAutoAnswer(300); },
                 [](const auto& d) { return d.AutoAnswer() == 255; }},
        LineCase{"FlowRtsCts", [](auto& d) { d.setFlowControl(fcRtsCts); },
                 [](const auto& d) {
                     return d.Comm()->fGetFCtrl() == 3 && d.FlowControl() == fcRtsCts;
                 }},
        LineCase{"FlowXonXoff", [](auto& d) { d.setFlowControl(fcXonXoff); },
                 [](const auto& d) { return d.Comm()->fGetFCtrl() == 4; }},
        LineCase{"FlowTransparentReadsXonXoff", [](auto& d) { d.setFlowControl(fcTranXonXoff); },
                 [](const auto& d) { return d.FlowControl() == fcXonXoff; }},
        LineCase{"FlowBoth", [](auto& d) { d.setFlowControl(fcRtsCtsXonXoff); },
                 [](const auto& d) { return d.Comm()->fGetFCtrl() == 6; }},
        LineCase{"FlowNoneAfterBoth",
                 [](auto& d) {
                     // Setting fcNone after the combined mode must clear every flow code the
                     // combined mode left behind.
                     d.setFlowControl(fcRtsCtsXonXoff);
                     d.setFlowControl(fcNone);
                 },
                 [](const auto& d) { return d.Comm()->fGetFCtrl() == 0; }},
        LineCase{"HwSizesIndependent",
                 [](auto& d) {
                     d.setHwInSize(4000);
                     d.setHwOutSize(3000);
                 },
                 [](const auto& d) { return d.HwInSize() == 4000 && d.HwOutSize() == 3000; }},
        LineCase{"QueueSizes",
                 [](auto& d) {
                     d.setInBufSize(4096);
                     d.setOutBufSize(10000);
                 },
                 [](const auto& d) { return d.InBufSize() == 4096 && d.OutBufSize() == 10000; }},
        LineCase{"FramerSettings",
                 [](auto& d) {
                     d.setQueueSize(4);
                     d.setPackageSize(300);
                     d.setPackageType(cptFrameHeadTail);
                     d.setPackageInterval(80);
                 },
                 [](const auto& d) {
                     // QueueSize must also reach the framer returned by Package(), not only the
                     // device's own field.
                     return d.QueueSize() == 4 && d.PackageSize() == 300 &&
                            d.PackageType() == cptFrameHeadTail && d.PackageInterval() == 80 &&
                            d.Package()->QueueSize() == 4;
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// closes says whether the setter is expected to close an open port.
struct CloseCase {
    const char* name;
    std::function<void(TRkCommDevice&)> set;
    bool closes;
};

class SetterWhileOpen : public Device, public ::testing::WithParamInterface<CloseCase> {};

// Opens in packet mode, applies one setter, then checks both the device flag and the driver's own
// active flag against the row's expectation.
TEST_P(SetterWhileOpen, ClosesThePortOnlyForLineSettings) {
    openInPacketMode();
    ASSERT_TRUE(dev.Active());
    GetParam().set(dev);
    EXPECT_EQ(dev.Active(), !GetParam().closes);
    EXPECT_EQ(dev.Comm()->fGetActive(), !GetParam().closes);
    EXPECT_TRUE(dev.Package()->Active());  // the framer stays active across the close
}

// Every serial-line and buffer-size setter closes the port, even when it sets PortNo to the port
// already in use. AutoAnswer, PackageInterval and SyncEvents leave it open.
INSTANTIATE_TEST_SUITE_P(
    Table, SetterWhileOpen,
    ::testing::Values(CloseCase{"PortNo", [](auto& d) { d.setPortNo(kPort); }, true},
                      CloseCase{"Baud", [](auto& d) { d.setBaud(br9600); }, true},
                      CloseCase{"Parity", [](auto& d) { d.setParity(ptEvenParity); }, true},
                      CloseCase{"ByteSize", [](auto& d) { d.setByteSize(7); }, true},
                      CloseCase{"StopBits", [](auto& d) { d.setStopBits(sbTwoStopBit); }, true},
                      CloseCase{"FlowControl", [](auto& d) { d.setFlowControl(fcRtsCts); }, true},
                      CloseCase{"HwInSize", [](auto& d) { d.setHwInSize(2000); }, true},
                      CloseCase{"HwOutSize", [](auto& d) { d.setHwOutSize(2000); }, true},
                      CloseCase{"InBufSize", [](auto& d) { d.setInBufSize(4096); }, true},
                      CloseCase{"OutBufSize", [](auto& d) { d.setOutBufSize(4096); }, true},
                      CloseCase{"AutoAnswer", [](auto& d) { d.setAutoAnswer(2); }, false},
                      CloseCase{"PackageInterval", [](auto& d) { d.setPackageInterval(60); },
                                false},
                      CloseCase{"SyncEvents", [](auto& d) { d.setSyncEvents(true); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A line-setting change closes the port, but the framer's queued packet survives the close and the
// reopen. The reopened port uses the new rate.
TEST_F(Device, ReopenAfterALineSettingKeepsQueuedPackets) {
    openInPacketMode();
    pty.write("kept");
    // In frame-timeout mode the silence after "kept" ends the packet, so exactly one packet is
    // queued before the baud change.
    ASSERT_TRUE(commtest::eventually([&] { return dev.Package()->InPackageCount() == 1; }));
    dev.setBaud(br9600);
    EXPECT_FALSE(dev.Active());
    dev.setActive(true);
    EXPECT_TRUE(dev.Active());
    EXPECT_EQ(dev.Comm()->DCB().BaudRate, 9600u);
    char buffer[300];
    EXPECT_EQ(dev.ReadPackage(buffer, 300), 4);
}

// setFrameSettings copies head, tail and control marks into the device and its framer, but leaves
// the target's DoubleFrameMark as it was.
TEST(DeviceFrameSettings, AssignmentCopiesTheMarksButNotTheDoubleMark) {
    TRkCommFrameSettings value;
    value.setFrameHead(0x7E);
    value.setFrameTail(0x7F);
    value.setFrameCtrl(0x7D);
    value.setDoubleFrameMark(false);
    TRkCommDevice a;
    a.setFrameSettings(value);
    EXPECT_EQ(a.FrameSettings()->FrameHead(), 0x7E);
    EXPECT_EQ(a.FrameSettings()->FrameTail(), 0x7F);
    EXPECT_EQ(a.FrameSettings()->FrameCtrl(), 0x7D);
    // Still true, which is the default, although the copied value was false.
    EXPECT_TRUE(a.FrameSettings()->DoubleFrameMark());
    EXPECT_EQ(a.Package()->FrameHead.load(), 0x7E);

    TRkCommDevice b;
    b.FrameSettings()->setDoubleFrameMark(false);
    b.setFrameSettings(*a.FrameSettings());
    EXPECT_EQ(b.Package()->FrameCtrl.load(), 0x7D);
    // b keeps its own false setting even though a's settings say true.
    EXPECT_FALSE(b.Package()->DoubleFrameMark());
}

TEST_F(Device, FrameMarksReachTheWire) {
    TRkCommFrameSettings marks;
    marks.setFrameHead(0x7E);
    marks.setFrameTail(0x7F);
    marks.setFrameCtrl(0x7D);
    dev.setFrameSettings(marks);
    dev.setPackageType(cptFrameHeadTail);
    dev.setUsePackage(true);
    dev.setActive(true);
    const Bytes payload{0x01, 0x7E};
    EXPECT_EQ(dev.Write(payload.data(), 2), 2);
    // With DoubleFrameMark at its default of true, the head mark is sent twice (7E 7E). Payload 01
    // goes out as is, and the payload's 7E clashes with the head mark, so the control mark 7D goes
    // before it. The tail mark is then sent twice (7F 7F), giving seven bytes for a two-byte
    // payload.
    EXPECT_EQ(pty.read(7), (Bytes{0x7E, 0x7E, 0x01, 0x7D, 0x7E, 0x7F, 0x7F}));
}

// --- opening and routing -------------------------------------------------------------------------

TEST_F(Device, OpenFailureRaisesAndLeavesThePortClosed) {
    // Only kPort is mapped, so kPort + 1 cannot be opened.
    dev.setPortNo(kPort + 1);  // no such port
    dev.setUsePackage(true);
    try {
        dev.setActive(true);
        FAIL() << "no error raised";
    } catch (const EComm32Error& e) {
        // The test expects error code 4 for a port that cannot be opened.
        EXPECT_EQ(e.ErrorCode(), 4);
    }
    EXPECT_FALSE(dev.Active());
    // A failed open must not leave the framer active either.
    EXPECT_FALSE(dev.Package()->Active());
}

// A package type is set, but with UsePackage off the framer stays inactive and bytes pass through
// unchanged both ways.
TEST_F(Device, WithoutUsePackageTransfersAreRaw) {
    dev.setPackageType(cptFrameTimeout);
    dev.setActive(true);
    ASSERT_TRUE(dev.Active());
    EXPECT_FALSE(dev.Package()->Active());
    EXPECT_EQ(dev.Write("ping", 4), 4);
    EXPECT_EQ(pty.read(4), (Bytes{'p', 'i', 'n', 'g'}));
    pty.write("pong");
    ASSERT_TRUE(commtest::eventually([&] { return dev.InQueue()->Count() == 4; }));
    char buffer[300];
    // ReadPackage finds nothing because no framer is running. The four bytes stay in the raw input
    // queue for Read.
    EXPECT_EQ(dev.ReadPackage(buffer, 300), 0);
    EXPECT_EQ(dev.Read(buffer, 300), 4);
    EXPECT_EQ(std::string(buffer, 4), "pong");
}

TEST_F(Device, PacketModeCutsBySilenceAndSendsRaw) {
    openInPacketMode();
    EXPECT_TRUE(dev.Package()->Active());
    EXPECT_EQ(dev.Write("$$FJ", 4), 4);  // no marks in this mode
    EXPECT_EQ(pty.read(4), (Bytes{'$', '$', 'F', 'J'}));
    pty.write("reply");
    ASSERT_TRUE(commtest::eventually([&] { return dev.Package()->InPackageCount() == 1; }));
    char buffer[300];
    // In packet mode, Read returns one framed packet, here the five bytes cut by the silence after
    // "reply".
    EXPECT_EQ(dev.Read(buffer, 300), 5);
    EXPECT_EQ(std::string(buffer, 5), "reply");
}

// An unchanged handle shows the port was never reopened. Only the framer is stopped and restarted,
// and restarting it empties it.
TEST_F(Device, UsePackageOffAndOnWhileOpenKeepsThePortAndEmptiesTheFramer) {
    openInPacketMode();
    const int handle = dev.Handle();
    pty.write("abc");
    ASSERT_TRUE(commtest::eventually([&] { return dev.Package()->InPackageCount() == 1; }));

    dev.setUsePackage(false);  // raw exchange inside packet mode
    EXPECT_TRUE(dev.Active());
    EXPECT_EQ(dev.Handle(), handle);
    EXPECT_FALSE(dev.Package()->Active());
    pty.write("raw");
    ASSERT_TRUE(commtest::eventually([&] { return dev.InQueue()->Count() == 3; }));
    char buffer[300];
    EXPECT_EQ(dev.Read(buffer, 300), 3);
    EXPECT_EQ(std::string(buffer, 3), "raw");

    dev.setUsePackage(true);
    EXPECT_TRUE(dev.Active());
    EXPECT_EQ(dev.Handle(), handle);
    EXPECT_EQ(dev.Package()->InPackageCount(), 0u);  // "abc" was dropped
    pty.write("xyz");
    ASSERT_TRUE(commtest::eventually([&] { return dev.Package()->InPackageCount() == 1; }));
    EXPECT_EQ(dev.ReadPackage(buffer, 300), 3);
    EXPECT_EQ(std::string(buffer, 3), "xyz");
}

TEST_F(Device, UsePackageWhileClosedOpensNothing) {
    // UsePackage only picks the routing; it never opens a closed port.
    dev.setUsePackage(true);
    EXPECT_FALSE(dev.Active());
    EXPECT_FALSE(dev.Comm()->fGetActive());
    EXPECT_FALSE(dev.Package()->Active());
}

TEST_F(Device, PurgeReadInPacketModeDropsPackets) {
    openInPacketMode();
    pty.write("abc");
    ASSERT_TRUE(commtest::eventually([&] { return dev.Package()->InPackageCount() == 1; }));
    // In packet mode a read purge also discards packets the framer has already cut.
    dev.PurgeRead(true);
    EXPECT_EQ(dev.Package()->InPackageCount(), 0u);
}

// AfterOpen and BeforeClose run synchronously inside setActive on the caller's thread, so no drain
// is needed to see them.
TEST_F(Device, OpenAndCloseCallTheirHandlersDirectly) {
    std::vector<std::string> calls;
    dev.setAfterOpen([&](TRkCustomCommDevice* s) {
        EXPECT_EQ(s, &dev);
        calls.push_back("open");
    });
    dev.setBeforeClose([&](TRkCustomCommDevice*) { calls.push_back("close"); });
    dev.setActive(true);
    dev.setActive(false);
    EXPECT_EQ(calls, (std::vector<std::string>{"open", "close"}));
    EXPECT_EQ(ui.size() > 0, true);  // the modem-line notifications were posted, not run
}

// --- events --------------------------------------------------------------------------------------

TEST_F(Device, EventsRunOnTheOwnersThreadInPostingOrder) {
    // The two writes are kept apart by more than the 50 ms package interval, so they become two
    // packets.
    openInPacketMode();
    pty.write("first");
    ASSERT_TRUE(commtest::eventually([&] { return dev.Package()->InPackageCount() == 1; }));
    std::this_thread::sleep_for(120ms);  // a clear pause, then the second packet
    pty.write("second");
    ASSERT_TRUE(commtest::eventually([&] { return dev.Package()->InPackageCount() == 2; }));
    EXPECT_TRUE(takeEvents().empty());  // nothing runs before the owner drains its queue

    std::vector<std::string> got;
    // The handler is replaced after both notifications were posted. The drained callables still
    // reach the new handler, which shows they look up the handler when they run, not when they are
    // posted.
    dev.setOnPackage([&](TRkCustomCommDevice*, int type) {
        EXPECT_EQ(type, EV_RXCHAR);
        record('P', type);
        char buffer[300];
        const int n = dev.ReadPackage(buffer, 300);
        got.emplace_back(buffer, static_cast<std::size_t>(n));
    });
    ui.drain();
    EXPECT_EQ(got, (std::vector<std::string>{"first", "second"}));
    const std::vector<Event> log = takeEvents();
    ASSERT_FALSE(log.empty());
    // Every logged event, package and comm alike, must have run on the test thread that drained
    // the queue.
    for (const Event& e : log) EXPECT_EQ(e.thread, std::this_thread::get_id());
}

// Uses the default marks, 0xEB for head and 0xEE for tail, so the three bytes written below form
// one packet with the single payload byte 0x01.
TEST_F(Device, PackageEventIsPostedBeforeTheCommEventOfTheSameNotification) {
    dev.setPackageType(cptFrameHeadTail);
    dev.setUsePackage(true);
    dev.setActive(true);
    // Clears the notifications posted while opening, so the log holds only what the packet causes.
    ui.drain();
    takeEvents();
    pty.write(Bytes{0xEB, 0x01, 0xEE}.data(), 3);
    ASSERT_TRUE(commtest::eventually([&] { return dev.Package()->InPackageCount() == 1; }));
    // Drains inside the poll, because handlers record nothing until their callables run.
    ASSERT_TRUE(commtest::eventually([&] {
        ui.drain();
        const std::lock_guard lock(m);
        return events.size() >= 2;
    }));
    const std::vector<Event> log = takeEvents();
    // For one receive notification, the package event comes first, and the comm event that follows
    // carries EV_RXCHAR among its flags.
    EXPECT_EQ(log[0].kind, 'P');
    EXPECT_EQ(log[0].type, EV_RXCHAR);
    EXPECT_EQ(log[1].kind, 'C');
    EXPECT_TRUE(log[1].type & EV_RXCHAR);
}

TEST_F(Device, WithoutSyncEventsHandlersRunOnTheWorkerThread) {
    // With SyncEvents off, handlers are called directly on the reader thread and nothing goes
    // through the poster.
    dev.setSyncEvents(false);
    std::atomic<int> taken{0};
    // Atomics because the handler writes them on the worker thread while the test thread polls
    // them.
    std::atomic<bool> onWorker{true};
    const auto owner = std::this_thread::get_id();
    dev.setOnPackage([&](TRkCustomCommDevice*, int) {
        if (std::this_thread::get_id() == owner) onWorker = false;
        char buffer[300];
        taken += dev.ReadPackage(buffer, 300);
    });
    openInPacketMode();
    pty.write("hello");
    EXPECT_TRUE(commtest::eventually([&] { return taken.load() == 5; }));
    EXPECT_TRUE(onWorker.load());
    EXPECT_EQ(ui.size(), 0u);
    dev.setActive(false);
}

TEST_F(Device, EventsWithoutAPosterAreDropped) {
    // An empty poster leaves the device no way to deliver events, so they are dropped while
    // received data is still framed.
    dev.setPoster({});
    openInPacketMode();
    pty.write("lost event");
    ASSERT_TRUE(commtest::eventually([&] { return dev.Package()->InPackageCount() == 1; }));
    EXPECT_EQ(ui.size(), 0u);
    EXPECT_TRUE(takeEvents().empty());
    char buffer[300];
    EXPECT_EQ(dev.ReadPackage(buffer, 300), 10);  // the packet itself is kept
}

// Declared before the device's scope, so the queue still holds the device's callables after the
// device is destroyed.
TEST(DeviceLifetime, CallablesQueuedForADestroyedDeviceDoNothing) {
    commtest::VirtualPorts ports;
    commtest::PtyPair pty;
    ports.add(kPort, pty.slavePath());
    UiQueue ui;
    int calls = 0;
    {
        TRkCommDevice dev(ui.poster());
        dev.setPortNo(kPort);
        dev.setOnCommNotify([&](TRkCustomCommDevice*, int) { ++calls; });
        dev.setOnPackage([&](TRkCustomCommDevice*, int) { ++calls; });
        dev.setPackageType(cptFrameTimeout);
        dev.setUsePackage(true);
        dev.setActive(true);
        pty.write("x");
        ASSERT_TRUE(commtest::eventually([&] { return dev.Package()->InPackageCount() == 1; }));
    }
    // At least one callable was queued and runs after destruction, yet none of them reaches a
    // handler.
    EXPECT_GT(ui.drain(), 0);
    EXPECT_EQ(calls, 0);
}

// Closing the master side ends the line under the open port. The device must report this as a comm
// event with EV_ERR set, then raise DeviceGone.
TEST_F(Device, LostDeviceIsReportedThroughTheCommEvent) {
    openInPacketMode();
    ui.drain();
    takeEvents();
    pty.closeMaster();  // the far end hangs up
    ASSERT_TRUE(commtest::eventually([&] {
        ui.drain();
        const std::lock_guard lock(m);
        return std::any_of(events.begin(), events.end(),
                           [](const Event& e) { return e.kind == 'C' && (e.type & EV_ERR); });
    }));
    EXPECT_TRUE(dev.DeviceGone());
    // A gone device can still be closed normally.
    dev.setActive(false);
    EXPECT_FALSE(dev.Active());
}

// --- settings dialog -----------------------------------------------------------------------------

TEST(DeviceSettingsDialog, UsesTheInstalledProviderOnly) {
    TRkCommDevice dev;
    // The provider is set on the class, not on an instance, so it is cleared here and at the end
    // to keep other tests from seeing it. Without a provider, SettingsDialog returns false.
    TRkCustomCommDevice::SetSettingsDialogProvider({});
    EXPECT_FALSE(TRkCustomCommDevice::HasSettingsDialogProvider());
    EXPECT_FALSE(dev.SettingsDialog(nullptr, true));

    int owner = 0;
    TRkCustomCommDevice* seen = nullptr;
    bool seenOpenAfter = false;
    TRkCustomCommDevice::SetSettingsDialogProvider(
        [&](TRkCustomCommDevice& d, void* o, bool openAfter) {
            seen = &d;
            seenOpenAfter = openAfter;
            // The provider's result is passed back by SettingsDialog: true only when the owner
            // pointer is &owner.
            return o == &owner;
        });
    EXPECT_TRUE(dev.SettingsDialog(&owner, true));
    EXPECT_EQ(seen, &dev);
    EXPECT_TRUE(seenOpenAfter);
    // A null owner makes the installed provider return false, and SettingsDialog passes that on.
    EXPECT_FALSE(dev.SettingsDialog(nullptr, false));
    TRkCustomCommDevice::SetSettingsDialogProvider({});
}
