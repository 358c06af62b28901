// Whole firmware transfers over the pty in both block formats, the simulated power-on, the
// loader's checks and each injected loader error.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <thread>

#include "support/sim_process.h"

namespace dunel::sim::test {
namespace {

using Clock = std::chrono::steady_clock;
// First address that host transfers use. Module transfers start at 0 instead, and each later
// block's address is the previous one plus that block's padded length.
constexpr std::uint32_t kHostBase = 0x40008000;

// The same seed always gives the same bytes, so a failing case replays exactly. Each byte is the
// low 8 bits of one generator draw.
Bytes randomFile(std::size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(size);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
}

// If the file cannot be opened, the iterator pair is empty at once and an empty vector comes back.
// The caller's size assertion then fails; nothing throws here.
Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), {});
}

// Appends v most significant byte first, so 0x40008000 becomes 40 00 80 00.
void putBe32(Bytes& f, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) f.push_back(static_cast<std::uint8_t>(v >> s));
}

// A block frame as the tool builds it: n raised to a multiple of 4, type 98 padded to 256 bytes.
Bytes blockFrame(int type, std::span<const std::uint8_t> data, std::uint32_t address) {
    // Rounds the data length up to a multiple of 4. For example, the last 128-byte-format block of
    // a 1001-byte file holds 1001 - 7 * 128 = 105 bytes and is sent with n = 108.
    const std::size_t n = (data.size() + 3) / 4 * 4;
    Bytes f{0x24, 0x24, 'V', 'X'};
    // Type 88 has a 4-byte header, one length byte (enough because its blocks are at most 128
    // bytes) and a 4-byte address. The data is padded with 0xEE to 9 + n bytes, and no checksum is
    // appended.
    if (type == 88) {
        f.push_back(static_cast<std::uint8_t>(n));
        putBe32(f, address);
        f.insert(f.end(), data.begin(), data.end());
        f.resize(9 + n, 0xEE);
        return f;
    }
    // Type 98 has a two-byte big-endian length, the address at offsets 6 to 9, and data from
    // offset 10. The data is padded with 0xEE to 256 bytes whatever n is, so the frame is 266
    // bytes before the check byte.
    f.push_back(static_cast<std::uint8_t>(n >> 8));
    f.push_back(static_cast<std::uint8_t>(n & 0xFF));
    putBe32(f, address);
    f.insert(f.end(), data.begin(), data.end());
    f.resize(266, 0xEE);
    std::uint8_t x = 0;
    // The XOR covers only the 256 data bytes, not the header, length or address, and lands at
    // index 266.
    for (std::size_t i = 10; i < 266; ++i) x ^= f[i];
    f.push_back(x);
    return f;
}

// The single payload byte tells the loader which target is meant: 1 for host, 0 for module.
Bytes handshake(bool host) {
    return frame('V', 'S', {static_cast<std::uint8_t>(host ? 1 : 0)});
}

// Sends the handshake every 100 ms until the loader answers; returns the reply.
std::optional<Bytes> powerOn(PtyClient& client, bool host, milliseconds limit) {
    // The loader ignores handshakes until the simulated power-on, so the handshake is rewritten on
    // every 100 ms wait that ends without an 'S' reply. The number of tries is therefore about
    // limit / 100.
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        client.write(handshake(host));
        if (auto r = client.awaitLoaderReply('S', milliseconds(100))) return r;
    }
    return std::nullopt;
}

// One transfer case: the hardware type picks the block format, host picks the start address, and
// fileSize decides whether the last block is short.
struct Transfer {
    int type;
    bool host;
    std::size_t fileSize;
};

// Lets gtest print a failing case as, for example, "type 98 host 5001 bytes" instead of raw bytes.
void PrintTo(const Transfer& t, std::ostream* os) {
    *os << "type " << t.type << (t.host ? " host " : " module ") << t.fileSize << " bytes";
}

class SimLoaderTransfer : public ::testing::TestWithParam<Transfer> {};

TEST_P(SimLoaderTransfer, WholeFileArrivesInTheSavedImage) {
    const Transfer t = GetParam();
    TempDir dir;
    const std::string image = dir.file("image.bin");
    // The loader powers on 300 ms after the start, and the received image is written to a file in
    // a temporary folder.
    SimProcess sim(
        {"--hw", std::to_string(t.type), "--loader-after-ms", "300", "--save-image", image});
    ASSERT_TRUE(sim.started()) << sim.error();
    PtyClient client(sim.ptyPath());

    const auto first = Clock::now();
    const auto hs = powerOn(client, t.host, milliseconds(10000));
    ASSERT_TRUE(hs);
    // The bound is 290 ms rather than 300 to allow for timer slack. An earlier answer means the
    // handshake was served before power-on.
    EXPECT_GE(Clock::now() - first, milliseconds(290)) << "answered before the power-on";
    // The expected reply is the header, 'V' 'S', 0x01, the hardware type, a check byte that XORs
    // the two letters, 0x01 and the type, and CR LF.
    EXPECT_EQ(*hs, (Bytes{0x24, 0x24, 'V', 'S', 0x01, static_cast<std::uint8_t>(t.type),
                          static_cast<std::uint8_t>('V' ^ 'S' ^ 0x01 ^ t.type), 0x0D, 0x0A}));
    client.clear();  // later handshake answers

    // Seeding with the size gives each case different content.
    const Bytes file = randomFile(t.fileSize, static_cast<unsigned>(t.fileSize));
    // With 256-byte blocks, 5001 bytes go as 19 full blocks and one of 137 bytes, which is sent
    // with n = 140.
    const std::size_t block = t.type == 88 ? 128 : 256;
    std::uint32_t address = t.host ? kHostBase : 0;
    for (std::size_t at = 0; at < file.size(); at += block) {
        const auto data = std::span(file).subspan(at, std::min(block, file.size() - at));
        client.write(blockFrame(t.type, data, address));
        // As checked here, byte 4 of the ack is 0x01, byte 5 is the result (0 means accepted), and
        // bytes 6 to 9 echo the block's address big-endian.
        const auto ack = client.awaitLoaderReply('X');
        ASSERT_TRUE(ack) << "block at " << at;
        ASSERT_EQ((*ack)[4], 0x01);
        ASSERT_EQ((*ack)[5], 0x00) << "block at " << at;
        ASSERT_EQ(((*ack)[6] << 24) | ((*ack)[7] << 16) | ((*ack)[8] << 8) | (*ack)[9],
                  static_cast<int>(address));
        // Advances by the padded length, because the loader wants each address to follow the
        // padded previous block. AnAddressOutOfSequenceIsAWriteError shows that a repeated address
        // is refused.
        address += static_cast<std::uint32_t>((data.size() + 3) / 4 * 4);
    }
    const Bytes saved = readFile(image);
    // The image keeps the last block's padding, so 5001 bytes are saved as 5004.
    ASSERT_EQ(saved.size(), (file.size() + 3) / 4 * 4);  // with the block's padding
    // Compares only the file's own bytes; the trailing padding is left unchecked.
    EXPECT_TRUE(std::equal(file.begin(), file.end(), saved.begin()));
}

// The cases mix both formats and both targets, an exact multiple of the block size (1024) and
// short last blocks. The generator's names, such as "Type98Host5001", must be valid gtest
// identifiers.
INSTANTIATE_TEST_SUITE_P(BothFormats, SimLoaderTransfer,
                         ::testing::Values(Transfer{98, true, 5001}, Transfer{98, true, 1000},
                                           Transfer{88, false, 1001}, Transfer{98, false, 1024},
                                           Transfer{88, true, 3000}),
                         [](const auto& info) {
                             return "Type" + std::to_string(info.param.type) +
                                    (info.param.host ? "Host" : "Module") +
                                    std::to_string(info.param.fileSize);
                         });

// Each test starts with a type 98 loader that is powered on at once and already past the
// handshake, so the first frame sent is the first block.
class SimLoaderChecks : public ::testing::Test {
protected:
    // An ASSERT in SetUp stops the test before its body runs.
    void SetUp() override {
        ASSERT_TRUE(sim_.started()) << sim_.error();
        ASSERT_TRUE(powerOn(client_, true, milliseconds(5000)));
        client_.clear();
    }
    // On a timeout, send records a failure and returns 13 zero bytes, so a caller's [5] reads 0
    // instead of going out of range.
    Bytes send(const Bytes& f) {
        client_.write(f);
        auto r = client_.awaitLoaderReply('X');
        EXPECT_TRUE(r);
        return r.value_or(Bytes(13));
    }
    // sim_ must be declared before client_: members are built in declaration order, and client_
    // needs the pty path.
    SimProcess sim_{{"--hw", "98", "--loader-after-ms", "0"}};
    PtyClient client_{sim_.ptyPath()};
    Bytes data_ = randomFile(256, 7);
};

TEST_F(SimLoaderChecks, ABadChecksumIsATransferError) {
    Bytes f = blockFrame(98, data_, kHostBase);
    // Index 266 is the XOR byte; changing it makes the check fail, and the result must be 1.
    f[266] ^= 0x5A;
    EXPECT_EQ(send(f)[5], 1);
}

TEST_F(SimLoaderChecks, ALengthThatIsNoMultipleOfFourIsATransferError) {
    Bytes f = blockFrame(98, data_, kHostBase);
    // 0x00FE = 254 is not a multiple of 4.
    f[4] = 0x00;
    f[5] = 0xFE;
    EXPECT_EQ(send(f)[5], 1);
}

TEST_F(SimLoaderChecks, AnAddressOutOfSequenceIsAWriteError) {
    EXPECT_EQ(send(blockFrame(98, data_, kHostBase))[5], 0);
    // The second block repeats kHostBase instead of kHostBase + 256, and that gives result 2.
    EXPECT_EQ(send(blockFrame(98, data_, kHostBase))[5], 2);  // the same address again
}

TEST(SimLoader, WrongHardwareTypeIsReportedForTheToolToRefuse) {
    // With no --hw option, the model alone selects loader type 88.
    SimProcess sim({"--model", "ardel", "--loader-after-ms", "0"});
    ASSERT_TRUE(sim.started()) << sim.error();
    PtyClient client(sim.ptyPath());
    const auto hs = powerOn(client, true, milliseconds(5000));
    ASSERT_TRUE(hs);
    EXPECT_EQ((*hs)[5], 88);  // Ardel's loader
}

TEST(SimLoader, SilentBeforeAnyHandshakeAndBlocksBeforePowerOnAreIgnored) {
    // The blocks and the handshake land inside the 800 ms before power-on. No frame starting "$$V"
    // of any kind may come back within 300 ms.
    SimProcess sim({"--loader-after-ms", "800"});
    ASSERT_TRUE(sim.started()) << sim.error();
    PtyClient client(sim.ptyPath());
    client.write(blockFrame(98, randomFile(16, 1), kHostBase));
    client.write(handshake(true));
    client.pump(milliseconds(300));
    EXPECT_EQ(find(client.buffer(), "$$V"), std::string::npos);
}

TEST(SimLoader, AnImageFileThatCannotBeCreatedStopsTheStart) {
    TempDir dir;
    // The folder "missing" is never created, so the image cannot be created. The start must fail
    // with exit 1 and name the path on stderr.
    const std::string image = dir.file("missing/image.bin");
    SimProcess sim({"--save-image", image});
    EXPECT_FALSE(sim.started()) << "serving without the image it was asked to save";
    EXPECT_EQ(sim.stop(SIGTERM), 1);
    EXPECT_NE(sim.stderrText().find(image), std::string::npos) << sim.stderrText();
}

TEST(SimLoader, AnImageThatCannotBeWrittenIsReported) {
    // Opening /dev/full for writing works, but writes to it fail. The test is skipped where the
    // device does not exist.
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    SimProcess sim({"--hw", "88", "--loader-after-ms", "0", "--save-image", "/dev/full"});
    ASSERT_TRUE(sim.started()) << sim.error();
    PtyClient client(sim.ptyPath());
    ASSERT_TRUE(powerOn(client, true, milliseconds(5000)));
    client.write(blockFrame(88, randomFile(128, 5), kHostBase));
    // The block is still acknowledged. The failed write shows only on stderr, and the exit status
    // stays 0.
    ASSERT_TRUE(client.awaitLoaderReply('X'));
    EXPECT_EQ(sim.stop(SIGTERM), 0);
    EXPECT_NE(sim.stderrText().find("/dev/full"), std::string::npos) << sim.stderrText();
}

// One injected fault: the --loader-error value, the 1-based block where it strikes, the result
// byte expected there, and whether the ack must carry a different address instead.
struct Fault {
    const char* option;
    int block;
    std::uint8_t result;
    bool wrongAddress;
};

void PrintTo(const Fault& f, std::ostream* os) {
    *os << f.option << " at block " << f.block;
}

class SimLoaderFault : public ::testing::TestWithParam<Fault> {};

TEST_P(SimLoaderFault, ReportedAtTheChosenBlockOnly) {
    const Fault fault = GetParam();
    SimProcess sim({"--hw", "88", "--loader-after-ms", "0", "--loader-error", fault.option,
                    "--loader-error-block", std::to_string(fault.block)});
    ASSERT_TRUE(sim.started()) << sim.error();
    PtyClient client(sim.ptyPath());
    ASSERT_TRUE(powerOn(client, true, milliseconds(5000)));
    client.clear();
    const Bytes data = randomFile(128, 3);
    std::uint32_t address = kHostBase;
    // For example, Fault{"1", 3, 1, false} gets result 0 on blocks 1 and 2 and result 1 on block
    // 3, with addresses rising by 128.
    for (int k = 1; k <= fault.block; ++k, address += 128) {
        client.write(blockFrame(88, data, address));
        const auto ack = client.awaitLoaderReply('X');
        ASSERT_TRUE(ack) << "block " << k;
        const std::uint32_t acked =
            ((*ack)[6] << 24) | ((*ack)[7] << 16) | ((*ack)[8] << 8) | (*ack)[9];
        if (k < fault.block) {
            EXPECT_EQ((*ack)[5], 0) << "block " << k;
            EXPECT_EQ(acked, address);
        } else {
            EXPECT_EQ((*ack)[5], fault.result);
            // The "addr" fault keeps result 0 and shows only as an echoed address that differs
            // from the one sent.
            if (fault.wrongAddress) {
                EXPECT_NE(acked, address);
            }
        }
    }
    // After the error the loader is off: blocks get no answer until a new power-on.
    client.write(blockFrame(88, data, address));
    // 300 ms of waiting without any "$$VX" ack shows the loader stays off.
    client.pump(milliseconds(300));
    EXPECT_EQ(find(client.buffer(), "$$VX"), std::string::npos);
    // A retry from the start succeeds: the fault comes once.
    ASSERT_TRUE(powerOn(client, true, milliseconds(5000)));
    client.clear();
    // The retry restarts at kHostBase and sends the same number of blocks; the block that failed
    // before must now get result 0.
    for (int k = 1; k <= fault.block; ++k) {
        client.write(blockFrame(88, data, kHostBase + 128u * (k - 1)));
        const auto ack = client.awaitLoaderReply('X');
        ASSERT_TRUE(ack);
        EXPECT_EQ((*ack)[5], 0);
    }
}

// The test names become Error_1, Error_2, Error_3 and Error_addr.
INSTANTIATE_TEST_SUITE_P(Faults, SimLoaderFault,
                         ::testing::Values(Fault{"1", 3, 1, false}, Fault{"2", 1, 2, false},
                                           Fault{"3", 2, 3, false}, Fault{"addr", 2, 0, true}),
                         [](const auto& info) {
                             return std::string("Error_") + info.param.option;
                         });

}  // namespace
}  // namespace dunel::sim::test
