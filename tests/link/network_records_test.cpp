/*
 * Tests build and decode the receiver's network and VPN records. buildNetworkWrite lays a
 * NetworkRecord into a fixed frame, in a long or short form chosen from the firmware version.
 * decodeNetworkReply and decodeVpnReply read such frames back, returning no value for packets of
 * an unexpected size and a value without a record for a bare acknowledgement. Expected frames are
 * assembled from hex text, so each field's offset, width and cut are checked byte by byte.
 */
#include "link/network_records.h"

#include <gtest/gtest.h>

#include <sstream>

namespace dunel::link {
namespace {

// Reads whitespace-separated hex numbers and keeps the low byte of each; reading stops at the
// first token that does not parse as hex.
ByteVector hex(const char* text) {
    ByteVector out;
    std::istringstream in(text);
    unsigned v = 0;
    while (in >> std::hex >> v) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

ByteVector concat(std::initializer_list<ByteVector> parts) {
    ByteVector out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

ByteVector zeros(std::size_t n) {
    return ByteVector(n, 0);
}

// The window's start-up fields: QVX, GPRS, 0020001, 001, 203.0.113.10, 9000, "1234567890",
// "CMNET", "123:587" in Base64, "RTCM", domain unchecked, "caster.example.com".
NetworkRecord startupRecord() {
    // userGroupHead 20 goes out as the two bytes 00 14 and port 9000 as 23 28, both high byte
    // first.
    NetworkRecord r;
    r.networkMode = 1;
    r.commMode = 0;
    r.userGroupHead = 20;
    r.userGroupTail = 1;
    r.smallGroup = 1;
    r.ip = {203, 0, 113, 10};
    r.port = 9000;
    r.gsmMaster = 0;
    r.phone = "1234567890";
    r.apn = "CMNET";
    r.credentials = "MTIzOjU4Nw==";
    r.sourceTable = "RTCM";
    r.useDomain = 0;
    r.domain = "caster.example.com";
    return r;
}

// Bytes 6 to 124 of the start-up record.
ByteVector startupCommonPayload() {
    // The payload is 13 fixed bytes, then phone 16, APN 30, credentials 30 and source table 30,
    // each text zero-padded. That makes 13 + 16 + 90 = 119 bytes, the short form's length field
    // 0x77.
    return concat({hex("01 00 00 14 01 01 cb 00 71 0a 23 28 00"),
                   hex("31 32 33 34 35 36 37 38 39 30"), zeros(6),         // phone
                   hex("43 4d 4e 45 54"), zeros(25),                       // APN
                   hex("4d 54 49 7a 4f 6a 55 34 4e 77 3d 3d"), zeros(18),  // credentials
                   hex("52 54 43 4d"), zeros(26)});                        // source table
}

TEST(NetworkRecords, ReadRequestsAreFixedFrames) {
    // Read requests have an empty payload, and the byte after the zero length is the XOR of the
    // bytes before it. The two 0x24 bytes cancel, leaving 0x47 ^ 0x43 = 0x04 for GC and 0x47 ^
    // 0x56 = 0x11 for GV.
    EXPECT_EQ(buildNetworkReadRequest(), hex("24 24 47 43 00 00 04 0d 0a"));
    EXPECT_EQ(buildVpnReadRequest(), hex("24 24 47 56 00 00 11 0d 0a"));
}

TEST(NetworkRecords, FormFollowsFirmwareVersion) {
    // Firmware 12 and below gets the short form, and 13 and above the long one.
    EXPECT_EQ(networkFormFor(0), NetworkForm::Short);
    EXPECT_EQ(networkFormFor(12), NetworkForm::Short);
    EXPECT_EQ(networkFormFor(13), NetworkForm::Long);
    EXPECT_EQ(networkFormFor(200), NetworkForm::Long);
}

TEST(NetworkRecords, StartupWriteFramesOfBothForms) {
    // The long length 0xA0 = 160 is 119 common bytes, one domain flag and a 40-byte domain. With
    // six header bytes, checksum and CR LF, the long frame is 6 + 160 + 3 = 169 bytes and the
    // short one 6 + 119 + 3 = 128.
    const ByteVector longFrame = concat(
        {hex("24 24 47 43 a0 00"), startupCommonPayload(), hex("00"),
         hex("63 61 73 74 65 72 2e 65 78 61 6d 70 6c 65 2e 63 6f 6d"), zeros(22), hex("1e 0d 0a")});
    const ByteVector shortFrame =
        concat({hex("24 24 47 43 77 00"), startupCommonPayload(), hex("d2 0d 0a")});
    ASSERT_EQ(longFrame.size(), 169u);
    ASSERT_EQ(shortFrame.size(), 128u);
    EXPECT_EQ(buildNetworkWrite(startupRecord(), NetworkForm::Long), longFrame);
    EXPECT_EQ(buildNetworkWrite(startupRecord(), NetworkForm::Short), shortFrame);
}

// Fields at their edges: where they land and how over-long texts are cut.
TEST(NetworkRecords, WriteFieldsAtTheirEdges) {
    // The values show field widths. userGroupHead 12 becomes 00 0c, userGroupTail keeps only the
    // low byte 0x59 of 345, and port 0xFFFE goes high byte first. Over-long texts are cut to their
    // fields: phone to 16, APN, credentials and source table to 30, and domain to 40, with no
    // terminating zero left.
    NetworkRecord r = startupRecord();
    r.networkMode = 0;
    r.commMode = 2;
    r.userGroupHead = 12;
    r.userGroupTail = 345 & 0xFF;
    r.smallGroup = 7;
    r.ip = {0xFF, 0xFF, 0xFF, 0xFF};
    r.port = 0xFFFE;
    r.gsmMaster = 1;
    r.phone = "12345678901234567890";
    r.apn = std::string(31, 'A');
    r.credentials = std::string(31, 'c');
    r.sourceTable = std::string(31, 'S');
    r.useDomain = 1;
    r.domain = std::string(41, 'd');

    const ByteVector common =
        concat({hex("00 02 00 0c 59 07 ff ff ff ff ff fe 01"),
                hex("31 32 33 34 35 36 37 38 39 30 31 32 33 34 35 36"), ByteVector(30, 'A'),
                ByteVector(30, 'c'), ByteVector(30, 'S')});
    // The expected checksums are computed from the built frames themselves, over the first 166
    // bytes in the long form and 125 in the short one, so this test checks where each field lands
    // rather than the checksum's value.
    const ByteVector longFrame = buildNetworkWrite(r, NetworkForm::Long);
    const ByteVector shortFrame = buildNetworkWrite(r, NetworkForm::Short);
    EXPECT_EQ(longFrame, concat({hex("24 24 47 43 a0 00"),
                                 common,
                                 hex("01"),
                                 ByteVector(40, 'd'),
                                 {receiverFrameChecksum(std::span(longFrame).first(166))},
                                 hex("0d 0a")}));
    // The short form ends before the domain flag: byte 125 is the checksum.
    EXPECT_EQ(shortFrame, concat({hex("24 24 47 43 77 00"),
                                  common,
                                  {receiverFrameChecksum(std::span(shortFrame).first(125))},
                                  hex("0d 0a")}));
}

TEST(NetworkRecords, VpnWriteFrame) {
    // Payload length 0x50 = 80: the user takes 64 bytes from offset 6 and the password 16 from
    // offset 70, so the frame is 6 + 80 + 3 = 89 bytes.
    EXPECT_EQ(buildVpnWrite({"guest", "lynx"}),
              concat({hex("24 24 47 56 50 00 67 75 65 73 74"), zeros(59), hex("6c 79 6e 78"),
                      zeros(12), hex("32 0d 0a")}));
    // Texts cut to 64 and 16 bytes.
    const ByteVector cut = buildVpnWrite({std::string(70, 'u'), std::string(20, 'p')});
    ASSERT_EQ(cut.size(), 89u);
    EXPECT_EQ(ByteVector(cut.begin() + 6, cut.begin() + 86),
              concat({ByteVector(64, 'u'), ByteVector(16, 'p')}));
}

TEST(NetworkRecords, SignalTestFramesEndAtTheChecksum) {
    // Signal-test frames carry one payload byte, 3 to start and 0 to stop, and have no CR LF. The
    // last byte is still the XOR of the seven before it: 0x47 ^ 0x51 ^ 0x01 ^ 0x03 = 0x14.
    const std::array<std::uint8_t, 8> start{0x24, 0x24, 0x47, 0x51, 0x01, 0x00, 0x03, 0x14};
    const std::array<std::uint8_t, 8> stop{0x24, 0x24, 0x47, 0x51, 0x01, 0x00, 0x00, 0x17};
    EXPECT_EQ(signalTestFrame(true), start);
    EXPECT_EQ(signalTestFrame(false), stop);
}

TEST(NetworkRecords, RecordsReadBackAsWritten) {
    const NetworkRecord r = startupRecord();
    // A write frame is accepted as a reply, so writing then decoding forms a round trip for every
    // field the chosen form carries.
    auto longReply = decodeNetworkReply(buildNetworkWrite(r, NetworkForm::Long));
    ASSERT_TRUE(longReply && longReply->record);
    EXPECT_EQ(longReply->form, NetworkForm::Long);
    EXPECT_EQ(*longReply->record, r);

    // The short record carries no domain flag or name.
    auto shortReply = decodeNetworkReply(buildNetworkWrite(r, NetworkForm::Short));
    ASSERT_TRUE(shortReply && shortReply->record);
    EXPECT_EQ(shortReply->form, NetworkForm::Short);
    // Only the domain text is cleared; useDomain keeps the startup value 0.
    NetworkRecord withoutDomain = r;
    withoutDomain.domain.clear();
    EXPECT_EQ(*shortReply->record, withoutDomain);

    auto vpn = decodeVpnReply(buildVpnWrite({"surveyor", "lynx"}));
    ASSERT_TRUE(vpn && vpn->record);
    EXPECT_EQ(*vpn->record, (VpnRecord{"surveyor", "lynx"}));
}

TEST(NetworkRecords, ReadBackTextsEndAtZeroOrFf) {
    ByteVector frame = buildNetworkWrite(startupRecord(), NetworkForm::Long);
    // The phone starts at 19 (6 header + 13 fixed bytes), the APN at 35, the source table at 95 to
    // 124, the domain flag at 125 and the domain at 126. A text ends at its first 0x00 or 0xFF,
    // and one that fills its whole field is read in full as 30 characters.
    frame[19 + 4] = 0xFF;                                     // phone "1234" then 0xFF
    frame[35] = 0xFF;                                         // APN empty
    std::fill(frame.begin() + 95, frame.begin() + 125, 'S');  // source table fills its field
    frame[126 + 3] = 0x00;                                    // domain "cas"
    const auto reply = decodeNetworkReply(frame);
    ASSERT_TRUE(reply && reply->record);
    EXPECT_EQ(reply->record->phone, "1234");
    EXPECT_EQ(reply->record->apn, "");
    EXPECT_EQ(reply->record->sourceTable, std::string(30, 'S'));
    EXPECT_EQ(reply->record->domain, "cas");

    ByteVector vpn = buildVpnWrite({"surveyor", "lynx"});
    // Offset 70 is the first password byte, so the password reads back empty while the user is
    // untouched.
    vpn[70] = 0xFF;
    const auto vpnReply = decodeVpnReply(vpn);
    ASSERT_TRUE(vpnReply && vpnReply->record);
    EXPECT_EQ(vpnReply->record->user, "surveyor");
    EXPECT_EQ(vpnReply->record->password, "");
}

// Which packets are taken as a record, as an acknowledgement, or not at all.
TEST(NetworkRecords, ReplyLengths) {
    // decoded says whether decoding returns a value at all; hasRecord says whether that value
    // holds a record rather than an acknowledgement.
    struct Case {
        const char* name;
        ByteVector packet;
        bool decoded;
        bool hasRecord;
    };
    const ByteVector longFrame = buildNetworkWrite(startupRecord(), NetworkForm::Long);
    const ByteVector shortFrame = buildNetworkWrite(startupRecord(), NetworkForm::Short);
    // GC replies are taken only with a length field of 0, 119 or 160. A record frame needs its
    // bytes up to the checksum (166 long, 125 short) but not the checksum and CR LF. A six-byte
    // header with zero length counts as an acknowledgement, while five bytes do not.
    const Case network[] = {
        {"long record", longFrame, true, true},
        {"short record", shortFrame, true, true},
        {"long record without checksum and CR LF",
         ByteVector(longFrame.begin(), longFrame.end() - 3), true, true},
        {"acknowledgement", buildReceiverFrame('G', 'C'), true, false},
        {"bare acknowledgement header", hex("24 24 47 43 00 00"), true, false},
        {"other length", buildReceiverFrame('G', 'C', zeros(100)), false, false},
        {"long record cut short", ByteVector(longFrame.begin(), longFrame.begin() + 165), false,
         false},
        {"short record cut short", ByteVector(shortFrame.begin(), shortFrame.begin() + 124), false,
         false},
        {"header only", hex("24 24 47 43 a0"), false, false},
        {"other letters", buildReceiverFrame('G', 'V', zeros(119)), false, false},
    };
    for (const Case& c : network) {
        SCOPED_TRACE(c.name);
        const auto reply = decodeNetworkReply(c.packet);
        ASSERT_EQ(reply.has_value(), c.decoded);
        if (reply) {
            EXPECT_EQ(reply->record.has_value(), c.hasRecord);
        }
    }

    const ByteVector vpnFrame = buildVpnWrite({"a", "b"});
    // The VPN record needs 86 bytes, the header plus 80; a length of 81 or the GC letters are
    // refused.
    const Case vpn[] = {
        {"record", vpnFrame, true, true},
        {"record of 86 bytes", ByteVector(vpnFrame.begin(), vpnFrame.begin() + 86), true, true},
        {"record of 85 bytes", ByteVector(vpnFrame.begin(), vpnFrame.begin() + 85), false, false},
        {"acknowledgement", buildReceiverFrame('G', 'V'), true, false},
        {"other length", buildReceiverFrame('G', 'V', zeros(81)), false, false},
        {"other letters", buildReceiverFrame('G', 'C', zeros(80)), false, false},
    };
    for (const Case& c : vpn) {
        SCOPED_TRACE(c.name);
        const auto reply = decodeVpnReply(c.packet);
        ASSERT_EQ(reply.has_value(), c.decoded);
        if (reply) {
            EXPECT_EQ(reply->record.has_value(), c.hasRecord);
        }
    }
}

}  // namespace
}  // namespace dunel::link
