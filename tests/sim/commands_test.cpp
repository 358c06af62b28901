// Every request of the command table gets its reply from dunel-sim over the pty, and the stream
// parser copes with requests split across writes, several in one write, and junk.
#include <gtest/gtest.h>

#include <thread>

#include "link/board_packet.h"
#include "link/receiver_frame.h"
#include "support/sim_process.h"

namespace dunel::sim::test {
namespace {

Bytes payloadOf(const Bytes& f) {
    // Drops the six header bytes ("$$", the two command letters and the two length bytes) and the
    // three trailer bytes (checksum, CR, LF).
    return Bytes(f.begin() + 6, f.end() - 3);
}

void expectWellFormed(const Bytes& f) {
    ASSERT_GE(f.size(), 9u);
    // The payload length is little-endian in bytes 4 and 5, and the frame is 9 bytes longer than
    // the payload.
    EXPECT_EQ(f.size(), 9u + (f[4] | (f[5] << 8)));
    // The checksum covers every byte in front of it, header included.
    EXPECT_EQ(f[f.size() - 3], link::receiverFrameChecksum(std::span(f).first(f.size() - 3)));
    EXPECT_EQ(f[f.size() - 2], 0x0D);
    EXPECT_EQ(f.back(), 0x0A);
}

class SimCommands : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim_.started()) << sim_.error();
        ASSERT_TRUE(client_.isOpen());
    }
    // Returns an empty vector on timeout, so callers must check for emptiness before slicing out
    // the payload.
    Bytes ask(const Bytes& request, char first, char second) {
        client_.write(request);
        auto reply = client_.awaitFrame(first, second);
        EXPECT_TRUE(reply) << first << second << " not answered";
        if (!reply) return {};
        expectWellFormed(*reply);
        return *reply;
    }

    // Declared before client_, because members are built in declaration order and client_ needs
    // the pty path of the running simulator.
    SimProcess sim_{{"--files", "20"}};
    PtyClient client_{sim_.ptyPath()};
};

struct TableRow {
    const char* name;
    Bytes request;
    char first, second;
    std::size_t replyLength;
};

TEST_F(SimCommands, EveryRequestOfTheTableGetsItsReply) {
    // The 160-byte long form of the network record, which the default firmware accepts.
    const Bytes gcLong(160, 0x00);
    // 80 bytes: a 64-byte user field followed by a 16-byte password field.
    const Bytes gv(80, 0x41);
    const TableRow rows[] = {
        {"SI", frame('S', 'I'), 'S', 'I', 32},
        {"SH", frame('S', 'H'), 'S', 'H', 24},
        {"FJ read", frame('F', 'J'), 'F', 'J', 2},
        {"FJ write", frame('F', 'J', {5, 12}), 'F', 'J', 0},
        {"FK read", frame('F', 'K'), 'F', 'K', 4},
        {"FK write", frame('F', 'K', {'0', '0', '0', '7'}), 'F', 'K', 0},
        {"FM", frame('F', 'M', {8, 0, 0}), 'F', 'M', 256},
        {"FD delete", frame('F', 'D', Bytes{'A', '0', '0', '1', '0', '0', '2', '0'}), 'F', 'D', 0},
        {"GC read", frame('G', 'C'), 'G', 'C', 160},
        {"GC write", frame('G', 'C', gcLong), 'G', 'C', 0},
        {"GV read", frame('G', 'V'), 'G', 'V', 80},
        {"GV write", frame('G', 'V', gv), 'G', 'V', 0},
    };
    for (const auto& row : rows) {
        const Bytes reply = ask(row.request, row.first, row.second);
        ASSERT_FALSE(reply.empty()) << row.name;
        // For "FM", 256 is 8 entries of 32 bytes each; a write acknowledgement carries no payload,
        // which gives the 0 rows.
        EXPECT_EQ(reply.size(), row.replyLength + 9) << row.name;
    }
    // The restore-baud request is six raw bytes; the reply begins "$$SR".
    client_.write(Bytes{0x24, 0x24, 0x53, 0x52, 0x53, 0x54});
    const auto sr = client_.awaitFrame('S', 'R');
    ASSERT_TRUE(sr);
    // A fixed nine-byte reply with a zero length field.
    EXPECT_EQ(*sr, (Bytes{0x24, 0x24, 0x53, 0x52, 0x00, 0x00, 0x01, 0x0D, 0x0A}));
}

TEST_F(SimCommands, InstrumentAndProductInformationOfTheDefaultDunel) {
    const Bytes si = payloadOf(ask(frame('S', 'I'), 'S', 'I'));
    ASSERT_EQ(si.size(), 32u);
    // Bytes 0..6 hold the machine number text in both records; the option test below shows them
    // padded with NUL.
    EXPECT_EQ(std::string(si.begin(), si.begin() + 7), "5300731");
    // Byte 7 is the firmware number, 13 by default; the option test below sets it to 12.
    EXPECT_EQ(si[7], 13);
    EXPECT_EQ(si[8], 0x3C);
    // Bytes 24, 25 and 26 follow --module-firmware, --module-hardware and --module-type, as the
    // option test below shows.
    EXPECT_EQ(si[24], 20);
    EXPECT_EQ(si[25], 10);
    EXPECT_EQ(si[26], 3);
    const Bytes sh = payloadOf(ask(frame('S', 'H'), 'S', 'H'));
    ASSERT_EQ(sh.size(), 24u);
    EXPECT_EQ(std::string(sh.begin(), sh.begin() + 7), "5300731");
    EXPECT_EQ(sh[7], 13);
    EXPECT_EQ(sh[9], 2);
    EXPECT_EQ(sh[10], 4);
    EXPECT_EQ(sh[13], 1);
    EXPECT_EQ(sh[15], 0);
}

TEST(SimIdentity, OptionsChooseModelFirmwareAndVariants) {
    SimProcess sim({"--model", "ardel", "--firmware", "12", "--machine", "A77", "--gprs", "3",
                    "--variant", "C", "--variant-s", "--module-type", "5", "--module-firmware",
                    "31", "--module-hardware", "0"});
    ASSERT_TRUE(sim.started()) << sim.error();
    PtyClient client(sim.ptyPath());
    client.write(frame('S', 'I'));
    const auto si = client.awaitFrame('S', 'I');
    ASSERT_TRUE(si);
    const Bytes p = payloadOf(*si);
    EXPECT_EQ((Bytes{p.begin(), p.begin() + 9}), (Bytes{'A', '7', '7', 0, 0, 0, 0, 12, 0x33}));
    EXPECT_EQ(p[24], 31);
    EXPECT_EQ(p[25], 0);
    EXPECT_EQ(p[26], 5);
    client.write(frame('S', 'H'));
    const auto sh = client.awaitFrame('S', 'H');
    ASSERT_TRUE(sh);
    const Bytes q = payloadOf(*sh);
    EXPECT_EQ(q[7], 12);
    EXPECT_EQ(q[9], 1);
    EXPECT_EQ(q[10], 1);
    EXPECT_EQ(q[13], 3);
    EXPECT_EQ(q[15], 1);
    // Firmware 12 speaks the short network record.
    client.write(frame('G', 'C'));
    const auto gc = client.awaitFrame('G', 'C');
    ASSERT_TRUE(gc);
    // The 119-byte short form plus 9 framing bytes, instead of the 160-byte form of the default
    // firmware.
    EXPECT_EQ(gc->size(), 119u + 9);
}

TEST_F(SimCommands, RecordingParametersAreKept) {
    // The defaults are read first, so the read-backs after the writes prove the new values were
    // stored.
    EXPECT_EQ(payloadOf(ask(frame('F', 'J'), 'F', 'J')), (Bytes{5, 10}));
    EXPECT_EQ(payloadOf(ask(frame('F', 'K'), 'F', 'K')), (Bytes{'0', '0', '0', '1'}));
    // The acknowledgement payload is discarded, but ask still checks that it arrived and is
    // well-formed.
    ask(frame('F', 'J', {60, 89}), 'F', 'J');
    ask(frame('F', 'K', {'B', '0', '4', '2'}), 'F', 'K');
    EXPECT_EQ(payloadOf(ask(frame('F', 'J'), 'F', 'J')), (Bytes{60, 89}));
    EXPECT_EQ(payloadOf(ask(frame('F', 'K'), 'F', 'K')), (Bytes{'B', '0', '4', '2'}));
}

TEST_F(SimCommands, NetworkAndVpnRecordsAreKept) {
    const Bytes defaults = payloadOf(ask(frame('G', 'C'), 'G', 'C'));
    ASSERT_EQ(defaults.size(), 160u);
    EXPECT_EQ((Bytes{defaults.begin() + 2, defaults.begin() + 6}), (Bytes{0x00, 0x14, 0x01, 0x01}));
    EXPECT_EQ((Bytes{defaults.begin() + 10, defaults.begin() + 12}), (Bytes{0x23, 0x28}));
    EXPECT_EQ(std::string(defaults.begin() + 59, defaults.begin() + 71), "MTIzOjU4Nw==");

    Bytes record(160);
    // 7 shares no factor with 256, so the 160 bytes are all different, and any shifted or swapped
    // byte in the stored record would show.
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(i * 7);
    ask(frame('G', 'C', record), 'G', 'C');
    EXPECT_EQ(payloadOf(ask(frame('G', 'C'), 'G', 'C')), record);
    // The short form is not this firmware's: ignored, no acknowledgement.
    client_.write(frame('G', 'C', Bytes(119, 0x55)));
    // Waits long enough for a late acknowledgement to arrive before checking that none came.
    client_.pump(milliseconds(300));
    EXPECT_EQ(find(client_.buffer(), "$$GC"), std::string::npos);

    Bytes vpn(80, 0);
    // Copies the text without its NUL; the rest of each field stays zero from the vector's initial
    // contents.
    std::copy_n("field", 5, vpn.begin());
    std::copy_n("secret", 6, vpn.begin() + 64);
    ask(frame('G', 'V', vpn), 'G', 'V');
    EXPECT_EQ(payloadOf(ask(frame('G', 'V'), 'G', 'V')), vpn);
}

TEST_F(SimCommands, RequestsSplitAcrossWritesAreAssembled) {
    const Bytes request = frame('F', 'J', {7, 15});
    for (std::uint8_t b : request) {
        // One byte per write with a pause between them, so the parser has to assemble the request
        // from many separate reads.
        client_.write(Bytes{b});
        std::this_thread::sleep_for(milliseconds(15));
    }
    ASSERT_TRUE(client_.awaitFrame('F', 'J'));
    // Reading the values back shows the assembled write was applied, not merely acknowledged.
    EXPECT_EQ(payloadOf(ask(frame('F', 'J'), 'F', 'J')), (Bytes{7, 15}));
}

TEST_F(SimCommands, SeveralRequestsInOneWriteAreAllAnswered) {
    Bytes burst;
    for (const Bytes& f : {frame('S', 'I'), frame('F', 'J'), frame('F', 'K'), frame('G', 'V')})
        burst.insert(burst.end(), f.begin(), f.end());
    // The signal-test frames come without CR LF; the restore-baud request without anything.
    burst.insert(burst.end(), {0x24, 0x24, 0x53, 0x52, 0x53, 0x54});
    const Bytes more = frame('S', 'H');
    burst.insert(burst.end(), more.begin(), more.end());
    client_.write(burst);
    // Every reply is awaited, including the restore-baud reply and the "SH" reply that follow the
    // raw six-byte request in the same write.
    for (auto [a, b] :
         {std::pair{'S', 'I'}, {'F', 'J'}, {'F', 'K'}, {'G', 'V'}, {'S', 'R'}, {'S', 'H'}})
        EXPECT_TRUE(client_.awaitFrame(a, b)) << a << b;
}

TEST_F(SimCommands, JunkAndUnknownRequestsAreIgnored) {
    Bytes junk{0x00, 0xFF, 0x24, 0x13, 0x24, 0x24, 0x5A, 0x5A, 0x00, 0x00, 0x00, 0x0D, 0x0A};
    // A frame with a wrong checksum, console noise and a half board packet.
    Bytes bad = frame('F', 'J');
    // frame('F', 'J') has no payload, so byte 6 is the checksum, and flipping its low bit makes
    // the frame invalid.
    bad[6] ^= 0x01;
    junk.insert(junk.end(), bad.begin(), bad.end());
    for (char c : std::string("hello receiver\r\n")) junk.push_back(static_cast<std::uint8_t>(c));
    junk.insert(junk.end(), {0x02, 0x00, 0x64, 0x0D, 0x00});
    client_.write(junk);
    client_.pump(milliseconds(300));
    // Nothing at all may come back, not even for the bad frame.
    EXPECT_TRUE(client_.buffer().empty());
    // The parser is still in step after the junk, and the values are the defaults, so nothing in
    // the junk was taken as a write.
    EXPECT_EQ(payloadOf(ask(frame('F', 'J'), 'F', 'J')), (Bytes{5, 10}));
}

TEST_F(SimCommands, OpeningSequenceOfTheToolIsAccepted) {
    // "unlogall com1" twice with its NUL, the output-off board packet, then SI and SH.
    client_.write(link::kUnlogallCom1.bytes());
    client_.write(link::kUnlogallCom1.bytes());
    client_.write(link::kBoardOutputOff);
    client_.write(frame('S', 'I'));
    EXPECT_TRUE(client_.awaitFrame('S', 'I'));
    client_.write(frame('S', 'H'));
    EXPECT_TRUE(client_.awaitFrame('S', 'H'));
    // The GPRS read: "unlogall com1" without NUL, then GC at once.
    client_.write(link::kUnlogallCom1NoNul.bytes());
    client_.write(frame('G', 'C'));
    EXPECT_TRUE(client_.awaitFrame('G', 'C'));
}

}  // namespace
}  // namespace dunel::sim::test
