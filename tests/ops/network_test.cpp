// The 'G' 'C' record's write checks (field values in, frame or messages out) and a parameter
// reply decoded into the page's texts.
#include "ops/network.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "link/receiver_frame.h"

namespace {

using namespace dunel::ops;
namespace link = dunel::link;
using Messages = std::vector<std::string>;

// A text zero-filled to its field's size.
std::string field(const std::string& text, std::size_t size) {
    // resize pads with NUL up to the size, and it would cut a longer text.
    std::string f = text;
    f.resize(size, '\0');
    return f;
}

// The bytes are copied as they are, NULs and GBK included.
link::ByteVector bytes(const std::string& s) {
    return link::ByteVector(s.begin(), s.end());
}

std::string repeated(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The window's start-up values.
NetworkInput defaults() {
    // Every check passes on these values. hostFirmwareVersion is left unset, which selects the
    // long form.
    NetworkInput in;
    in.userGroup = "0020001";
    in.smallGroup = "001";
    in.serverIp = "203.0.113.10";
    in.serverPort = "9000";
    in.phone.text = "1234567890";
    in.apn.text = "CMNET";
    in.vrsUser.text = "123";
    in.vrsPassword.text = "587";
    in.sourceTable.text = "RTCM";
    in.domain.text = "caster.example.com";
    return in;
}

// Payload bytes 6 to 18 of the defaults, then phone to source table.
const std::string kDefaultHead("\x01\x00\x00\x14\x01\x01\xCB\x00\x71\x0A\x23\x28\x00", 13);
// The four texts in write order, in fields of 16, 30, 30 and 30 bytes. The credentials field holds
// the defaults' user "123" and password "587" as "MTIzOjU4Nw==".
const std::string kDefaultTexts =
    field("1234567890", 16) + field("CMNET", 30) + field("MTIzOjU4Nw==", 30) + field("RTCM", 30);

// The long payload is 13 + 106 texts + 1 domain flag + 40 domain = 160 bytes, and the short one is
// 119. Each frame is 9 bytes longer than its payload, giving 169 and 128.
TEST(NetworkWrite, GoldenFramesOfBothForms) {
    NetworkInput in = defaults();
    NetworkWrite w = checkNetworkWrite(in);
    ASSERT_TRUE(w.record);
    EXPECT_EQ(w.messages, Messages{});
    EXPECT_EQ(w.form, link::NetworkForm::Long);
    // The byte before the domain is 0 because the defaults leave useDomain unset.
    EXPECT_EQ(w.frame, link::buildReceiverFrame('G', 'C',
                                                bytes(kDefaultHead + kDefaultTexts + '\0' +
                                                      field("caster.example.com", 40))));
    EXPECT_EQ(w.frame.size(), 169u);

    // Version 12 selects the short form. The 41-byte domain passes here, though in the long form
    // it is refused with kDomainTooLong.
    in.hostFirmwareVersion = 12;
    in.domain.text = std::string(41, 'd');  // the short record has no domain name: not checked
    w = checkNetworkWrite(in);
    ASSERT_TRUE(w.record);
    EXPECT_EQ(w.form, link::NetworkForm::Short);
    EXPECT_EQ(w.frame, link::buildReceiverFrame('G', 'C', bytes(kDefaultHead + kDefaultTexts)));
    EXPECT_EQ(w.frame.size(), 128u);
}

// expect edits a copy of the defaults' record into the record the edited input should produce.
struct WriteCase {
    const char* name;
    std::function<void(NetworkInput&)> edit;
    std::function<void(link::NetworkRecord&)> expect;  // from the defaults' record
    Messages messages;
};

// A warning such as kBadIp still yields a record. Comparing the frame with buildNetworkWrite of
// the expected record in the chosen form covers the framing as well.
TEST(NetworkWrite, FieldsShapeTheRecord) {
    const link::NetworkRecord base = *checkNetworkWrite(defaults()).record;
    const WriteCase cases[] = {
        {"modes VRS and CDMA, GSM master",
         [](auto& in) { in.networkModeItem = 0, in.commModeItem = 2, in.gsmMaster = true; },
         [](auto& r) { r.networkMode = 0, r.commMode = 2, r.gsmMaster = 1; },
         {}},
        {"no selection counts as QVX and GPRS",
         [](auto& in) { in.networkModeItem = -1, in.commModeItem = -1; },
         [](auto&) {},
         {}},
        {"user group 1200255 splits into 1200 and 255",
         [](auto& in) { in.userGroup = "1200255"; },
         [](auto& r) { r.userGroupHead = 1200, r.userGroupTail = 255; },
         {}},
        {"user group 65535255: the largest head",
         [](auto& in) { in.userGroup = " 65535255\t"; },
         [](auto& r) { r.userGroupHead = 0xFFFF, r.userGroupTail = 255; },
         {}},
        {"address, port and small group",
         [](auto& in) {
             // The comma operator chains the assignments. The IP's surrounding blanks are trimmed
             // before parsing.
             in.smallGroup = "255", in.serverIp = " 10.1.2.3 ", in.serverPort = "65535";
         },
         [](auto& r) {
             r.smallGroup = 255, r.ip = {10, 1, 2, 3}, r.port = 0xFFFF;
         },
         {}},
        {"IP 256.1.1.1 with the domain name: warned, all ones",
         [](auto& in) { in.serverIp = "256.1.1.1", in.useDomain = true; },
         [](auto& r) {
             // With the domain name in use, an IP that doesn't parse is sent as all ones and only
             // warned about. Without the domain name, Refusals shows the same text refused.
             r.ip = {0xFF, 0xFF, 0xFF, 0xFF}, r.useDomain = 1;
         },
         {kBadIp}},
        {"IP 255.255.255.255 parses: warned, sent as written",
         [](auto& in) { in.serverIp = "255.255.255.255"; },
         [](auto& r) {
             // All ones parses but still warns, because it is the value that stands for a bad
             // address.
             r.ip = {0xFF, 0xFF, 0xFF, 0xFF};
         },
         {kBadIp}},
        {"empty IP with the domain name is converted too",
         [](auto& in) { in.serverIp = "", in.useDomain = true; },
         [](auto& r) {
             // Without the domain name, an empty IP is refused with kServerIpEmpty instead.
             r.ip = {0xFF, 0xFF, 0xFF, 0xFF}, r.useDomain = 1;
         },
         {kBadIp}},
        {"credentials of 21 bytes fill 28 characters",
         [](auto& in) { in.vrsUser.text = "uuuuuuuuuu", in.vrsPassword.text = "pppppppppp"; },
         [](auto& r) { r.credentials = "dXP1aKD4sFO1bFmooZXlnARkzQBh"; },
         {}},
        {"texts trimmed and sent as GBK",
         [](auto& in) {
             // Texts are trimmed of blanks and tabs at both ends before GBK encoding, so the APN
             // becomes 8 bytes.
             in.apn.text = " 中国移动 ", in.vrsUser.text = "\t测量 ", in.vrsPassword.text = " x";
             // Once trimmed this is 1 + 28 + 1 = 30 bytes, the whole field. The APN case in
             // Refusals with 15 of 中 reaches 31 and is refused.
             in.sourceTable.text = "a" + repeated("中", 14) + "b ";
         },
         [](auto& r) {
             // The user "测量" (4 GBK bytes), ':' and "x" make 6 bytes, which encode to 8
             // characters.
             r.apn = "\xD6\xD0\xB9\xFA\xD2\xC6\xB6\xAF", r.credentials = "suLBvzp4";
             r.sourceTable = "a" + repeated("\xD6\xD0", 14) + "b";  // fills the field
         },
         {}},
        {"phone of 20 digits: first 16 sent",
         [](auto& in) { in.phone.text = "12345678901234567890"; },
         [](auto& r) { r.phone = "1234567890123456"; },
         {}},
        {"phone cut before a character that would not fit",
         [](auto& in) { in.phone.text = "123456789012345中"; },
         [](auto& r) { r.phone = "123456789012345"; },
         {}},
        {"read-back bytes go back as read",
         [](auto& in) {
             // When readBytes is set, those bytes are written instead of the text, even bytes that
             // are not GBK.
             in.phone.readBytes = "139\xB2", in.apn.readBytes = "CMNET\xB2";
             // 30 read-back bytes fill the field exactly; 31 are refused in Refusals.
             in.sourceTable.readBytes = std::string(30, 's'), in.domain.readBytes = "d\xFE";
         },
         [](auto& r) {
             r.phone = "139\xB2", r.apn = "CMNET\xB2", r.sourceTable = std::string(30, 's');
             r.domain = "d\xFE";
         },
         {}},
        {"credentials as read while both fields are unedited",
         [](auto& in) {
             // While both credential fields hold only read-back bytes, credentialsRead is sent as
             // it came, here without padding.
             in.vrsUser.readBytes = "us\xB2", in.vrsPassword.readBytes = "pw\xFE";
             in.credentialsRead = "dXOyOnB3/g";  // unpadded: kept so
         },
         [](auto& r) { r.credentials = "dXOyOnB3/g"; },
         {}},
        {"credentials encoded again once one field is edited",
         [](auto& in) {
             // Editing the password rebuilds the credentials from the user's read bytes, ':' and
             // "pw", 6 bytes giving "dXOyOnB3", and credentialsRead is ignored.
             in.vrsUser.readBytes = "us\xB2", in.vrsPassword.text = "pw";
             in.credentialsRead = "dXOyOnB3/g==";
         },
         [](auto& r) { r.credentials = "dXOyOnB3"; },
         {}},
    };
    for (const auto& c : cases) {
        NetworkInput in = defaults();
        c.edit(in);
        const NetworkWrite w = checkNetworkWrite(in);
        // Starting from the defaults' record, each case has to name only the fields it changes.
        link::NetworkRecord expected = base;
        c.expect(expected);
        EXPECT_EQ(w.messages, c.messages) << c.name;
        ASSERT_TRUE(w.record) << c.name;
        EXPECT_EQ(*w.record, expected) << c.name;
        EXPECT_EQ(w.frame, link::buildNetworkWrite(expected, w.form)) << c.name;
    }
}

struct RefusalCase {
    const char* name;
    std::function<void(NetworkInput&)> edit;
    Messages messages;
};

// A refusal gives no record and no frame. When two fields are empty, only the earlier one is
// reported: user group before small group, IP before port. The user group's last three characters
// are its tail and the rest its head, so "001" has an empty head and "12中45" has the tail "中45".
TEST(NetworkWrite, Refusals) {
    const RefusalCase cases[] = {
        {"empty user group",
         [](auto& in) { in.userGroup = "", in.smallGroup = ""; },
         {kUserGroupEmpty}},
        {"empty small group", [](auto& in) { in.smallGroup = ""; }, {kSmallGroupEmpty}},
        {"empty IP", [](auto& in) { in.serverIp = "", in.serverPort = ""; }, {kServerIpEmpty}},
        {"empty port", [](auto& in) { in.serverPort = ""; }, {kServerPortEmpty}},
        {"user group of three characters has no head",
         [](auto& in) { in.userGroup = "001"; },
         {"'' is not a valid integer value"}},
        {"user group with a Chinese character in the tail",
         [](auto& in) { in.userGroup = "12中45"; },
         {"'中45' is not a valid integer value"}},
        {"port that is not a number",
         [](auto& in) { in.serverPort = "90a"; },
         {"'90a' is not a valid integer value"}},
        {"user group tail 256", [](auto& in) { in.userGroup = "0020256"; }, {kUserGroupTailRange}},
        {"user group 12345: tail 345",
         [](auto& in) { in.userGroup = "12345"; },
         {kUserGroupTailRange}},
        {"user group head 65536",
         [](auto& in) { in.userGroup = "65536001"; },
         {kUserGroupHeadRange}},
        {"small group 256", [](auto& in) { in.smallGroup = "256"; }, {kSmallGroupRange}},
        {"small group -1", [](auto& in) { in.smallGroup = "-1"; }, {kSmallGroupRange}},
        {"port 65536", [](auto& in) { in.serverPort = "65536"; }, {kPortRange}},
        {"IP 256.1.1.1 without the domain name",
         [](auto& in) { in.serverIp = "256.1.1.1"; },
         {kBadIp}},
        {"IP 256.1.1.1 with the domain box checked, short form",
         [](auto& in) {
             // The short form has no domain field, so here an IP that doesn't parse is refused
             // even with the box checked.
             in.serverIp = "256.1.1.1", in.useDomain = true, in.hostFirmwareVersion = 12;
         },
         {kBadIp}},
        {"credentials of 22 bytes",
         [](auto& in) { in.vrsUser.text = "uuuuuuuuuu", in.vrsPassword.text = "ppppppppppp"; },
         {kCredentialsTooLong}},
        {"APN of 31 GBK bytes",
         [](auto& in) { in.apn.text = "a" + repeated("中", 15); },
         {kApnTooLong}},
        {"source table of 31 bytes",
         [](auto& in) { in.sourceTable.text = std::string(31, 's'); },
         {kSourceTableTooLong}},
        {"source table read back with 31 bytes",
         [](auto& in) { in.sourceTable.readBytes = std::string(31, 's'); },
         {kSourceTableTooLong}},
        {"domain name of 41 bytes, long form",
         [](auto& in) { in.domain.text = std::string(41, 'd'); },
         {kDomainTooLong}},
    };
    for (const auto& c : cases) {
        NetworkInput in = defaults();
        c.edit(in);
        const NetworkWrite w = checkNetworkWrite(in);
        EXPECT_EQ(w.messages, c.messages) << c.name;
        EXPECT_FALSE(w.record) << c.name;
        EXPECT_TRUE(w.frame.empty()) << c.name;
    }
}

// A record payload of the given length with typical values.
std::string record(std::size_t length, const std::string& credentials = "MTIzOjU4Nw==") {
    // A 13-byte head, then the four texts. LongRecordFillsEveryField shows what the head reads
    // back as.
    std::string p("\x00\x02\x00\x14\x01\x0a\x01\x02\x03\x1f\x1f\x90\x01", 13);
    p += field("13800138000", 16) + field("CMNET", 30) + field(credentials, 30) +
         field("MOUNT1", 30);
    // Any length other than 160 gives the 119-byte short payload.
    if (length == 160) p += '\x01' + field("ntrip.example.net", 40);
    return p;
}

// The payload is framed as a 'G' 'C' reply. A failure is recorded and nullopt returned when no
// parameters come out.
std::optional<NetworkFields> readBack(const std::string& payload) {
    const auto reply = readNetworkReply(link::buildReceiverFrame('G', 'C', bytes(payload)));
    if (!reply || !reply->fields) {
        ADD_FAILURE() << "no parameters";
        return std::nullopt;
    }
    return reply->fields;
}

TEST(NetworkReadBack, LongRecordFillsEveryField) {
    const auto f = readBack(record(160));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->networkModeItem, 0);
    EXPECT_EQ(f->commModeItem, 2);
    EXPECT_EQ(f->userGroup, "0020001");
    EXPECT_EQ(f->smallGroup, "010");
    EXPECT_EQ(f->serverIp, "1.2.3.31");
    EXPECT_EQ(f->serverPort, "8080");
    EXPECT_TRUE(f->gsmMaster);
    EXPECT_EQ(f->phone.text, "13800138000");
    EXPECT_EQ(f->apn.bytes, "CMNET");
    EXPECT_EQ(f->credentials, "MTIzOjU4Nw==");
    EXPECT_EQ(f->vrsUser.text, "123");
    EXPECT_EQ(f->vrsPassword.text, "587");
    EXPECT_EQ(f->sourceTable.text, "MOUNT1");
    ASSERT_TRUE(f->domain);
    EXPECT_TRUE(f->domain->use);
    EXPECT_EQ(f->domain->name.text, "ntrip.example.net");
}

// The head reads as four digits and the tail as three, so head 20 and tail 1 show as "0020001".
// With byte 2 set to 0xFF the head is 0xFF14 = 65300. Mode values past the lists read as items 1
// and 0, and the small group pads to three digits.
TEST(NetworkReadBack, Fields) {
    std::string wide = record(160);
    wide[2] = '\xFF';
    std::string modes = record(160);
    modes[0] = 7, modes[1] = 9, modes[5] = 1;
    const auto padded =
        readBack(std::string("\x01\x00\x00\x14\x01\x01", 6) + record(160).substr(6));
    ASSERT_TRUE(padded);
    EXPECT_EQ(padded->networkModeItem, 1);
    EXPECT_EQ(padded->commModeItem, 0);
    EXPECT_EQ(padded->userGroup, "0020001");
    EXPECT_EQ(padded->smallGroup, "001");
    EXPECT_EQ(readBack(wide)->userGroup, "65300001");
    EXPECT_EQ(readBack(modes)->networkModeItem, 1);
    EXPECT_EQ(readBack(modes)->commModeItem, 0);
    EXPECT_FALSE(readBack(record(119))->domain);  // the page keeps its domain fields
}

// The field decodes to user, a colon and password, split at the first colon. With no colon the
// password is empty.
TEST(NetworkReadBack, Credentials) {
    struct Case {
        const char* name;
        std::string field;
        std::string user, password;
    };
    const Case cases[] = {
        {"without a colon", "YWJjZGVm", "abcdef", ""},
        {"decoding stops outside the alphabet", "YWJjOnh5*MTIz", "abc", "xy"},
        {"padding is skipped, 0xFF ends the field", "YWJj=OnA\xFFMTIz", "abc", "p"},
        {"password after the first colon, GBK decoded", "suLBvzphOmI=", "测量", "a:b"},
    };
    for (const auto& c : cases) {
        const auto f = readBack(record(160, c.field));
        ASSERT_TRUE(f) << c.name;
        EXPECT_EQ(f->vrsUser.text, c.user) << c.name;
        EXPECT_EQ(f->vrsPassword.text, c.password) << c.name;
    }
    // Bytes that are not GBK are kept for a write-back and shown as U+FFFD.
    const auto f = readBack(record(160, "dXOyOnB3/g=="));
    // 0xB2 with nothing after it decodes to one replacement in the shown text, while bytes keeps
    // the raw byte for a write-back.
    EXPECT_EQ(f->vrsUser.bytes, "us\xB2");
    EXPECT_EQ(f->vrsUser.text, "us\xEF\xBF\xBD");
    EXPECT_EQ(f->vrsPassword.bytes, "pw\xFE");
}

// A 'G' 'C' frame without a payload is an acknowledgement with no fields. A payload of another
// length, a frame cut short or another second letter gives no reply at all.
TEST(NetworkReadBack, AcknowledgementAndIgnoredReplies) {
    const auto ack = readNetworkReply(link::buildReceiverFrame('G', 'C'));
    ASSERT_TRUE(ack);
    EXPECT_FALSE(ack->fields);
    const link::ByteVector full = link::buildReceiverFrame('G', 'C', bytes(record(160)));
    EXPECT_FALSE(
        readNetworkReply(link::buildReceiverFrame('G', 'C', bytes(record(119).substr(0, 100)))));
    // The 169-byte frame cut to 150 loses its end, so it is not read.
    EXPECT_FALSE(readNetworkReply(std::span(full).first(150)));
    EXPECT_FALSE(readNetworkReply(link::buildReceiverFrame('G', 'V', bytes(record(160)))));
}

}  // namespace

namespace {

using namespace dunel::ops;

// The number fields' input checks: length (GBK bytes) first, then the first bad character.
TEST(NetworkFieldChecks, LengthThenCharacters) {
    // For each field, the length message comes first and the character message second, each at
    // most once. An empty text passes both.
    struct Case {
        NumberField field;
        std::string text;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {NumberField::UserGroup, "0020001", {}},
        {NumberField::UserGroup, "00200011", {"用户组号超过长度！"}},
        {NumberField::UserGroup, "12a4b", {"不能输入非数字字符！"}},
        {NumberField::SmallGroup, "1234x", {"小组号超过长度！", "不能输入非数字字符！"}},
        {NumberField::ServerIp, "10.1.2.3", {}},
        {NumberField::ServerIp, "255.255.255.2550", {"IP超过长度！"}},
        {NumberField::ServerPort, "9000.", {"不能输入非数字字符！"}},
        {NumberField::ServerPort, "123456", {"端口超过长度！"}},
        {NumberField::Phone, "12345678901234567", {"电话号码超过长度！"}},
        // A Chinese character counts two bytes and is not a digit.
        {NumberField::SmallGroup, "12号", {"小组号超过长度！", "不能输入非数字字符！"}},
        {NumberField::UserGroup, "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(checkNumberField(c.field, c.text), c.messages) << c.text;
}

// Network -1 with comm -1 acts like 1 with 0. Comm 1 enables only the GSM master and phone in
// either network mode. Groups need network 1, the VRS account needs network 0, and the APN needs
// comm 0.
TEST(NetworkEnablementRule, ModeTable) {
    // groups, ipPort, gsmMaster, phone, apn, domain, vrsAccount
    struct Case {
        int network, comm;
        std::array<bool, 7> on;
    };
    const Case cases[] = {
        {1, 0, {1, 1, 0, 0, 1, 1, 0}}, {-1, -1, {1, 1, 0, 0, 1, 1, 0}},
        {1, 1, {0, 0, 1, 1, 0, 0, 0}}, {1, 2, {1, 1, 0, 0, 0, 1, 0}},
        {0, 0, {0, 1, 0, 0, 1, 1, 1}}, {0, 1, {0, 0, 1, 1, 0, 0, 0}},
        {0, 2, {0, 1, 0, 0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        const NetworkEnablement e = networkEnablement(c.network, c.comm);
        const std::array<bool, 7> got{e.groups, e.ipPort, e.gsmMaster, e.phone,
                                      e.apn,    e.domain, e.vrsAccount};
        EXPECT_EQ(got, c.on) << c.network << "/" << c.comm;
    }
}

// A read-back written again unchanged sends the record exactly as it was read, domain included.
TEST(NetworkWrite, ReadBackWrittenUnchanged) {
    // The record is framed in the long form, read back, turned into input and checked again. The
    // version passed to inputFromFields has to select the long form for the frames to match.
    link::NetworkRecord r;
    r.networkMode = 0;
    r.commMode = 2;
    r.userGroupHead = 20;
    r.userGroupTail = 1;
    r.smallGroup = 7;
    r.ip = {10, 1, 2, 3};
    r.port = 2101;
    r.phone = "555";
    r.apn = "CMNET";
    r.credentials = "dXNlcjpwYXNz";
    r.sourceTable = "\xC4\xCF";  // GBK bytes kept as they are
    r.useDomain = 1;
    r.domain = "caster.example.com";
    const auto frame = link::buildNetworkWrite(r, link::NetworkForm::Long);
    const auto read = readNetworkReply(frame);
    ASSERT_TRUE(read && read->fields);
    const NetworkWrite w = checkNetworkWrite(inputFromFields(*read->fields, 13));
    EXPECT_TRUE(w.messages.empty());
    // Every byte must survive the round trip, the raw GBK source table and the domain flag
    // included.
    EXPECT_EQ(w.frame, frame);
}

}  // namespace
