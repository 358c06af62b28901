// The 'G' 'V' record's write checks and read-back.
#include "ops/vpn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/receiver_frame.h"

namespace {

using namespace dunel::ops;
namespace link = dunel::link;

// Pads with NUL bytes up to size, or truncates beyond it, producing the fixed-width fields of the
// payload: 64 bytes for the user, 16 for the password.
std::string field(const std::string& text, std::size_t size) {
    std::string f = text;
    f.resize(size, '\0');
    return f;
}

std::string repeated(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

link::ByteVector frame(const std::string& payload) {
    // Wraps the payload in a 'G' 'V' receiver frame, the same framing checkVpnWrite is expected to
    // produce.
    return link::buildReceiverFrame('G', 'V', link::ByteVector(payload.begin(), payload.end()));
}

TEST(VpnWrite, Frames) {
    struct Case {
        const char* name;
        VpnInput in;
        std::string payload;
    };
    // The two GBK bytes that this UTF-8 character becomes in the frame.
    const std::string mi = "\xC3\xDC";  // 密
    const Case cases[] = {
        {"start-up texts", {{"guest"}, {"lynx"}}, field("guest", 64) + field("lynx", 16)},
        {"trimmed", {{" \tsurveyor "}, {" pw\r\n"}}, field("surveyor", 64) + field("pw", 16)},
        {"64 and 16 bytes fill the fields",
         {{std::string(64, 'u')}, {std::string(16, 'p')}},
         std::string(64, 'u') + std::string(16, 'p')},
        {"GBK counted in bytes",
         {{"u" + repeated("密", 31) + " "}, {"p" + repeated("密", 7)}},
         field("u" + repeated(mi, 31), 64) + field("p" + repeated(mi, 7), 16)},
        {"read-back bytes as read, edited field as typed",
         {{"guest?", "guest\xB2"}, {"pw"}},
         field("guest\xB2", 64) + field("pw", 16)},
    };
    for (const auto& c : cases) {
        const VpnWrite w = checkVpnWrite(c.in);
        EXPECT_TRUE(w.messages.empty()) << c.name;
        ASSERT_TRUE(w.record) << c.name;
        EXPECT_EQ(w.frame, frame(c.payload)) << c.name;
        // 80 payload bytes plus the 9 bytes of framing.
        EXPECT_EQ(w.frame.size(), 89u) << c.name;
    }
}

TEST(VpnWrite, TooLongStops) {
    struct Case {
        const char* name;
        VpnInput in;
        const char* message;
    };
    const Case cases[] = {
        {"user of 65", {{std::string(65, 'u')}, {"lynx"}}, kVpnUserTooLong},
        {"user of 65 GBK bytes",
         {{"u密密密密密密密密密密密密密密密密密密密密密密密密密密密密密密密密"}, {"lynx"}},
         kVpnUserTooLong},
        {"password of 17", {{"guest"}, {std::string(17, 'p')}}, kVpnPasswordTooLong},
        {"both: the user's message alone",
         {{std::string(65, 'u')}, {std::string(17, 'p')}},
         kVpnUserTooLong},
        {"read-back bytes longer than the field",
         {{"guest"}, {"", std::string(17, 'p')}},
         kVpnPasswordTooLong},
    };
    for (const auto& c : cases) {
        const VpnWrite w = checkVpnWrite(c.in);
        // Exactly one message, so when both fields are too long only the user's is reported and
        // the check stops there.
        EXPECT_EQ(w.messages, std::vector<std::string>{c.message}) << c.name;
        EXPECT_FALSE(w.record) << c.name;
        EXPECT_TRUE(w.frame.empty()) << c.name;
    }
}

TEST(VpnReadBack, Replies) {
    auto fields = [](const std::string& payload) {
        const auto reply = readVpnReply(frame(payload));
        // The "?" placeholders make a missing reply or missing fields fail the comparisons that
        // follow instead of crashing on an empty optional.
        return reply && reply->fields ? *reply->fields : VpnFields{{"?", "?"}, {"?", "?"}};
    };
    // A password field filled with 0xFF reads back as no bytes at all.
    VpnFields f = fields(field("surveyor", 64) + std::string(16, '\xFF'));
    EXPECT_EQ(f.user.text, "surveyor");
    EXPECT_EQ(f.password.bytes, "");
    // The user text ends at the 0xFF byte, so the 'x' after it is not read.
    f = fields(field("\xB2\xE2\xC1\xBF\xFFx", 64) + field("pw\x81", 16));
    EXPECT_EQ(f.user.text, "测量");
    EXPECT_EQ(f.password.bytes, "pw\x81");
    // The stray 0x81 cannot be decoded, so the text shows U+FFFD (EF BF BD in UTF-8), while the
    // raw bytes are kept for a later write.
    EXPECT_EQ(f.password.text, "pw\xEF\xBF\xBD");

    // An empty payload is an acknowledgement, which carries no fields.
    const auto ack = readVpnReply(frame(""));
    ASSERT_TRUE(ack);
    EXPECT_FALSE(ack->fields);
    const link::ByteVector full = frame(std::string(80, 'a'));
    // A frame cut to 85 of its 89 bytes is rejected.
    EXPECT_FALSE(readVpnReply(std::span(full).first(85)));
    // A 79-byte payload is rejected: it is neither the 80-byte record nor an empty
    // acknowledgement.
    EXPECT_FALSE(readVpnReply(frame(std::string(79, 'a'))));
}

}  // namespace
