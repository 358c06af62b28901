// IPv4 text read as the C library's inet_aton reads it (the network record's server address).
#include "ops/ipv4_text.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <arpa/inet.h>
#endif

#include <cstring>
#include <string>

using dunel::ops::parseIpv4;

namespace {

struct Case {
    const char* text;
    bool valid;
    std::array<std::uint8_t, 4> bytes;
};

const Case kCases[] = {
    {"192.168.1.20", true, {192, 168, 1, 20}},
    {"255.255.255.255", true, {255, 255, 255, 255}},
    {"0.0.0.0", true, {0, 0, 0, 0}},
    {"10.1", true, {10, 0, 0, 1}},             // a.b: b fills 24 bits
    {"10.1.258", true, {10, 1, 1, 2}},         // a.b.c: c fills 16 bits
    {"3232235777", true, {192, 168, 1, 1}},    // one 32-bit number
    {"0x7f.1", true, {127, 0, 0, 1}},          // hexadecimal part
    {"010.0.0.1", true, {8, 0, 0, 1}},         // octal part
    {"1.2.3.4 trailing", true, {1, 2, 3, 4}},  // white space ends the address
    {"1.2.3.4\t", true, {1, 2, 3, 4}},
    {"", false, {}},
    {" 1.2.3.4", false, {}},  // must start with a digit
    {"1.2.3.4x", false, {}},
    {"1.2.3.4.5", false, {}},
    {"256.1.1.1", false, {}},
    {"1.2.3.256", false, {}},
    {"1.65536.1", false, {}},
    {"4294967296", false, {}},
    {"1..2", false, {}},
    {"1.2.", false, {}},
    {"08.1.1.1", false, {}},  // 8 is no octal digit
    {"0x", false, {}},
    {"example.com", false, {}},
};

}  // namespace

TEST(Ipv4Text, ReadsWhatTheCLibraryReads) {
    for (const Case& c : kCases) {
        const auto got = parseIpv4(c.text);
        EXPECT_EQ(got.has_value(), c.valid) << '"' << c.text << '"';
        if (got && c.valid) {
            EXPECT_EQ(*got, c.bytes) << c.text;
        }
#ifndef _WIN32
        // Where inet_aton exists, the table is checked against it too.
        in_addr addr{};
        const bool libc = ::inet_aton(c.text, &addr) != 0;
        EXPECT_EQ(libc, c.valid) << "inet_aton disagrees on \"" << c.text << '"';
        if (libc && got) {
            std::array<std::uint8_t, 4> bytes{};
            std::memcpy(bytes.data(), &addr.s_addr, 4);
            EXPECT_EQ(*got, bytes) << c.text;
        }
#endif
    }
}
