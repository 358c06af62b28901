// The radio's channel table checks and texts, the default comparison, the air rate choices and
// the pass-through target: the window's rules and messages without Qt or a port.
#include "ops/radio.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace dunel::ops;
namespace link = dunel::link;
using link::ByteVector;

// Puts the same text in every transmit and receive cell, so a case can change one cell and know
// what every other cell holds.
ChannelTexts filled(const std::string& text) {
    ChannelTexts t;
    t.transmit.fill(text);
    t.receive.fill(text);
    return t;
}

// Every refusal message ends with this hint. In the table below, a seven-character text with a bad
// character gets the hint directly, while a wrong length or a code beyond 16 bits gets it after CR
// LF.
const std::string kHint = "频率格式为：xxx.xxx(x只能是0~9数字）\r\n必须按格式输入！";

// The first failing cell stops the table, with the window's message for it; nothing else.
TEST(RadioChannelCheck, RefusedCells) {
    struct Case {
        const char* name;
        int channel;
        bool transmit;
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"empty", 0, true, "", "频道0发射频率输入有误！\r\n" + kHint},
        {"character, no line break", 5, false, "463.12a", "频道5接收频率输入有误！" + kHint},
        {"eight characters", 15, true, "459.2250", "频道15发射频率输入有误！\r\n" + kHint},
        {"lower-case x", 2, false, "x", "频道2接收频率输入有误！\r\n" + kHint},
        // Counted in characters, not UTF-8 bytes: seven characters, one a full-width digit.
        {"full-width digit", 3, true, "459.22５", "频道3发射频率输入有误！" + kHint},
        {"five characters in seven bytes", 3, true, "459.２",
         "频道3发射频率输入有误！\r\n" + kHint},
        {"invalid UTF-8 byte counts as one character", 4, false, "459.22\xFF",
         "频道4接收频率输入有误！" + kHint},
        // 9999.999 MHz does not fit the 16-bit code: refused rather than sent as another one.
        {"beyond 16 bits", 1, true, "9999999", "频道1发射频率输入有误！\r\n" + kHint},
    };
    // Starting from a table of valid 459.225 cells leaves exactly one bad cell. checkChannelTable
    // must report that cell's message, and channelTableErrors must list that cell alone.
    for (const auto& c : cases) {
        ChannelTexts t = filled("459.225");
        (c.transmit ? t.transmit : t.receive)[c.channel] = c.text;
        const auto r = checkChannelTable(t);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.failure().kind, FailureKind::Invalid) << c.name;
        EXPECT_EQ(r.failure().messages, std::vector<std::string>{c.message}) << c.name;
        const auto all = channelTableErrors(t);
        ASSERT_EQ(all.size(), 1u) << c.name;
        EXPECT_EQ(all[0].channel, c.channel) << c.name;
        EXPECT_EQ(all[0].transmit, c.transmit) << c.name;
        EXPECT_EQ(all[0].message, c.message) << c.name;
    }
}

TEST(RadioChannelCheck, FirstFailureInTheWindowsOrderAndEveryFailureListed) {
    // Channel 3's receive cell is reported before channel 7's transmit cell, so the check goes
    // channel by channel rather than through all transmit cells first. The full list keeps the
    // same order.
    ChannelTexts t = filled("459.225");
    t.transmit[7] = "";
    t.receive[3] = "abc.def";
    t.transmit[3] = "460.000";
    const auto r = checkChannelTable(t);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.failure().messages.front(), "频道3接收频率输入有误！" + kHint);
    const auto all = channelTableErrors(t);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].channel, 3);
    EXPECT_FALSE(all[0].transmit);
    EXPECT_EQ(all[1].channel, 7);
    EXPECT_TRUE(all[1].transmit);
}

// The 'a' frame of checked tables, byte for byte where it matters.
TEST(RadioChannelCheck, FramesOfCheckedTables) {
    struct Case {
        const char* name;
        ChannelTexts texts;
        ByteVector head;  // bytes 0 to 9
        std::uint8_t receive0High, receive0Low, xorByte;
    };
    // With the point dropped, the receive text 46.3125 reads as 463125 kHz, and 463125 / 25 =
    // 18525 = 0x485D, the same bytes as transmit channel 0. A cell of X or 000.000 gives code 0.
    ChannelTexts odd = filled("X");
    odd.transmit[0] = "463.130";  // 463130 / 25 = 18525 = 0x485D, remainder dropped
    odd.receive[0] = "46.3125";   // the point's position is not checked
    odd.transmit[1] = "000.000";
    const Case cases[] = {
        {"460 MHz defaults",
         defaultChannelTable(Band::Mhz460),
         {0x96, 0x55, 0x80, 0x61, 0x00, 0x00, 0x47, 0xC1, 0x47, 0xC5},
         0x47,
         0xC1,
         0x22},
        {"all X", filled("X"), {0x96, 0x55, 0x80, 0x61, 0x00, 0x00, 0, 0, 0, 0}, 0, 0, 0x22},
        {"odd texts",
         odd,
         {0x96, 0x55, 0x80, 0x61, 0x00, 0x00, 0x48, 0x5D, 0, 0},
         0x48,
         0x5D,
         0x22},
    };
    for (const auto& c : cases) {
        const auto table = checkChannelTable(c.texts);
        ASSERT_TRUE(table) << c.name;
        const ByteVector f =
            link::buildWriteChannelsFrame(table.value().transmit, table.value().receive);
        // The 87-byte frame carries transmit channel 0 in bytes 6 and 7 and channel 1 in bytes 8
        // and 9, high byte first. Receive channel 0 sits in bytes 46 and 47, and the xorByte comes
        // last. For the 460 MHz defaults, 459.225 gives 459225 / 25 = 18369 = 0x47C1.
        ASSERT_EQ(f.size(), 87u) << c.name;
        EXPECT_EQ(ByteVector(f.begin(), f.begin() + 10), c.head) << c.name;
        EXPECT_EQ(f[46], c.receive0High) << c.name;
        EXPECT_EQ(f[47], c.receive0Low) << c.name;
        EXPECT_EQ(f.back(), c.xorByte) << c.name;
    }
}

TEST(RadioChannelTexts, ReadBackTexts) {
    link::ChannelTable table;
    table.transmit[0] = 18400;
    table.transmit[1] = 18522;
    table.transmit[2] = 18525;
    table.receive[4] = 1;
    // Each code counts 25 kHz steps and is printed as three digits, a point and three digits. For
    // example, 18400 × 25 = 460000 gives 460.000, 18522 gives 463.050 and code 1 gives 000.025.
    // Untouched cells show 000.000.
    const ChannelTexts t = channelTextsOf(table);
    EXPECT_EQ(t.transmit[0], "460.000");
    EXPECT_EQ(t.transmit[1], "463.050");
    EXPECT_EQ(t.transmit[2], "463.125");
    EXPECT_EQ(t.transmit[3], "000.000");
    EXPECT_EQ(t.receive[4], "000.025");
}

// Whatever a read-back shows below 1000 MHz is written back unchanged.
TEST(RadioChannelTexts, ReadBackTextsWriteBackTheSameCodes) {
    // 40000 × 25 kHz is exactly 1000 MHz, so every code here prints as ddd.ddd. Checking that text
    // must give back the same 16-bit code in every cell.
    for (std::uint32_t code = 0; code < 40000; ++code) {
        link::ChannelTable table;
        table.transmit.fill(static_cast<std::uint16_t>(code));
        table.receive.fill(static_cast<std::uint16_t>(code));
        const auto back = checkChannelTable(channelTextsOf(table));
        ASSERT_TRUE(back) << code;
        ASSERT_EQ(back.value().transmit, table.transmit) << code;
        ASSERT_EQ(back.value().receive, table.receive) << code;
    }
}

TEST(RadioDefaults, TablesAndNotes) {
    const ChannelTexts t460 = defaultChannelTable(Band::Mhz460);
    const ChannelTexts t230 = defaultChannelTable(Band::Mhz230);
    EXPECT_EQ(t460.transmit[0], "459.225");
    EXPECT_EQ(t460.receive[15], "460.725");
    EXPECT_EQ(t230.transmit[0], "230.625");
    EXPECT_EQ(t230.receive[15], "232.125");
    // The defaults use the same frequency for transmit and receive on every channel.
    EXPECT_EQ(t460.transmit, t460.receive);
    EXPECT_EQ(std::string(defaultsNote(Band::Mhz460)),
              "该表默认的是 460MHZ 内置电台的频率，请注意！ ");
    EXPECT_EQ(std::string(defaultsNote(Band::Mhz230)),
              "该表默认的是 230MHZ 内置电台的频率，请注意！ ");
}

TEST(RadioDefaults, ComparisonMessages) {
    std::string all;
    // Builds the list of all sixteen channels, each followed by a comma and a blank, as the
    // message prints it.
    for (int k = 0; k < 16; ++k) all += std::to_string(k) + ", ";
    ChannelTexts changed = defaultChannelTable(Band::Mhz460);
    changed.transmit[0] = "463.050";
    changed.transmit[3] = "000.000";
    struct Case {
        const char* name;
        ChannelTexts texts;
        Band band;
        std::vector<std::string> messages;
    };
    // Only a direction that differs gets a message. Changing two transmit cells yields one
    // transmit message naming 0 and 3. Comparing the 460 MHz table with the 230 MHz defaults
    // differs everywhere and yields both messages.
    const Case cases[] = {
        {"defaults",
         defaultChannelTable(Band::Mhz460),
         Band::Mhz460,
         {"读回频率成功，而且频率值为默认值！"}},
        {"transmit 0 and 3", changed, Band::Mhz460, {"请注意：频道 0, 3,  发射频率非默认值！"}},
        {"other band",
         defaultChannelTable(Band::Mhz460),
         Band::Mhz230,
         {"请注意：频道 " + all + " 发射频率非默认值！",
          "请注意：频道 " + all + " 接收频率非默认值！"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(comparisonMessages(compareWithDefaults(c.texts, c.band)), c.messages) << c.name;
}

TEST(RadioLinkRules, AirRateAndPassThrough) {
    // Item 0 maps to 0x55, and any other item, including -1 for no selection, maps to 0x40. By
    // airRateCode these are the 9600 and 19200 codes, and other rates have no code.
    EXPECT_EQ(airRateCodeOfItem(0), 0x55);
    EXPECT_EQ(airRateCodeOfItem(1), 0x40);
    EXPECT_EQ(airRateCodeOfItem(-1), 0x40);  // nothing selected: 19200
    EXPECT_EQ(airRateCode(9600), std::optional<std::uint8_t>(0x55));
    EXPECT_EQ(airRateCode(19200), std::optional<std::uint8_t>(0x40));
    EXPECT_EQ(airRateCode(4800), std::nullopt);
    EXPECT_EQ(airRateInUseText(9600), "现用电台空中波特率：9600");

    struct Case {
        const char* label;
        std::uint8_t target;
        const char* status;
    };
    // Only the exact label, with that capitalisation and no trailing blank, selects target 0x01.
    // Any other label, the empty one included, falls back to 0x0A, and each target has its own
    // status text.
    const Case cases[] = {
        {"仪器型号：Ardel", 0x01, "主机已进入数据链直通方式！"},
        {"仪器型号：Dunel", 0x0A, "主机模块已进入数据链直通方式！"},
        {"", 0x0A, "主机模块已进入数据链直通方式！"},
        {"仪器型号：ardel", 0x0A, "主机模块已进入数据链直通方式！"},
        {"仪器型号：Ardel ", 0x0A, "主机模块已进入数据链直通方式！"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(passThroughTarget(c.label), c.target) << c.label;
        EXPECT_EQ(std::string(passThroughStatus(c.target)), c.status) << c.label;
    }
}

}  // namespace
