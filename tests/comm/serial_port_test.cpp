// The platform's serial layer on real pseudo-terminals (on Windows: COM ports of the Wine
// prefix that are pty slaves of the Linux-side hub). What the layer sets is read back from the
// device: with termios on POSIX, through the hub's view of the pty on Windows.
#include "comm/platform/serial_port.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include "comm/platform/win32_api.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <thread>

#include "comm/Comm32.h"
#ifndef _WIN32
#include "comm/platform/posix_termios.h"
#include "comm/platform/termios2_rate.h"
#endif
#include "support/line_view.h"
#include "support/pty_pair.h"

using namespace KestrinComm32;
using namespace KestrinComm32::platform;
using commtest::PtyPair;

namespace {

// Returns the opened port, or null after recording a non-fatal failure that prints the error value
// carried by OpenResult.
std::unique_ptr<SerialPort> openOrFail(const std::string& path) {
    OpenResult r = openSerialPort(path);
    EXPECT_TRUE(r.port) << "errno " << r.error;
    return std::move(r.port);
}

#ifndef _WIN32
// Reads the device's current termios through a separate descriptor: O_NOCTTY stops the pty from
// becoming the controlling terminal and O_NONBLOCK stops open from waiting; results of open and
// tcgetattr go unchecked, so t stays zeroed if either fails.
termios attributes(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios t{};
    ::tcgetattr(fd, &t);
    ::close(fd);
    return t;
}
#endif

}  // namespace

#ifndef _WIN32
// Open reports errno values in OpenResult: ENOENT for a missing path, and ENOTTY with no port for
// a device that exists but is not a terminal.
TEST(SerialPort, OpenFailsForMissingDevicesAndNonTerminals) {
    EXPECT_EQ(openSerialPort("/nonexistent/ttyX").error, ENOENT);
    OpenResult r = openSerialPort("/dev/null");
    EXPECT_FALSE(r.port);
    EXPECT_EQ(r.error, ENOTTY);
}

#endif

// The first port is released by its destructor through reset, which is why the third open on the
// same path succeeds.
TEST(SerialPort, OpenIsExclusive) {
    PtyPair pty;
    auto first = openOrFail(pty.slavePath());
    EXPECT_FALSE(openSerialPort(pty.slavePath()).port);
    first.reset();
    EXPECT_TRUE(openSerialPort(pty.slavePath()).port);  // free again after close
}

#ifndef _WIN32
// An exclusive flock held on another descriptor makes openSerialPort fail with EWOULDBLOCK, so the
// open takes a non-blocking exclusive lock of its own.
TEST(SerialPort, OpenFailsWhileAnotherDescriptorHoldsTheLock) {
    PtyPair pty;
    const int holder = ::open(pty.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    OpenResult r = openSerialPort(pty.slavePath());
    EXPECT_FALSE(r.port);
    EXPECT_EQ(r.error, EWOULDBLOCK);
    ::close(holder);
}

// Every rate of the component's rate list, standard or not, is set exactly.
TEST(SerialPort, AppliesEveryRateExactly) {
    PtyPair pty;
    auto port = openOrFail(pty.slavePath());
    // The list mixes standard rates with ones that have no standard termios constant (14400,
    // 56000, 128000, 256000); outputBaudRate reads the rate back from the handle, so every one
    // must come back unchanged, not rounded to a neighbour.
    for (std::uint32_t rate : {110u, 300u, 600u, 1200u, 2400u, 4800u, 9600u, 14400u, 19200u, 38400u,
                               56000u, 57600u, 115200u, 128000u, 256000u}) {
        LineSettings s;
        s.baudRate = rate;
        ASSERT_TRUE(port->applySettings(s)) << rate;
        EXPECT_EQ(outputBaudRate(port->handle()), rate);
    }
}

// expected is c_cflag after makeRawTermios, masked to the frame bits named in the field comment.
struct FrameCase {
    int dataBits;
    Parity parity;
    int stopBits;
    tcflag_t expected;  // CSIZE, PARENB, PARODD, CMSPAR, CSTOPB bits
};

class SerialPortFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(SerialPortFrame, SetsCharacterSizeParityAndStopBits) {
    const FrameCase& c = GetParam();
    LineSettings s;
    s.dataBits = c.dataBits;
    s.parity = c.parity;
    s.stopBits = c.stopBits;
    constexpr tcflag_t frameBits = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;

    // The starting termios carries a different character size, parity, two stop bits, HUPCL and
    // canonical, echo and signal flags, so the checks show makeRawTermios clears each of them and
    // keeps only what s asks for.
    termios built{};
    built.c_cflag = CS6 | PARENB | CSTOPB | HUPCL;  // leftovers are cleared
    built.c_lflag = ICANON | ECHO | ISIG;
    // Starts true so that the expectation of false proves makeRawTermios wrote the flag for the
    // default rate of LineSettings.
    bool exactRate = true;
    ASSERT_TRUE(makeRawTermios(built, s, exactRate));
    EXPECT_FALSE(exactRate);
    EXPECT_EQ(built.c_cflag & frameBits, c.expected);
    EXPECT_EQ(built.c_cflag & HUPCL, 0u);
    EXPECT_EQ(built.c_lflag & (ICANON | ECHO | ISIG), 0u);

    // On a device: a pseudo-terminal always carries 8 bits without parity, so only the stop
    // bits and the parity kind can be read back there.
    PtyPair pty;
    auto port = openOrFail(pty.slavePath());
    ASSERT_TRUE(port->applySettings(s));
    const termios t = attributes(pty.slavePath());
    // Only these bits survive on a pty, so the device check compares the built value masked to
    // them; CLOCAL must also be set.
    constexpr tcflag_t ptyKeeps = PARODD | CMSPAR | CSTOPB;
    EXPECT_EQ(t.c_cflag & ptyKeeps, c.expected & ptyKeeps);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);  // raw
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_NE(t.c_cflag & CLOCAL, 0u);
}

// Traced cases: Mark parity is PARENB with PARODD and CMSPAR, Space drops PARODD, and 5 data bits
// with 2 stop bits gives CS5 with CSTOPB.
INSTANTIATE_TEST_SUITE_P(
    Frames, SerialPortFrame,
    ::testing::Values(FrameCase{8, Parity::None, 1, CS8},
                      FrameCase{7, Parity::Even, 1, CS7 | PARENB},
                      FrameCase{7, Parity::Odd, 2, CS7 | PARENB | PARODD | CSTOPB},
                      FrameCase{8, Parity::Mark, 1, CS8 | PARENB | PARODD | CMSPAR},
                      FrameCase{8, Parity::Space, 1, CS8 | PARENB | CMSPAR},
                      FrameCase{5, Parity::None, 2, CS5 | CSTOPB},
                      FrameCase{6, Parity::None, 1, CS6}));

// Each flag maps to one termios bit, and the start and stop characters must be the usual 0x11 and
// 0x13; applying default LineSettings afterwards must clear every flag, so applySettings rewrites
// these bits instead of only adding to them.
TEST(SerialPort, SetsFlowControl) {
    PtyPair pty;
    auto port = openOrFail(pty.slavePath());
    LineSettings s;
    s.rtsCts = true;
    s.xonXoffOut = true;
    s.xonXoffIn = true;
    ASSERT_TRUE(port->applySettings(s));
    termios t = attributes(pty.slavePath());
    EXPECT_NE(t.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));
    EXPECT_EQ(t.c_cc[VSTART], 0x11);
    EXPECT_EQ(t.c_cc[VSTOP], 0x13);

    ASSERT_TRUE(port->applySettings(LineSettings{}));
    t = attributes(pty.slavePath());
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
}

#else
// Windows: a missing port and a device that is no serial port.
TEST(SerialPort, OpenFailsForMissingPortsAndOtherDevices) {
    // A port number with no device gives ERROR_FILE_NOT_FOUND, and the NUL device, which is no
    // serial port, gives no port.
    EXPECT_EQ(openSerialPort("\\\\.\\COM250").error, ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(openSerialPort("\\\\.\\NUL").port);
}

// A second opener, in this process or another, is refused as Windows refuses a held port.
TEST(SerialPort, SecondOpenerIsRefusedWithAccessDenied) {
    // The refusal must carry ERROR_ACCESS_DENIED, the error a held port gives on Windows.
    PtyPair pty;
    auto first = openOrFail(pty.slavePath());
    const OpenResult second = openSerialPort(pty.slavePath());
    EXPECT_FALSE(second.port);
    EXPECT_EQ(second.error, ERROR_ACCESS_DENIED);
}

// Every rate of the component's rate list reaches the device, or is refused where Wine could
// not set it (instead of leaving the old rate on the line).
TEST(SerialPort, AppliesEveryRateExactly) {
    PtyPair pty;
    auto port = openOrFail(pty.slavePath());
    for (std::uint32_t rate : {110u, 300u, 600u, 1200u, 2400u, 4800u, 9600u, 14400u, 19200u, 38400u,
                               56000u, 57600u, 115200u, 128000u, 256000u}) {
        LineSettings s;
        s.baudRate = rate;
        // Rates listed by wineRefusesRate must make applySettings return false; for all others the
        // hub must see the new rate in both directions.
        if (commtest::wineRefusesRate(rate)) {
            EXPECT_FALSE(port->applySettings(s)) << rate;
            continue;
        }
        ASSERT_TRUE(port->applySettings(s)) << rate;
        // readLine fetches the pty's current settings through the master side into a LineView.
        commtest::LineView line;
        ASSERT_TRUE(commtest::readLine(pty.master(), line));
        EXPECT_EQ(line.outputRate, rate);
        EXPECT_EQ(line.inputRate, rate);
    }
}

// odd, stick and twoStops are the only frame facts the hub can read back from a pty.
struct FrameCase {
    int dataBits;
    Parity parity;
    int stopBits;
    bool odd, stick, twoStops;  // what a pty keeps of the frame
};

class SerialPortFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(SerialPortFrame, SetsParityAndStopBits) {
    const FrameCase& c = GetParam();
    PtyPair pty;
    auto port = openOrFail(pty.slavePath());
    LineSettings s;
    s.dataBits = c.dataBits;
    s.parity = c.parity;
    s.stopBits = c.stopBits;
    // Twice: a pty drops the parity enable, and the second setting starts from that state.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(port->applySettings(s)) << round;
        commtest::LineView line;
        ASSERT_TRUE(commtest::readLine(pty.master(), line));
        EXPECT_EQ(line.parityOdd, c.odd);
        EXPECT_EQ(line.parityStick, c.stick);
        EXPECT_EQ(line.twoStopBits, c.twoStops);
        EXPECT_TRUE(line.raw);
    }
}

// Mark reads back as odd plus stick and Space as stick alone, while Even shows neither because the
// pty drops the parity enable.
INSTANTIATE_TEST_SUITE_P(Frames, SerialPortFrame,
                         ::testing::Values(FrameCase{8, Parity::None, 1, false, false, false},
                                           FrameCase{7, Parity::Even, 1, false, false, false},
                                           FrameCase{7, Parity::Odd, 2, true, false, true},
                                           FrameCase{8, Parity::Mark, 1, true, true, false},
                                           FrameCase{8, Parity::Space, 1, false, true, false},
                                           // 5 bits with "2" stop bits: 1.5 on the line
                                           FrameCase{5, Parity::None, 2, false, false, true},
                                           FrameCase{6, Parity::None, 1, false, false, false}));

// The hub's view of the pty must show all three flow-control modes on, then all off after default
// settings.
TEST(SerialPort, SetsFlowControl) {
    PtyPair pty;
    auto port = openOrFail(pty.slavePath());
    LineSettings s;
    s.rtsCts = true;
    s.xonXoffOut = true;
    s.xonXoffIn = true;
    ASSERT_TRUE(port->applySettings(s));
    commtest::LineView line;
    ASSERT_TRUE(commtest::readLine(pty.master(), line));
    EXPECT_TRUE(line.rtsCts);
    EXPECT_TRUE(line.xonXoffOut);
    EXPECT_TRUE(line.xonXoffIn);

    ASSERT_TRUE(port->applySettings(LineSettings{}));
    ASSERT_TRUE(commtest::readLine(pty.master(), line));
    EXPECT_FALSE(line.rtsCts);
    EXPECT_FALSE(line.xonXoffOut);
    EXPECT_FALSE(line.xonXoffIn);
}
#endif

// Each tuple breaks one rule (4 or 9 data bits, 3 stop bits, a zero rate), and each must make
// applySettings return false.
TEST(SerialPort, RejectsImpossibleFrames) {
    PtyPair pty;
    auto port = openOrFail(pty.slavePath());
    for (auto [bits, stop, rate] : {std::tuple{4, 1, 9600u}, std::tuple{9, 1, 9600u},
                                    std::tuple{8, 3, 9600u}, std::tuple{8, 1, 0u}}) {
        LineSettings s;
        s.dataBits = bits;
        s.stopBits = stop;
        s.baudRate = rate;
        EXPECT_FALSE(port->applySettings(s)) << bits << " " << stop << " " << rate;
    }
}

// A pseudo-terminal has no modem lines, so modemStatus gives no value instead of a zeroed status.
TEST(SerialPort, PseudoTerminalHasNoModemLines) {
    PtyPair pty;
    auto port = openOrFail(pty.slavePath());
    EXPECT_FALSE(port->modemStatus().has_value());
}

// Bytes written by the peer raise EV_RXCHAR alone; bytesAvailable is polled until all 3 arrive,
// one read takes them, and the next read returns WouldBlock, so reads do not wait. After a 2-byte
// write the next event is EV_TXEMPTY alone, and the peer then receives exactly those bytes.
TEST(SerialPort, WaitReportsReceivedBytesAndTransmitterEmpty) {
    PtyPair pty;
    auto port = openOrFail(pty.slavePath());
    auto stop = Event::create();
    ASSERT_TRUE(port->setEventMask(TComm32::ReaderEventMask));

    pty.write("abc");
    LineEvent ev = port->waitEvent(*stop);
    ASSERT_EQ(ev.kind, LineEvent::Kind::Events);
    EXPECT_EQ(ev.events, EV_RXCHAR);
    EXPECT_TRUE(commtest::eventually([&] { return port->bytesAvailable() == 3; }));
    char buffer[8];
    const IoResult r = port->read(buffer, sizeof buffer);
    EXPECT_EQ(r.status, IoStatus::Ok);
    EXPECT_EQ(std::string(buffer, r.count), "abc");
    EXPECT_EQ(port->read(buffer, sizeof buffer).status, IoStatus::WouldBlock);

    ASSERT_EQ(port->write("xy", 2).count, 2u);
    ev = port->waitEvent(*stop);
    ASSERT_EQ(ev.kind, LineEvent::Kind::Events);
    EXPECT_EQ(ev.events, EV_TXEMPTY);
    EXPECT_EQ(pty.read(2), (std::vector<std::uint8_t>{'x', 'y'}));
}

// A peer that does not read makes the device refuse bytes; transmitter-empty then waits until
// the peer has made room.
TEST(SerialPort, TransmitterEmptyWaitsForRoomWhenThePeerStalls) {
    PtyPair pty;
    auto port = openOrFail(pty.slavePath());
    auto stop = Event::create();
    ASSERT_TRUE(port->setEventMask(EV_TXEMPTY));
    // Full blocks are written until one write is short or not Ok, so written counts only full
    // blocks; the drain thread reads them after 100 ms, and waitEvent must block until then
    // instead of reporting an empty transmitter early.
    std::vector<std::uint8_t> block(4096, 0x55);
    std::size_t written = 0;
    for (;;) {
        const IoResult r = port->write(block.data(), block.size());
        if (r.status != IoStatus::Ok || r.count < block.size()) break;
        written += r.count;
    }
    std::thread drain([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pty.read(written);
    });
    const LineEvent ev = port->waitEvent(*stop);
    drain.join();
    EXPECT_EQ(ev.kind, LineEvent::Kind::Events);
    EXPECT_EQ(ev.events, EV_TXEMPTY);
}

// Changing the mask from another thread while waitEvent blocks must end the wait with Released; a
// stop event already set before the call makes it return Stopped.
TEST(SerialPort, WaitIsReleasedByMaskChangeAndByStop) {
    PtyPair pty;
    auto port = openOrFail(pty.slavePath());
    auto stop = Event::create();
    ASSERT_TRUE(port->setEventMask(TComm32::ReaderEventMask));
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        port->setEventMask(EV_RXFLAG);
    });
    EXPECT_EQ(port->waitEvent(*stop).kind, LineEvent::Kind::Released);
    release.join();

    stop->set();
    EXPECT_EQ(port->waitEvent(*stop).kind, LineEvent::Kind::Stopped);
}

// With both pty ends closed, waitEvent must return Gone rather than block, and a later read
// returns Gone too.
TEST(SerialPort, HangUpIsReportedAsGone) {
    PtyPair pty;
    auto port = openOrFail(pty.slavePath());
    auto stop = Event::create();
    ASSERT_TRUE(port->setEventMask(TComm32::ReaderEventMask));
    pty.closeSlave();
    pty.closeMaster();
    EXPECT_EQ(port->waitEvent(*stop).kind, LineEvent::Kind::Gone);
    char buffer[8];
    EXPECT_EQ(port->read(buffer, sizeof buffer).status, IoStatus::Gone);
}

// Events are manual-reset: setting twice is harmless, one stays set after being waited on, and
// only reset clears it. A timeout of 0 polls, -1 waits without limit, and with both set waitAny
// reports First. The final waitOne blocks until the setter thread sets b.
TEST(SerialPortEvent, IsManualResetAndWaitable) {
    auto a = Event::create();
    auto b = Event::create();
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(a->isSet());
    EXPECT_EQ(waitAny(*a, *b, 0), WaitResult::Timeout);
    b->set();
    b->set();
    EXPECT_EQ(waitAny(*a, *b, 0), WaitResult::Second);
    EXPECT_TRUE(b->isSet());  // stays set until reset
    a->set();
    EXPECT_EQ(waitAny(*a, *b, -1), WaitResult::First);
    a->reset();
    b->reset();
    EXPECT_FALSE(b->isSet());
    EXPECT_EQ(waitOne(*b, 1), WaitResult::Timeout);
    std::thread setter([&] { b->set(); });
    EXPECT_EQ(waitOne(*b, -1), WaitResult::First);
    setter.join();
}
