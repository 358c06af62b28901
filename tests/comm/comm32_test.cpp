// The serial driver on real pseudo-terminals: the test plays the far end on the master side.
#include "comm/Comm32.h"

#include <gtest/gtest.h>
#include <pthread.h>
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_modem.h"
#include "support/line_view.h"
#include "support/pty_pair.h"

using namespace KestrinComm32;
using commtest::eventually;
using commtest::FakeModemLines;
using commtest::PtyPair;
using commtest::VirtualPorts;

namespace {

constexpr int kPort = 5;

std::vector<std::uint8_t> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

std::vector<std::uint8_t> pattern(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 31 + i / 256);
    return v;
}

// Notification bit sets in arrival order, from any thread.
class NotifyLog {
public:
    void add(int bits) {
        std::lock_guard lock(mutex_);
        log_.push_back(bits);
    }
    int countWith(int bit) const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(
            std::count_if(log_.begin(), log_.end(), [bit](int b) { return (b & bit) != 0; }));
    }
    std::vector<int> all() const {
        std::lock_guard lock(mutex_);
        return log_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        log_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<int> log_;
};

// Closes the driver and drops its callbacks when a test's locals that they use go away.
class CallbackGuard {
public:
    explicit CallbackGuard(TComm32& comm) : comm_(comm) {}
    ~CallbackGuard() {
        try {
            comm_.Close();
        } catch (const EComm32Error&) {
        }
        comm_.fSetOnCommNotify(nullptr);
        comm_.fSetAfterOpen(nullptr);
        comm_.fSetBeforeClose(nullptr);
    }

private:
    TComm32& comm_;
};

class Comm32Test : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("LC_ALL", "C", 1);
        ports.add(kPort, pty.slavePath());
        comm.fSetPortNo(kPort);
        comm.fSetOnCommNotify([this](TComm32*, int bits) { log.add(bits); });
    }

    TErrorCode openError() {
        try {
            comm.Open();
        } catch (const EComm32Error& e) {
            return e.ErrorCode();
        }
        return 0;
    }

    // Everything the driver sends, until `count` bytes arrived.
    std::vector<std::uint8_t> peerRead(std::size_t count) { return pty.read(count); }

    VirtualPorts ports;
    PtyPair pty;
    NotifyLog log;
    TComm32 comm;  // last: closes before the pty and the ports go
};

}  // namespace

TEST_F(Comm32Test, MissingPortRaisesOpenErrorAndStaysClosed) {
    int afterOpen = 0;
    CallbackGuard guard(comm);
    comm.fSetAfterOpen([&](TComm32*) { ++afterOpen; });
    comm.fSetPortNo(9);
    try {
        comm.Open();
        FAIL() << "Open succeeded";
    } catch (const EComm32Error& e) {
        EXPECT_EQ(e.ErrorCode(), 4);
        EXPECT_STREQ(e.what(), "Cannot open COM port");
    }
    EXPECT_FALSE(comm.fGetActive());
    EXPECT_EQ(comm.fGetHandle(), -1);
    EXPECT_FALSE(comm.ReaderAlive() || comm.WriterAlive() || comm.TimerAlive());
    EXPECT_EQ(afterOpen, 0);
    EXPECT_TRUE(log.all().empty());
    EXPECT_NO_THROW(comm.Close());
}

TEST_F(Comm32Test, PortHeldElsewhereRaisesOpenError) {
#ifndef _WIN32
    // Another program's lock on the device (flock: POSIX only; on Windows the system refuses
    // a second CreateFile, which the second driver below shows).
    const int holder = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(openError(), 4);
    EXPECT_FALSE(comm.fGetActive());
    ::close(holder);
#endif
    EXPECT_EQ(openError(), 0);

    // Another driver on the same port.
    TComm32 second;
    second.fSetPortNo(kPort);
    try {
        second.Open();
        FAIL() << "second Open succeeded";
    } catch (const EComm32Error& e) {
        EXPECT_EQ(e.ErrorCode(), 4);
    }
    EXPECT_FALSE(second.fGetActive());
    EXPECT_TRUE(comm.fGetActive());
}

TEST_F(Comm32Test, InvalidLineSettingsRaiseCode8) {
    comm.DCB().ByteSize = 9;
    EXPECT_EQ(openError(), 8);
    EXPECT_FALSE(comm.fGetActive());
    comm.DCB().ByteSize = 8;
    comm.DCB().Parity = 7;
    EXPECT_EQ(openError(), 8);
    comm.DCB().Parity = MARKPARITY;
    comm.DCB().StopBits = ONE5STOPBITS;
    comm.DCB().BaudRate = 56000;
    EXPECT_EQ(openError(), commtest::wineRefusesRate(56000) ? 8 : 0);
}

// A pseudo-terminal carries 8-bit characters without parity: a framing it cannot hold still
// opens (the peer sees the same bytes), the first time and on every reopen.
TEST_F(Comm32Test, PseudoTerminalOpensWithAnyFraming) {
    const std::pair<std::uint8_t, std::uint8_t> framings[] = {{8, ODDPARITY},  {8, EVENPARITY},
                                                              {8, MARKPARITY}, {8, SPACEPARITY},
                                                              {7, NOPARITY},   {7, EVENPARITY}};
    for (auto [byteSize, parity] : framings) {
        SCOPED_TRACE(testing::Message() << int(byteSize) << " bits, parity " << int(parity));
        comm.DCB().ByteSize = byteSize;
        comm.DCB().Parity = parity;
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(openError(), 0);
            EXPECT_EQ(comm.Write("ok", 2), 2);
            EXPECT_EQ(peerRead(2), bytes("ok"));
            comm.Close();
        }
    }
}

TEST_F(Comm32Test, QueueWithoutStorageRaisesCodes2And3) {
    comm.InQueue()->fSetBufSize(0);
    EXPECT_EQ(openError(), 2);
    comm.InQueue()->fSetBufSize(16);
    comm.OutQueue()->fSetBufSize(0);
    EXPECT_EQ(openError(), 3);
    EXPECT_FALSE(comm.fGetActive());
}

TEST_F(Comm32Test, OpenAndCloseRunCallbacksAndNotifyModemLines) {
    int afterOpen = 0, beforeClose = 0;
    CallbackGuard guard(comm);
    comm.fSetAfterOpen([&](TComm32* sender) {
        EXPECT_EQ(sender, &comm);
        EXPECT_TRUE(comm.fGetActive());
        ++afterOpen;
    });
    comm.fSetBeforeClose([&](TComm32*) {
        EXPECT_TRUE(comm.fGetActive());
        ++beforeClose;
    });
    comm.Open();
    EXPECT_TRUE(comm.fGetActive());
    EXPECT_GE(comm.fGetHandle(), 0);
    EXPECT_EQ(comm.fGetDeviceName(), "COM5");
    comm.Open();  // already open: nothing happens
    EXPECT_EQ(afterOpen, 1);
    EXPECT_EQ(log.all(), std::vector<int>{EV_CTS | EV_DSR | EV_RLSD});

    comm.Close();
    EXPECT_FALSE(comm.fGetActive());
    EXPECT_EQ(comm.fGetHandle(), -1);
    EXPECT_FALSE(comm.ReaderAlive() || comm.WriterAlive() || comm.TimerAlive());
    EXPECT_EQ(beforeClose, 1);
    EXPECT_EQ(log.all(), (std::vector<int>{0x38, 0x38}));
    comm.Close();  // closed: nothing happens
    EXPECT_EQ(beforeClose, 1);
    EXPECT_EQ(log.all().size(), 2u);
    EXPECT_EQ(openError(), 0);  // and it opens again
}

TEST_F(Comm32Test, ThrowingCallbacksDoNotEscape) {
    comm.fSetOnCommNotify([](TComm32*, int) { throw std::runtime_error("notify"); });
    comm.fSetAfterOpen([](TComm32*) { throw 42; });
    comm.fSetBeforeClose([](TComm32*) { throw std::runtime_error("close"); });
    EXPECT_NO_THROW(comm.Open());
    pty.write("x");
    std::uint8_t b;
    EXPECT_TRUE(eventually([&] { return comm.Read(&b, 1) == 1; }));
    EXPECT_NO_THROW(comm.Close());
}

TEST_F(Comm32Test, BytesFlowBothWays) {
    comm.Open();
    log.clear();
    EXPECT_EQ(comm.Write("$$FJ\x00\x00\x0B\r\n", 9), 9);
    EXPECT_EQ(peerRead(9), bytes(std::string("$$FJ\x00\x00\x0B\r\n", 9)));

    pty.write("hello");
    EXPECT_TRUE(eventually([&] { return comm.InQueue()->Count() == 5; }));
    EXPECT_TRUE(eventually([&] { return log.countWith(EV_RXCHAR) >= 1; }));
    char buffer[16];
    EXPECT_EQ(comm.Read(buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(comm.Read(buffer, sizeof buffer), 0);
}

// The wire tap sees exactly the bytes on the line, each way, in order: a long write as the
// device takes it, and received bytes even when the full input queue drops them.
TEST_F(Comm32Test, WireTapSeesEveryByteOnTheLine) {
    std::mutex m;
    std::vector<std::uint8_t> sent, received;
    CallbackGuard guard(comm);
    comm.fSetWireTap([&](TWireDirection d, const std::uint8_t* data, std::size_t n) {
        std::lock_guard lock(m);
        auto& into = d == TWireDirection::Sent ? sent : received;
        into.insert(into.end(), data, data + n);
    });
    auto tapped = [&](const std::vector<std::uint8_t>& v) {
        std::lock_guard lock(m);
        return v;
    };
    comm.Open();
    const auto out = pattern(3000);
    EXPECT_EQ(comm.Write(out.data(), 3000), 3000);
    EXPECT_EQ(peerRead(3000), out);
    EXPECT_TRUE(eventually([&] { return tapped(sent).size() >= 3000; }));
    EXPECT_EQ(tapped(sent), out);

    const auto in = pattern(9000);  // more than the input queue holds
    pty.write(in.data(), in.size());
    EXPECT_TRUE(eventually([&] { return tapped(received).size() >= 9000; }));
    EXPECT_EQ(tapped(received), in);
    EXPECT_EQ(comm.InQueue()->Count(), 8191);
    comm.fSetWireTap(nullptr);
}

// A long output goes out in chunks, one per transmitter-empty event; the bit reaches the
// callback only once the output queue is empty.
TEST_F(Comm32Test, LongWriteArrivesCompleteAndInOrder) {
    std::vector<int> queuedAtTxEmpty;
    std::mutex m;
    CallbackGuard guard(comm);
    comm.fSetOnCommNotify([&](TComm32* c, int bits) {
        if (!(bits & EV_TXEMPTY)) return;
        std::lock_guard lock(m);
        queuedAtTxEmpty.push_back(c->OutQueue()->Count());
    });
    comm.Open();
    const auto data = pattern(10000);
    EXPECT_EQ(comm.Write(data.data(), 10000), 8191);  // the queue holds 8191
    EXPECT_EQ(peerRead(8191), std::vector<std::uint8_t>(data.begin(), data.begin() + 8191));
    // Nothing is written from here on, so the queue seen by the callback is the one the
    // reader decided on.
    EXPECT_TRUE(eventually([&] {
        std::lock_guard lock(m);
        return !queuedAtTxEmpty.empty();
    }));
    std::lock_guard lock(m);
    for (int queued : queuedAtTxEmpty) EXPECT_EQ(queued, 0);
}

TEST_F(Comm32Test, WriteDisabledRefusesWriteButNotCommand) {
    comm.Open();
    comm.fSetDisableWrite(true);
    EXPECT_EQ(comm.Write("abc", 3), 0);
    EXPECT_TRUE(comm.OutQueue()->Empty());
    EXPECT_EQ(comm.Command("AT\r"), 3);
    EXPECT_EQ(peerRead(3), bytes("AT\r"));
    comm.Close();
    comm.Open();  // every Open clears it
    EXPECT_FALSE(comm.fGetDisableWrite());
    EXPECT_EQ(comm.Write("abc", 3), 3);
    EXPECT_EQ(peerRead(3), bytes("abc"));
}

// Bytes queued while closed go out as soon as the port opens, ahead of later writes.
TEST_F(Comm32Test, WriteWhileClosedGoesOutAfterOpen) {
    EXPECT_EQ(comm.Write("early ", 6), 6);
    comm.Open();
    EXPECT_EQ(peerRead(6), bytes("early "));
    EXPECT_EQ(comm.Write("late", 4), 4);
    EXPECT_EQ(peerRead(4), bytes("late"));
}

TEST_F(Comm32Test, PurgeReadDropsReceivedBytes) {
    comm.Open();
    pty.write("stale");
    ASSERT_TRUE(eventually([&] { return comm.InQueue()->Count() == 5; }));
    comm.PurgeRead(true);
    char buffer[8];
    EXPECT_EQ(comm.Read(buffer, sizeof buffer), 0);
    pty.write("new");
    ASSERT_TRUE(eventually([&] { return comm.InQueue()->Count() == 3; }));
    EXPECT_EQ(comm.Read(buffer, sizeof buffer), 3);
    EXPECT_EQ(std::string(buffer, 3), "new");
}

// Purging while the reader keeps filling the input queue never brings back bytes that were
// read or purged before. The peer sends numbered lines that carry their number twice, so that
// a line cut by a purge is recognised and skipped; every whole line read must be newer than
// the newest one seen so far.
TEST_F(Comm32Test, PurgeReadWhileReceivingNeverReturnsOldBytes) {
    comm.Open();
    std::atomic<bool> stop{false};
    std::thread peer([&] {
        std::string batch;
        char line[24];
        for (std::uint32_t n = 1; !stop.load();) {
            batch.clear();
            for (int i = 0; i < 64; ++i, ++n) {
                std::snprintf(line, sizeof line, "%08X%08X\n", n, n);
                batch += line;
            }
            pty.write(batch);
        }
    });

    auto wholeLine = [](const std::string& text) -> std::optional<std::uint32_t> {
        if (text.size() != 16 || text.compare(0, 8, text, 8, 8) != 0) return std::nullopt;
        return static_cast<std::uint32_t>(std::stoul(text.substr(0, 8), nullptr, 16));
    };
    std::uint32_t newest = 0;
    int lines = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < end) {
        comm.PurgeRead(false);
        std::string received;
        char buffer[4096];
        // Let the reader fill the queue between purges: up to 2 KiB, for at most 20 ms (a
        // reader behind more system calls, as under Wine, takes longer to refill it).
        const auto fillEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
        while (received.size() < 2048 && std::chrono::steady_clock::now() < fillEnd)
            received.append(buffer, comm.Read(buffer, sizeof buffer));
        // The first piece may have lost its start to the purge, the last one is incomplete.
        std::size_t start = received.find('\n');
        for (std::size_t nl; start != std::string::npos &&
                             (nl = received.find('\n', start + 1)) != std::string::npos;
             start = nl) {
            const auto n = wholeLine(received.substr(start + 1, nl - start - 1));
            if (!n) continue;
            ASSERT_GT(*n, newest) << "line " << *n << " came back after " << newest;
            newest = *n;
            ++lines;
        }
    }
    stop.store(true);
    peer.join();
    EXPECT_GT(lines, 0);
}

TEST_F(Comm32Test, ModemCommandsCarryFlowControlAndAutoAnswer) {
    comm.fSetFCtrl(TComm32::FC_RTSCTS);
    comm.AutoAnswer = 2;
    comm.fSetModemStatusSource(std::make_shared<FakeModemLines>(MS_CTS_ON));
    comm.Open();
    comm.InitModem();
    EXPECT_EQ(peerRead(12), bytes("ATE0&K3S0=2\r"));
    comm.ResetModem();
    EXPECT_EQ(peerRead(4), bytes("ATZ\r"));
}

struct FlowCase {
    TComm32::TFlowControl value;
    bool cts, outX, inX;
    std::uint8_t rtsControl;
    TComm32::TFlowControl readBack;
};

class Comm32FlowControl : public ::testing::TestWithParam<FlowCase> {};

TEST_P(Comm32FlowControl, SetsTheDcbFlowFields) {
    const FlowCase& c = GetParam();
    TComm32 comm;
    comm.DCB().fDtrControl = DTR_CONTROL_HANDSHAKE;
    comm.DCB().fOutxDsrFlow = true;
    comm.fSetFCtrl(c.value);
    const TCommDCB& d = comm.DCB();
    EXPECT_EQ(d.fOutxCtsFlow, c.cts);
    EXPECT_FALSE(d.fOutxDsrFlow);
    EXPECT_EQ(d.fDtrControl, DTR_CONTROL_ENABLE);
    EXPECT_EQ(d.fRtsControl, c.rtsControl);
    EXPECT_EQ(d.fOutX, c.outX);
    EXPECT_EQ(d.fInX, c.inX);
    EXPECT_EQ(comm.fGetFCtrl(), c.readBack);
}

INSTANTIATE_TEST_SUITE_P(
    Values, Comm32FlowControl,
    ::testing::Values(FlowCase{0, false, false, false, RTS_CONTROL_ENABLE, 0},
                      FlowCase{3, true, false, false, RTS_CONTROL_HANDSHAKE, 3},
                      FlowCase{4, false, true, true, RTS_CONTROL_ENABLE, 4},
                      FlowCase{5, false, true, true, RTS_CONTROL_ENABLE, 4},
                      FlowCase{6, true, true, true, RTS_CONTROL_HANDSHAKE, 6},
                      FlowCase{9, false, false, false, RTS_CONTROL_ENABLE, 0}));

// Open applies the line settings of the DCB to the device, read back from the pseudo-terminal
// with TCGETS2. A pseudo-terminal keeps the rate, the kind of parity (PARODD, CMSPAR), the
// parity check, the stop bits and both kinds of flow control, but always carries 8 data bits
// without PARENB; the character size and parity enable are checked where the termios is built
// (serial_port_test.cpp).
namespace {
struct OpenLineCase {
    const char* name;
    std::uint32_t baud;
    std::uint8_t parity;
    bool checkParity;
    std::uint8_t stopBits;
    TComm32::TFlowControl flow;
    bool odd, stick, checked, twoStops, rtsCts, xonXoff;
};

class Comm32OpenLine : public Comm32Test, public ::testing::WithParamInterface<OpenLineCase> {};
}  // namespace

TEST_P(Comm32OpenLine, ReachesTheDevice) {
    const OpenLineCase& c = GetParam();
    comm.fSetFCtrl(c.flow);
    TCommDCB& dcb = comm.DCB();
    dcb.BaudRate = c.baud;
    dcb.Parity = c.parity;
    dcb.fParity = c.checkParity;
    dcb.StopBits = c.stopBits;
    if (commtest::wineRefusesRate(c.baud)) {
        // The device would keep its old rate: the open says so instead.
        EXPECT_EQ(openError(), 8);
        dcb.BaudRate = 38400;
    }
    ASSERT_EQ(openError(), 0);
    commtest::LineView line;
    ASSERT_TRUE(commtest::readLine(pty.master(), line));
    EXPECT_EQ(line.outputRate, dcb.BaudRate);
    EXPECT_EQ(line.inputRate, dcb.BaudRate);
    EXPECT_EQ(line.dataBits, 8);
    EXPECT_EQ(line.parityOdd, c.odd);
    EXPECT_EQ(line.parityStick, c.stick);
    EXPECT_EQ(line.parityChecked,
              c.checked || (commtest::wineChecksEveryParity() && c.parity != NOPARITY));
    EXPECT_EQ(line.twoStopBits, c.twoStops);
    EXPECT_EQ(line.rtsCts, c.rtsCts);
    EXPECT_EQ(line.xonXoffOut, c.xonXoff);
    EXPECT_EQ(line.xonXoffIn, c.xonXoff);
    EXPECT_TRUE(line.raw);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, Comm32OpenLine,
    ::testing::Values(
        OpenLineCase{"Rate9600None", 9600, NOPARITY, false, ONESTOPBIT, TComm32::FC_NONE, false,
                     false, false, false, false, false},
        OpenLineCase{"Rate56000OddTwoStopsRtsCts", 56000, ODDPARITY, true, TWOSTOPBITS,
                     TComm32::FC_RTSCTS, true, false, true, true, true, false},
        OpenLineCase{"Rate19200EvenXonXoff", 19200, EVENPARITY, true, ONESTOPBIT,
                     TComm32::FC_XONXOFF, false, false, true, false, false, true},
        OpenLineCase{"Rate115200MarkOneAndHalfStopsBoth", 115200, MARKPARITY, true, ONE5STOPBITS,
                     TComm32::FC_RTSCTSXONXOFF, true, true, true, true, true, true},
        OpenLineCase{"Rate256000SpaceUncheckedTransparent", 256000, SPACEPARITY, false, ONESTOPBIT,
                     TComm32::FC_TRANXONXOFF, false, true, false, false, false, true},
        OpenLineCase{"Rate110EvenUncheckedTwoStops", 110, EVENPARITY, false, TWOSTOPBITS,
                     TComm32::FC_NONE, false, false, false, true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Comm32Test, SettingFlowControlClosesThePort) {
    comm.Open();
    comm.fSetFCtrl(TComm32::FC_XONXOFF);
    EXPECT_FALSE(comm.fGetActive());
    EXPECT_EQ(comm.fGetHandle(), -1);
}

TEST_F(Comm32Test, DtrAndRtsSetWhileClosedApplyAtOpen) {
    comm.fSetDTR(false);
    comm.fSetRTS(true);
    EXPECT_FALSE(comm.fGetDTR());  // closed: always false
    EXPECT_FALSE(comm.fGetRTS());
    comm.Open();
    EXPECT_EQ(comm.DCB().fDtrControl, DTR_CONTROL_DISABLE);
    EXPECT_EQ(comm.DCB().fRtsControl, RTS_CONTROL_ENABLE);
    EXPECT_FALSE(comm.fGetDTR());
    EXPECT_TRUE(comm.fGetRTS());
    // A pseudo-terminal has no modem lines to switch: the request fails and changes nothing.
    EXPECT_FALSE(comm.EscapeCommFunction(SETDTR));
    EXPECT_FALSE(comm.fGetDTR());
    EXPECT_FALSE(comm.EscapeCommFunction(99));
    comm.Close();
    EXPECT_FALSE(comm.EscapeCommFunction(SETDTR));

    // Handshake mode is kept whatever the requested level.
    comm.fSetFCtrl(TComm32::FC_RTSCTS);
    comm.fSetRTS(false);
    comm.Open();
    EXPECT_EQ(comm.DCB().fRtsControl, RTS_CONTROL_HANDSHAKE);
    EXPECT_TRUE(comm.fGetRTS());
}

// With RTS/CTS flow control and CTS off, transmitter-empty is still reported but does not wake
// the writer; CTS coming on resumes the output.
TEST_F(Comm32Test, CtsOffWithholdsTheWriter) {
    auto lines = std::make_shared<FakeModemLines>(0);
    comm.fSetModemStatusSource(lines);
    comm.fSetFCtrl(TComm32::FC_RTSCTS);
    comm.Open();
    EXPECT_EQ(comm.fGetModemStatus(), 0u);
    log.clear();

    const auto data = pattern(1000);
    ASSERT_EQ(comm.Write(data.data(), 1000), 1000);
    EXPECT_EQ(peerRead(256), std::vector<std::uint8_t>(data.begin(), data.begin() + 256));
    ASSERT_TRUE(eventually([&] { return log.countWith(EV_TXEMPTY) > 0; }));
    EXPECT_TRUE(pty.readFor(300).empty());            // the writer waits for CTS
    EXPECT_EQ(comm.OutQueue()->Count(), 1000 - 256);  // no further chunk taken

    lines->set(MS_CTS_ON | MS_DSR_ON);
    EXPECT_EQ(peerRead(744), std::vector<std::uint8_t>(data.begin() + 256, data.end()));
    EXPECT_TRUE(eventually([&] { return comm.fGetModemStatus() == (MS_CTS_ON | MS_DSR_ON); }));
    EXPECT_TRUE(
        eventually([&] { return log.countWith(EV_CTS) >= 1 && log.countWith(EV_DSR) >= 1; }));
}

// Output held back by CTS is dropped by PurgeWrite and never reaches the line.
TEST_F(Comm32Test, PurgeWriteDropsQueuedBytes) {
    auto lines = std::make_shared<FakeModemLines>(0);
    comm.fSetModemStatusSource(lines);
    comm.fSetFCtrl(TComm32::FC_RTSCTS);
    comm.Open();
    const auto data = pattern(1000);
    ASSERT_EQ(comm.Write(data.data(), 1000), 1000);
    ASSERT_EQ(peerRead(256).size(), 256u);
    ASSERT_TRUE(eventually([&] { return log.countWith(EV_TXEMPTY) > 0; }));
    comm.PurgeWrite(true);
    EXPECT_TRUE(comm.OutQueue()->Empty());
    lines->set(MS_CTS_ON);
    EXPECT_TRUE(eventually([&] { return comm.fGetModemStatus() == MS_CTS_ON; }));
    EXPECT_TRUE(pty.readFor(200).empty());
    EXPECT_EQ(comm.Write("ok", 2), 2);  // the port still sends
    EXPECT_EQ(peerRead(2), bytes("ok"));
}

// Purging while the writer drains the output queue. Every round fills the queue and purges it
// while the writer is at work. The purge must leave the queue empty (a writer that stores its
// read index after the purge brings purged bytes back, and the next Write finds less room),
// and the line carries, round after round, only a start of each round's bytes, then the last
// write whole. Each round's bytes begin with a 0xFF mark and the round number and go on with a
// round-specific count that never holds 0xFF, so the peer can cut the line into rounds.
TEST_F(Comm32Test, PurgeWriteWhileTheWriterDrains) {
    constexpr int kRounds = 5000;
    const auto roundBytes = [](int round, std::size_t length) {
        std::vector<std::uint8_t> v(length);
        v[0] = 0xFF;
        v[1] = static_cast<std::uint8_t>(round / (255 * 255));
        v[2] = static_cast<std::uint8_t>(round / 255 % 255);
        v[3] = static_cast<std::uint8_t>(round % 255);
        for (std::size_t i = 4; i < length; ++i)
            v[i] = static_cast<std::uint8_t>((static_cast<std::size_t>(round) * 7 + i) % 255);
        return v;
    };
    comm.Open();
    const int capacity = comm.OutQueue()->fGetBufSize() - 1;

    std::atomic<bool> writing{true};
    std::vector<std::uint8_t> line;
    std::thread peer([&] {
        for (int idle = 0; writing.load() || idle < 20;) {
            const std::vector<std::uint8_t> got = pty.readFor(10);
            line.insert(line.end(), got.begin(), got.end());
            idle = got.empty() ? idle + 1 : 0;
        }
    });

    int cutWrites = 0, leftAfterPurge = 0;
    for (int round = 0; round < kRounds; ++round) {
        const std::vector<std::uint8_t> data =
            roundBytes(round, static_cast<std::size_t>(capacity));
        if (comm.Write(data.data(), capacity) != capacity) ++cutWrites;
        // Purge while the writer is at work: once it has taken a chunk, after a varying
        // number of microseconds, so that the purge meets every step of its loop.
        const auto taken = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
        while (comm.OutQueue()->Count() == capacity && std::chrono::steady_clock::now() < taken) {
        }
        const auto purgeAt =
            std::chrono::steady_clock::now() + std::chrono::microseconds(round % 40);
        while (std::chrono::steady_clock::now() < purgeAt) {
        }
        comm.PurgeWrite(false);
        if (!comm.OutQueue()->Empty()) ++leftAfterPurge;
    }
    const std::vector<std::uint8_t> last = roundBytes(kRounds, 1000);
    EXPECT_EQ(comm.Write(last.data(), 1000), 1000);
    ASSERT_TRUE(eventually([&] { return comm.OutQueue()->Empty(); }));
    writing.store(false);
    peer.join();
    EXPECT_EQ(cutWrites, 0);
    EXPECT_EQ(leftAfterPurge, 0);

    // Cut the line at the marks; each piece must be the start of a later round than the one
    // before it, and the last piece the last write, whole.
    ASSERT_FALSE(line.empty());
    ASSERT_EQ(line[0], 0xFF);
    int previous = -1, badPieces = 0;
    std::size_t pieceStart = 0, lastPieceLength = 0;
    for (std::size_t i = 1; i <= line.size(); ++i) {
        if (i < line.size() && line[i] != 0xFF) continue;
        const std::size_t length = i - pieceStart;
        if (length >= 4) {
            const int round = line[pieceStart + 1] * 255 * 255 + line[pieceStart + 2] * 255 +
                              line[pieceStart + 3];
            const std::vector<std::uint8_t> expected =
                roundBytes(round, round == kRounds ? 1000 : static_cast<std::size_t>(capacity));
            const bool ok =
                round > previous && round <= kRounds && length <= expected.size() &&
                std::equal(line.begin() + static_cast<std::ptrdiff_t>(pieceStart),
                           line.begin() + static_cast<std::ptrdiff_t>(i), expected.begin());
            if (!ok) ++badPieces;
            previous = round;
        }
        lastPieceLength = length;
        pieceStart = i;
    }
    EXPECT_EQ(badPieces, 0);
    EXPECT_EQ(previous, kRounds);
    EXPECT_EQ(lastPieceLength, 1000u);
}

// Ring without carrier is reported once, then not again for 16 timer ticks. The test drives
// the ticks itself; the timer thread's own period is set out of the way.
TEST_F(Comm32Test, RingIsReportedOncePerRearmPeriod) {
    auto lines = std::make_shared<FakeModemLines>(MS_RING_ON);
    comm.fSetModemStatusSource(lines);
    comm.TimerInterval = 3600 * 1000;
    comm.Open();
    log.clear();
    std::vector<int> ringTicks;
    for (int tick = 1; tick <= 40; ++tick) {
        const int before = log.countWith(EV_RING);
        comm.fmsgCommTimer();
        if (log.countWith(EV_RING) > before) ringTicks.push_back(tick);
    }
    EXPECT_EQ(ringTicks, (std::vector<int>{16, 32}));

    // With a carrier present a ring is not reported; the carrier change itself is.
    // (The reader may see the carrier change first; either way it is notified.)
    log.clear();
    lines->set(MS_RING_ON | MS_RLSD_ON);
    for (int tick = 0; tick < 20; ++tick) comm.fmsgCommTimer();
    EXPECT_EQ(log.countWith(EV_RING), 0);
    EXPECT_TRUE(eventually([&] { return log.countWith(EV_RLSD) >= 1; }));
    EXPECT_NE(comm.fGetModemStatus() & MS_RLSD_ON, 0u);
}

TEST_F(Comm32Test, IdleOpenPortCostsNoReaderCpu) {
    comm.Open();
    ASSERT_TRUE(eventually([&] { return comm.ReaderThreadId() != 0; }));
    const double before = commtest::threadCpuMs(comm.ReaderThreadId());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double used = commtest::threadCpuMs(comm.ReaderThreadId()) - before;
    EXPECT_LT(used, 50.0);  // a spinning reader would use about 500 ms
}

// The peer going away ends the reader (no spinning), is notified once with EV_ERR and leaves a
// port that closes as usual.
TEST_F(Comm32Test, DeviceGoneEndsTheReader) {
    comm.Open();
    log.clear();
    pty.write("last");
    ASSERT_TRUE(eventually([&] { return comm.InQueue()->Count() == 4; }));
    pty.closeSlave();
    pty.closeMaster();
    ASSERT_TRUE(eventually([&] { return comm.DeviceGone(); }));
    EXPECT_TRUE(eventually([&] { return !comm.ReaderAlive(); }));
    EXPECT_EQ(log.countWith(EV_ERR), 1);
    char buffer[8];
    EXPECT_EQ(comm.Read(buffer, sizeof buffer), 4);  // what came before the loss stays
    EXPECT_EQ(std::string(buffer, 4), "last");
    EXPECT_TRUE(comm.fGetActive());
    EXPECT_EQ(comm.Write("x", 1), 1);  // refused by the device, but nothing breaks
    EXPECT_NO_THROW(comm.Close());
    EXPECT_FALSE(comm.fGetActive());
    EXPECT_FALSE(comm.DeviceGone() && comm.ReaderAlive());
}

// A notification handler that does not return makes Close give up on the reader after its
// bounded wait: it raises code 13 but has closed the port; the reader is collected later.
TEST_F(Comm32Test, ReaderThatDoesNotStopRaisesCode13) {
    std::mutex m;
    std::condition_variable cv;
    bool release = false, blocked = false;
    const auto caller = std::this_thread::get_id();
    CallbackGuard guard(comm);
    comm.fSetOnCommNotify([&](TComm32*, int) {
        if (std::this_thread::get_id() == caller) return;
        std::unique_lock lock(m);
        blocked = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
    });
    comm.Open();
    pty.write("x");
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return blocked; }));
    }
    try {
        comm.Close();
        FAIL() << "Close did not raise";
    } catch (const EComm32Error& e) {
        EXPECT_EQ(e.ErrorCode(), 13);
    }
    EXPECT_FALSE(comm.fGetActive());
    EXPECT_EQ(comm.fGetHandle(), -1);
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    // Once the reader has let go of the device, the port opens again.
    EXPECT_TRUE(eventually([&] { return openError() == 0; }));
}

// A handler may close the port from the reader thread itself (for example on EV_ERR).
TEST_F(Comm32Test, HandlerOnTheReaderMayClose) {
    std::atomic<int> closeError{-1};
    const auto caller = std::this_thread::get_id();
    CallbackGuard guard(comm);
    comm.fSetOnCommNotify([&](TComm32* c, int bits) {
        if (std::this_thread::get_id() == caller || !(bits & EV_RXCHAR)) return;
        try {
            c->Close();
            closeError = 0;
        } catch (const EComm32Error& e) {
            closeError = e.ErrorCode();
        }
    });
    comm.Open();
    pty.write("bye");
    ASSERT_TRUE(eventually([&] { return closeError.load() >= 0; }));
    EXPECT_EQ(closeError.load(), 0);
    EXPECT_FALSE(comm.fGetActive());
    // The reader lets go of the device once its handler has returned.
    comm.fSetOnCommNotify(nullptr);
    EXPECT_TRUE(eventually([&] { return openError() == 0; }));
}

// Every escape code goes to the device; only the four line codes change the stored DTR and RTS
// levels. A pseudo-terminal takes XOFF/XON and break, but has no modem lines to switch.
TEST_F(Comm32Test, EscapeCommFunctionPassesEveryCodeToTheDevice) {
    comm.Open();
    const struct {
        unsigned code;
        bool done;
    } cases[] = {
        {SETXOFF, true},   {SETXON, true},  {SETBREAK, true}, {CLRBREAK, true},
        {SETRTS, false},   {CLRRTS, false}, {SETDTR, false},  {CLRDTR, false},
        {RESETDEV, false}, {0, false},      {10, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(comm.EscapeCommFunction(c.code), c.done) << "code " << c.code;
        EXPECT_TRUE(comm.fGetDTR()) << "code " << c.code;
        EXPECT_TRUE(comm.fGetRTS()) << "code " << c.code;
    }

    // XOFF holds the output until XON.
    ASSERT_TRUE(comm.EscapeCommFunction(SETXOFF));
    EXPECT_EQ(comm.Write("held", 4), 4);
    EXPECT_TRUE(pty.readFor(100).empty());
    ASSERT_TRUE(comm.EscapeCommFunction(SETXON));
    EXPECT_EQ(peerRead(4), bytes("held"));
}

// The timer thread's own ticks (the test calls no fmsgCommTimer) report a ring and a change
// of carrier. The lines are shown to the timer thread only, so that the reader, which polls
// the same lines, cannot report the carrier first.
TEST_F(Comm32Test, TimerThreadTicksReportRingAndCarrier) {
    class TimerOnlyLines : public platform::ModemStatusSource {
    public:
        std::atomic<std::uint32_t> status{MS_RING_ON};
        std::optional<std::uint32_t> read() override {
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            return std::string(name) == "comm-timer" ? status.load() : 0u;
        }
    };
    auto lines = std::make_shared<TimerOnlyLines>();
    comm.fSetModemStatusSource(lines);
    comm.TimerInterval = 10;
    comm.RingRearmCount = 2;
    comm.Open();
    log.clear();  // Open's own modem-line notification
    EXPECT_TRUE(eventually([&] { return log.countWith(EV_RING) > 0; }));
    EXPECT_EQ(log.countWith(EV_RLSD), 0);

    lines->status.store(MS_RING_ON | MS_RLSD_ON);
    EXPECT_TRUE(eventually([&] { return log.countWith(EV_RLSD) > 0; }));
    EXPECT_NE(comm.fGetModemStatus() & MS_RLSD_ON, 0u);
}

#ifndef _WIN32
// A signal that interrupts the reader's wait (its handler installed without SA_RESTART, so
// poll fails with EINTR) neither ends the wait nor counts as a lost device. POSIX only: no
// signal interrupts a wait on Windows.
TEST_F(Comm32Test, SignalDuringTheReadersWaitIsNoEvent) {
    struct sigaction action {
    }, saved{};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &saved), 0);
    comm.Open();
    ASSERT_TRUE(eventually([&] { return comm.ReaderThreadId() != 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the reader is waiting
    log.clear();
    for (int i = 0; i < 20; ++i) {
        ::syscall(SYS_tgkill, ::getpid(), comm.ReaderThreadId(), SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(log.all().empty());  // no wake-up was reported
    EXPECT_FALSE(comm.DeviceGone());
    EXPECT_TRUE(comm.ReaderAlive());
    pty.write("after");
    ASSERT_TRUE(eventually([&] { return comm.InQueue()->Count() == 5; }));
    char buffer[8];
    EXPECT_EQ(comm.Read(buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), "after");
    comm.Close();
    ::sigaction(SIGUSR1, &saved, nullptr);
}

// The language comes from the locale variables on POSIX; on Windows it is the user's UI
// language, which a running program cannot change.
TEST(Comm32Error, TextsFollowTheInterfaceLanguage) {
    struct Case {
        const char* locale;
        TErrorCode code;
        const char* text;
    };
    const Case cases[] = {
        {"C", 1, "Out of memory"},
        {"en_US.UTF-8", 4, "Cannot open COM port"},
        {"C", 13, "Cannot close COM port read thread"},
        {"C", 14, "Cannot close COM port write thread"},
        {"C", 0, "Unknown error"},
        {"C", 15, "Unknown error"},
        {"zh_CN.UTF-8", 4, "不能打开端口"},
        {"zh_SG", 9, "不能创建端口异步读事件"},
        {"zh_CN.UTF-8", 99, "未知错误"},
        {"zh_TW.UTF-8", 4, "不能打開埠"},
        {"zh_HK", 12, "不能創建埠寫執行緒"},
        {"zh_TW", 200, "未知錯誤"},
    };
    for (const Case& c : cases) {
        ::setenv("LC_ALL", c.locale, 1);
        const EComm32Error e(c.code);
        EXPECT_EQ(e.ErrorCode(), c.code);
        EXPECT_STREQ(e.what(), c.text) << c.locale << " " << int(c.code);
    }
    ::unsetenv("LC_ALL");
}
#endif
