// The upgrade machine fed scripted loader replies and clock ticks: the bytes of whole transfers
// in both block formats, every way it ends short, and the replies it must not act on.
#include "ops/firmware_upgrade.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/receiver_frame.h"

namespace {

using namespace dunel::ops;
using dunel::link::UpgradeTarget;
using Bytes = std::vector<std::uint8_t>;
using Kind = UpgradeAction::Kind;

const Bytes kHostHandshake{0x24, 0x24, 0x56, 0x53, 0x01, 0x00, 0x01, 0x05, 0x0D, 0x0A};
const Bytes kModuleHandshake{0x24, 0x24, 0x56, 0x53, 0x01, 0x00, 0x00, 0x04, 0x0D, 0x0A};

// Bytes that differ from block to block and never hold 0xFF, so fill shows.
Bytes image(std::size_t size) {
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = std::uint8_t((i * 7 + i / 256) % 255);
    return b;
}

// The loader's reply as a receiver sends it: "$$" 'V' letter, flag, code, [address], XOR, CR LF.
Bytes reply(char letter, std::uint8_t flag, std::uint8_t code,
            std::optional<std::uint32_t> address = std::nullopt) {
    Bytes f{0x24, 0x24, 'V', std::uint8_t(letter), flag, code};
    if (address)
        for (int shift = 24; shift >= 0; shift -= 8) f.push_back(std::uint8_t(*address >> shift));
    f.push_back(dunel::link::receiverFrameChecksum(f));
    f.push_back(0x0D);
    f.push_back(0x0A);
    return f;
}
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes ack(std::uint32_t address) {
    return reply('X', 1, 0, address);
}

// The block frame of the loader's format, written out from the format's description.
Bytes blockFrame(int type, std::uint32_t address, const Bytes& data) {
    const std::size_t n = (data.size() + 3) / 4 * 4;
    Bytes f{0x24, 0x24, 'V', 'X'};
    if (type == 98) f.push_back(std::uint8_t(n >> 8));
    f.push_back(std::uint8_t(n));
    for (int shift = 24; shift >= 0; shift -= 8) f.push_back(std::uint8_t(address >> shift));
    const std::size_t area = type == 98 ? 256 : n;
    const std::size_t at = f.size();
    f.insert(f.end(), data.begin(), data.end());
    f.resize(at + area, 0xFF);
    if (type == 98) {
        std::uint8_t x = 0;
        for (std::size_t i = at; i < f.size(); ++i) x ^= f[i];
        f.push_back(x);
    }
    return f;
}

// Runs a machine and keeps what it did.
struct Driver {
    Bytes file;
    FirmwareBytes reader;
    FirmwareUpgrade machine;
    std::int64_t now = 1000;
    Bytes sent;
    std::vector<std::uint32_t> progress;
    std::vector<std::string> statuses;
    std::vector<std::string> messages;

    Driver(Bytes content, std::uint8_t type, UpgradeTarget target, UpgradeLimits limits = {})
        : file(std::move(content)),
          reader(file),
          machine(reader, std::uint32_t(file.size()), type, target, limits) {
        take(machine.start(now));
    }
    void take(const UpgradeActions& actions) {
        for (const auto& a : actions) {
            if (a.kind == Kind::Send) sent.insert(sent.end(), a.bytes.begin(), a.bytes.end());
            if (a.kind == Kind::Progress) progress.push_back(a.value);
            if (a.kind == Kind::Status) statuses.push_back(a.text);
            if (a.kind == Kind::Message) messages.push_back(a.text);
        }
    }
    void feed(const Bytes& bytes) { take(machine.received(bytes, now)); }
    void advance(std::int64_t ms) {
        now += ms;
        take(machine.tick(now));
    }
    Bytes takeSent() { return std::exchange(sent, {}); }
};

TEST(FirmwareUpgrade, HostType98ByteForByte) {
    const Bytes file = image(1000);
    Driver d(file, 98, UpgradeTarget::Host);
    EXPECT_EQ(d.statuses, std::vector<std::string>{kSwitchOnStatus});
    EXPECT_EQ(d.progress, std::vector<std::uint32_t>{0});

    // The handshake every 500 ms of the timer, nothing before the first period.
    d.advance(499);
    EXPECT_TRUE(d.sent.empty());
    d.advance(1);
    EXPECT_EQ(d.takeSent(), kHostHandshake);
    d.advance(500);
    EXPECT_EQ(d.takeSent(), kHostHandshake);

    d.feed(reply('S', 1, 98));
    EXPECT_EQ(d.statuses.back(), kUpgradingStatus);
    for (std::uint32_t i = 0; i < 4; ++i) {
        const std::uint32_t address = 0x40008000 + 0x100 * i;
        const Bytes data(file.begin() + 256 * i,
                         file.begin() + std::min<std::size_t>(1000, 256 * (i + 1)));
        const Bytes frame = d.takeSent();
        ASSERT_EQ(frame.size(), 267u) << i;
        EXPECT_EQ(frame, blockFrame(98, address, data)) << i;
        // No handshake while a block is outstanding.
        d.advance(600);
        EXPECT_TRUE(d.sent.empty());
        d.feed(ack(address));
    }
    EXPECT_EQ(d.machine.phase(), FirmwareUpgrade::Phase::Succeeded);
    EXPECT_TRUE(d.sent.empty());
    EXPECT_EQ(d.progress, (std::vector<std::uint32_t>{0, 256, 512, 768, 1000, 0}));
    EXPECT_EQ(d.messages, std::vector<std::string>{kUpgradeSuccessMessage});
    EXPECT_EQ(d.statuses.back(), kUpgradeSuccessStatus);
    EXPECT_EQ(d.machine.bytesSent(), 1000u);
    EXPECT_EQ(d.machine.blocksSent(), 4u);
    EXPECT_FALSE(d.machine.failure());
}

TEST(FirmwareUpgrade, ModuleType88WithRoundedLastBlock) {
    const Bytes file = image(1001);
    Driver d(file, 88, UpgradeTarget::Module);
    d.advance(500);
    EXPECT_EQ(d.takeSent(), kModuleHandshake);
    d.feed(reply('S', 1, 88));
    for (std::uint32_t i = 0; i < 8; ++i) {
        const Bytes data(file.begin() + 128 * i,
                         file.begin() + std::min<std::size_t>(1001, 128 * (i + 1)));
        const Bytes frame = d.takeSent();
        EXPECT_EQ(frame, blockFrame(88, 0x80 * i, data)) << i;
        EXPECT_EQ(frame.size(), i < 7 ? 137u : 117u) << i;
        d.feed(ack(0x80 * i));
    }
    EXPECT_EQ(d.machine.phase(), FirmwareUpgrade::Phase::Succeeded);
    EXPECT_EQ(d.machine.bytesSent(), 1004u);
    // The bar stops at the file size, then goes back to 0.
    EXPECT_EQ(d.progress[d.progress.size() - 2], 1001u);
    EXPECT_EQ(d.progress.back(), 0u);
}

TEST(FirmwareUpgrade, Type88FrameHeaderOfAHostBlock) {
    Driver d(image(128), 88, UpgradeTarget::Host);
    d.feed(reply('S', 1, 88));
    const Bytes frame = d.takeSent();
    EXPECT_EQ(Bytes(frame.begin(), frame.begin() + 9),
              (Bytes{0x24, 0x24, 0x56, 0x58, 0x80, 0x40, 0x00, 0x80, 0x00}));
}

TEST(FirmwareUpgrade, EndsShort) {
    struct Case {
        const char* name;
        std::uint8_t fileType;
        Bytes handshakeReply;
        Bytes secondBlockReply;  // after the first block's acknowledgement
        FailureKind kind;
        const char* message;
        bool errorStatus;
        std::size_t blocks;
    };
    const Case cases[] = {
        {"hardware mismatch",
         98,
         reply('S', 1, 88),
         {},
         FailureKind::Refused,
         kHardwareMismatch,
         false,
         0},
        {"type without a block format",
         0,
         reply('S', 1, 0),
         {},
         FailureKind::Invalid,
         kUnknownHardwareType,
         true,
         0},
        {"transfer error", 98, reply('S', 1, 98), reply('X', 1, 1), FailureKind::Refused,
         kTransferError, true, 2},
        {"write error", 98, reply('S', 1, 98), reply('X', 1, 2), FailureKind::Refused, kWriteError,
         true, 2},
        {"other error", 98, reply('S', 1, 98), reply('X', 1, 7), FailureKind::Refused, kOtherError,
         true, 2},
        {"the previous block's address again", 98, reply('S', 1, 98), ack(0x40008000),
         FailureKind::Refused, kWrongAddress, true, 2},
        {"one block length below", 98, reply('S', 1, 98), ack(0x40008000 + 0x100 - 4),
         FailureKind::Refused, kWrongAddress, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Driver d(image(1000), c.fileType, UpgradeTarget::Host);
        d.feed(c.handshakeReply);
        if (!c.secondBlockReply.empty()) {
            d.feed(ack(0x40008000));
            d.feed(c.secondBlockReply);
        }
        EXPECT_EQ(d.machine.phase(), FirmwareUpgrade::Phase::Failed);
        ASSERT_TRUE(d.machine.failure());
        EXPECT_EQ(d.machine.failure()->kind, c.kind);
        EXPECT_EQ(d.machine.failure()->messages, std::vector<std::string>{c.message});
        EXPECT_EQ(d.messages, std::vector<std::string>{c.message});
        EXPECT_EQ(d.statuses.back(), c.errorStatus ? kUpgradeErrorStatus : kSwitchOnStatus);
        EXPECT_EQ(d.machine.blocksSent(), c.blocks);
        // Nothing more goes out, whatever comes or however long it waits.
        d.takeSent();
        d.feed(ack(0x40008100));
        d.advance(5000);
        EXPECT_TRUE(d.sent.empty());
        EXPECT_EQ(d.messages.size(), 1u);
    }
}

// Replies the loader should not send change nothing; the right one still works after them.
TEST(FirmwareUpgrade, RepliesNotActedOn) {
    Driver d(image(600), 98, UpgradeTarget::Host);
    // A void handshake reply, and a block acknowledgement before the handshake.
    d.feed(reply('S', 2, 98) + ack(0x40008000));
    EXPECT_EQ(d.machine.phase(), FirmwareUpgrade::Phase::WaitingForLoader);
    d.advance(500);
    EXPECT_EQ(d.takeSent(), kHostHandshake);

    // Split byte by byte, after text and a frame of another feature.
    const Bytes noise = dunel::link::buildReceiverFrame('F', 'J', Bytes{7, 15});
    for (std::uint8_t b : Bytes{'O', 'K', '\r', '\n'} + noise + reply('S', 1, 98)) d.feed({b});
    ASSERT_EQ(d.machine.blocksSent(), 1u);
    d.takeSent();
    // A repeated handshake reply while the block is outstanding sends nothing.
    d.feed(reply('S', 1, 98));
    EXPECT_TRUE(d.sent.empty());
    // A void acknowledgement neither.
    d.feed(reply('X', 0, 0, 0x40008000));
    EXPECT_TRUE(d.sent.empty());
    d.feed(ack(0x40008000));
    EXPECT_EQ(d.machine.blocksSent(), 2u);
    d.feed(ack(0x40008100));
    d.feed(ack(0x40008200));
    EXPECT_EQ(d.machine.phase(), FirmwareUpgrade::Phase::Succeeded);
    EXPECT_TRUE(d.messages == std::vector<std::string>{kUpgradeSuccessMessage});
}

TEST(FirmwareUpgrade, TimeLimits) {
    // The window's way: no limit at all.
    {
        Driver d(image(256), 98, UpgradeTarget::Host);
        for (int i = 0; i < 200; ++i) d.advance(500);
        EXPECT_EQ(d.machine.phase(), FirmwareUpgrade::Phase::WaitingForLoader);
        EXPECT_EQ(d.machine.handshakesSent(), 200u);
    }
    // A loader that never answers.
    {
        Driver d(image(256), 98, UpgradeTarget::Host, {2000, 0});
        EXPECT_EQ(d.machine.nextDeadline(), 1500);
        for (int i = 0; i < 3; ++i) d.advance(500);
        EXPECT_EQ(d.machine.handshakesSent(), 3u);
        EXPECT_TRUE(d.machine.running());
        d.advance(500);
        EXPECT_EQ(d.machine.phase(), FirmwareUpgrade::Phase::Failed);
        EXPECT_EQ(d.machine.failure()->kind, FailureKind::NoAnswer);
        EXPECT_EQ(d.messages, std::vector<std::string>{kLoaderNoAnswer});
    }
    // A block that is never acknowledged: the limit counts from the block sent, and replies
    // that send nothing do not move it.
    {
        Driver d(image(600), 98, UpgradeTarget::Host, {0, 3000});
        d.feed(reply('S', 1, 98));
        d.advance(2000);
        d.feed(ack(0x40008000));
        d.advance(1500);
        d.feed(reply('S', 1, 98));  // a stray handshake reply
        d.advance(1499);
        EXPECT_TRUE(d.machine.running());
        d.advance(1);
        EXPECT_EQ(d.machine.failure()->kind, FailureKind::NoAnswer);
        EXPECT_EQ(d.statuses.back(), kUpgradeErrorStatus);
    }
}

// A file whose reads fail after the first block.
class FailingReader : public FirmwareReader {
public:
    long read(std::span<std::uint8_t> into) override {
        if (given_) return -1;
        given_ = true;
        std::fill(into.begin(), into.end(), 0x11);
        return long(into.size());
    }

private:
    bool given_ = false;
};

TEST(FirmwareUpgrade, FileReadFailure) {
    FailingReader reader;
    FirmwareUpgrade m(reader, 1000, 98, UpgradeTarget::Host);
    m.start(0);
    m.received(reply('S', 1, 98), 10);
    const UpgradeActions out = m.received(ack(0x40008000), 20);
    EXPECT_EQ(m.failure()->messages, std::vector<std::string>{kFileReadError});
    for (const auto& a : out) EXPECT_NE(a.kind, Kind::Send);
}

// After the end, the checksum and CR LF of the last reply are waited for, within limits.
TEST(FirmwareUpgrade, ReplyTail) {
    const Bytes last = ack(0x40008000);
    Driver d(image(4), 98, UpgradeTarget::Host);
    d.feed(reply('S', 1, 98));
    d.feed(Bytes(last.begin(), last.begin() + 10));
    ASSERT_EQ(d.machine.phase(), FirmwareUpgrade::Phase::Succeeded);
    EXPECT_TRUE(d.machine.replyTailPending(d.now, d.now + 49));
    EXPECT_FALSE(d.machine.replyTailPending(d.now, d.now + 50));  // silent for the interval
    d.now += 40;
    d.feed(Bytes{last[10], 'x'});  // bytes keep coming, no CR LF yet
    EXPECT_TRUE(d.machine.replyTailPending(d.now - 40, d.now + 49));
    EXPECT_FALSE(d.machine.replyTailPending(d.now - 1000, d.now));  // never beyond the limit
    d.feed(Bytes{0x0D, 0x0A});
    EXPECT_FALSE(d.machine.replyTailPending(d.now, d.now));
    EXPECT_EQ(d.messages.size(), 1u);
}

}  // namespace
