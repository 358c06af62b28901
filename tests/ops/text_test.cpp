// The language of the texts people read: translation lookup, patterns, and the messages the
// operations core composes, in the source language (byte for byte as before) and translated.
#include "ops/text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "link/directory_frames.h"
#include "ops/directory.h"
#include "ops/identity.h"
#include "ops/open_failure.h"
#include "ops/radio.h"
#include "ops/text_catalog.h"

namespace dunel::ops {
namespace {

namespace kp = KestrinComm32::platform;

// Chooses a language for one test and goes back to the source language after it.
struct LanguageScope {
    // Sets the process-wide language at construction, so any text composed before this line inside
    // a test still comes out in the language that was current before.
    explicit LanguageScope(TextLanguage language) { setTextLanguage(language); }
    // Restores Simplified Chinese, the source language the other tests assume, whenever the test
    // function returns, including an early return from a failed ASSERT.
    ~LanguageScope() { setTextLanguage(TextLanguage::SimplifiedChinese); }
};

// True when the UTF-8 text holds a CJK ideograph or a full-width form (CJK punctuation too).
bool hasCjk(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The lead byte fixes the sequence length: 0xF0 and above gives four bytes, 0xE0 to 0xEF
        // three, and every other byte at or above 0x80 two.
        const int n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        // Keeps only the payload bits of the lead byte: 3, 4 or 5 bits for a four-, three- or
        // two-byte sequence.
        char32_t cp = c & (n == 4 ? 0x07 : n == 3 ? 0x0F : 0x1F);
        // Each continuation byte adds six bits, and the bound on i + k keeps a sequence cut off at
        // the end of the text from reading past it. For example, E4 B8 AD gives 0x4, then 0x138,
        // then 0x4E2D, which falls in the ideograph range.
        for (int k = 1; k < n && i + k < text.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        // The three ranges are CJK symbols and punctuation, CJK extension A plus the unified
        // ideographs, and the halfwidth and fullwidth forms, where a full-width colon such as the
        // one in the source labels falls.
        if ((cp >= 0x3000 && cp <= 0x303F) || (cp >= 0x3400 && cp <= 0x9FFF) ||
            (cp >= 0xFF00 && cp <= 0xFFEF))
            return true;
        // A cut-off sequence can step i past the end, and the loop condition then ends the scan.
        i += n;
    }
    return false;
}

// The %1 .. %9 a text holds, as a bit set.
unsigned placeholders(std::string_view text) {
    // Bit k - 1 stands for %k, so "%2 %1 %2" gives 0b11. Only one digit is read, so "%10" counts
    // as %1, and the second '%' of "%%1" still counts as %1.
    unsigned set = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '%' && text[i + 1] >= '1' && text[i + 1] <= '9')
            set |= 1u << (text[i + 1] - '1');
    return set;
}

// The device and user are fixed because the expected texts below quote them literally; only the
// kind, the group and the holders vary between cases.
kp::PortAccess access(kp::PortAccess::Kind kind, std::string group, bool groupMayUse,
                      std::vector<std::string> holders = {}) {
    kp::PortAccess a;
    a.kind = kind;
    a.device = "/dev/ttyUSB0";
    a.user = "alice";
    a.group = std::move(group);
    a.groupMayUse = groupMayUse;
    a.holders = std::move(holders);
    return a;
}

// All fields other than date and time stay zero-initialised, since only the time formatting reads
// this entry.
link::DirEntry entryAt(std::uint16_t date, std::uint16_t time) {
    link::DirEntry e{};
    e.date = date;
    e.time = time;
    return e;
}

using Kind = kp::PortAccess::Kind;

// Every composed message of the core, produced in the current language.
struct Composed {
    // Printed with each failure, so a mismatch names its case rather than an index.
    const char* name;
    // A captureless lambda stored as a plain function pointer, so each call composes the text
    // again in whatever language is current at that moment.
    std::string (*make)();
};
// The order here must match expected[] in the source-language test, which pairs the two by index.
const Composed kComposed[] = {
    {"open failure, no advice",
     [] { return openFailureText("E", access(Kind::Missing, "", false)); }},
    {"open failure, join the group",
     [] { return openFailureText("E", access(Kind::NoPermission, "dialout", true)); }},
    {"open failure, group without access",
     [] { return openFailureText("E", access(Kind::NoPermission, "staff", false)); }},
    {"open failure, no group",
     [] { return openFailureText("E", access(Kind::NoPermission, "root", true)); }},
    {"open failure, busy", [] { return openFailureText("E", access(Kind::Busy, "", false)); }},
    {"open failure, busy with holders",
     [] {
         return openFailureText(
             "E", access(Kind::Busy, "", false, {"minicom (pid 7)", "screen (pid 9)"}));
     }},
    {"channel cell, character",
     [] { return channelCellMessage(3, true, link::CellTextError::Character); }},
    {"channel cell, length",
     [] { return channelCellMessage(15, false, link::CellTextError::Length); }},
    {"defaults differ, transmit",
     [] {
         // Two channels, so the source text shows how its separator is also written after the last
         // channel.
         return differenceMessage({0, 4}, true);
     }},
    {"defaults differ, receive", [] { return differenceMessage({7}, false); }},
    {"air rate in use", [] { return airRateInUseText(9600); }},
    {"time cell", [] { return entryTimeText(entryAt(0x3AEF, 0x48A0)); }},
    {"machine number label", [] { return identityLabelText("机号：D0042"); }},
    {"firmware label", [] { return identityLabelText("固件版本：1.3      CS"); }},
    {"model label", [] { return identityLabelText("仪器型号：Ardel"); }},
    {"delete question", [] { return deleteQuestion({"A0010003.DAT"}); }},
};

TEST(Text, SourceLanguageKeepsTheTextsByteForByte) {
    const char* expected[] = {
        "打开串口时发生错误： E\r\n可能该串口不存在或正在使用中!",
        "打开串口时发生错误： E\r\n可能该串口不存在或正在使用中!\r\n当前用户 alice 没有读写设备 "
        "/dev/ttyUSB0 的权限。该设备属于用户组 dialout：请把用户 alice 加入该组（sudo usermod "
        "-aG dialout alice），然后注销并重新登录。",
        "打开串口时发生错误： E\r\n可能该串口不存在或正在使用中!\r\n当前用户 alice 没有读写设备 "
        "/dev/ttyUSB0 的权限。该设备属于用户组 staff，但该组也没有读写权限：请让管理员为该设备"
        "开放读写权限。",
        "打开串口时发生错误： E\r\n可能该串口不存在或正在使用中!\r\n当前用户 alice 没有读写设备 "
        "/dev/ttyUSB0 的权限。请让管理员为该设备开放读写权限（Debian 上串口设备通常属于用户组 "
        "dialout：加入该组后注销并重新登录）。",
        "打开串口时发生错误： E\r\n可能该串口不存在或正在使用中!\r\n设备 /dev/ttyUSB0 "
        "正被其他程序占用。请先关闭该程序，再打开串口。",
        "打开串口时发生错误： E\r\n可能该串口不存在或正在使用中!\r\n设备 /dev/ttyUSB0 "
        "正被其他程序占用：minicom (pid 7)，screen (pid 9)。请先关闭该程序，再打开串口。",
        "频道3发射频率输入有误！频率格式为：xxx.xxx(x只能是0~9数字）\r\n必须按格式输入！",
        "频道15接收频率输入有误！\r\n频率格式为：xxx.xxx(x只能是0~9数字）\r\n必须按格式输入！",
        "请注意：频道 0, 4,  发射频率非默认值！",
        "请注意：频道 7,  接收频率非默认值！",
        "现用电台空中波特率：9600",
        "2009年7月15日9时5分",
        "机号：D0042",
        "固件版本：1.3      CS",
        "仪器型号：Ardel",
        "是否删除以下静态文件？\r\nA0010003.DAT\r\n",
    };
    // Checks only the count; an order mismatch shows up as a failed EXPECT that carries the case
    // name.
    static_assert(std::size(expected) == std::size(kComposed));
    for (std::size_t i = 0; i < std::size(kComposed); ++i)
        EXPECT_EQ(kComposed[i].make(), expected[i]) << kComposed[i].name;
}

TEST(Text, EnglishLeavesNoChineseInAComposedMessage) {
    LanguageScope english(TextLanguage::English);
    for (const Composed& c : kComposed) {
        const std::string text = c.make();
        // Because hasCjk also finds full-width punctuation, a Chinese colon or bracket left in an
        // English pattern fails here just as an ideograph would.
        EXPECT_FALSE(hasCjk(text)) << c.name << ": " << text;
    }
    // The composed parts land where the English pattern puts them.
    EXPECT_EQ(openFailureText("E", access(Kind::Busy, "", false, {"a (pid 1)", "b (pid 2)"})),
              "Error opening the port: E\r\nThe port may not exist or may be in use!\r\nDevice "
              "/dev/ttyUSB0 is in use by another program: a (pid 1), b (pid 2). Close that "
              "program first, then open the port.");
    // The same packed date and time as in the table, with the English pattern zero-padding month,
    // day, hour and minute.
    EXPECT_EQ(entryTimeText(entryAt(0x3AEF, 0x48A0)), "2009-07-15 09:05");
    // The Chinese label prefix becomes an English one, while the value after it passes through
    // unchanged.
    EXPECT_EQ(identityLabelText("机号：D0042"), "S/N: D0042");
    // The source's trailing separator after the channel list is not carried over.
    EXPECT_EQ(differenceMessage({0, 4}, true),
              "Note: channels 0, 4 have a non-default Tx frequency!");
}

TEST(Text, TraditionalChineseDiffersFromTheSimplifiedSource) {
    // Collected before the scope below switches the language; once it is built, every make() call
    // yields Traditional Chinese.
    std::vector<std::string> source;
    for (const Composed& c : kComposed) source.push_back(c.make());
    LanguageScope traditional(TextLanguage::TraditionalChinese);
    for (std::size_t i = 0; i < std::size(kComposed); ++i) {
        // Requires every composed message to change, so a translation identical to the simplified
        // source fails here.
        EXPECT_NE(kComposed[i].make(), source[i]) << kComposed[i].name;
    }
    // Compared with the source-language expectation, only the character after the hour differs.
    EXPECT_EQ(entryTimeText(entryAt(0x3AEF, 0x48A0)), "2009年7月15日9時5分");
}

// Every entry of the translation files: translated into both languages, English without a
// Chinese character, the same %n placeholders, and the line breaks at the ends that status
// lines and composed messages rely on.
TEST(Text, EveryTranslationKeepsItsPlaceholdersAndLineBreaks) {
    // The test stops at once on an empty catalog, since the loop below would otherwise pass
    // without checking anything.
    const auto catalog = detail::catalog();
    ASSERT_FALSE(catalog.empty());
    for (const auto& e : catalog) {
        const std::string_view source = e.source;
        ASSERT_NE(e.english, nullptr) << source;
        ASSERT_NE(e.traditional, nullptr) << source;
        for (const std::string_view t :
             {std::string_view(e.english), std::string_view(e.traditional)}) {
            // The time pattern may take the two-digit fields (%6 .. %9) instead.
            if (source != link::kCreationTimePattern) {
                // Compares bit sets, so a translation may reorder its placeholders but may not
                // drop or add one: "%1 %2" and "%2 %1" both give 0b11.
                EXPECT_EQ(placeholders(t), placeholders(source)) << source << " -> " << t;
            }
            EXPECT_EQ(t.starts_with("\r\n"), source.starts_with("\r\n")) << source << " -> " << t;
            EXPECT_EQ(t.ends_with("\r\n"), source.ends_with("\r\n")) << source << " -> " << t;
        }
        EXPECT_FALSE(hasCjk(e.english)) << source << " -> " << e.english;
    }
}

TEST(Text, LookUpAndPatterns) {
    LanguageScope english(TextLanguage::English);
    // A text the files do not know, or one of another context, is its own translation.
    const char* unknown = "没有这个文字";
    // EXPECT_EQ on two const char* compares addresses, so this requires trText to return the very
    // pointer it was given, not a copy.
    EXPECT_EQ(trText("ops", unknown), unknown);
    const char* known = kNoFiles;
    // Compared by content, since the known text must map to a different English text.
    EXPECT_STRNE(trText("ops", known), known);
    // The same text under the "link" context finds no entry and comes back as the same pointer.
    EXPECT_EQ(trText("link", known), known);
    // A translated text passed again is unchanged.
    EXPECT_STREQ(trText("ops", trText("ops", known)), trText("ops", known));

    const struct {
        const char* pattern;
        std::vector<std::string> args;
        const char* text;
    } cases[] = {
        {"%1-%2", {"a", "b"}, "a-b"}, {"%2 %1 %2", {"x", "y"}, "y x y"},
        {"%1%", {"50"}, "50%"},       {"%3 stays", {"a"}, "%3 stays"},
        {"%1", {"%2"}, "%2"},  // an argument is not a pattern
        {"%%1", {"v"}, "%v"},
    };
    for (const auto& c : cases) {
        std::string text;
        // formatText takes a braced list, so each argument count needs its own spelled-out call;
        // the cases use only one or two arguments.
        if (c.args.size() == 1)
            text = formatText(c.pattern, {c.args[0]});
        else
            text = formatText(c.pattern, {c.args[0], c.args[1]});
        EXPECT_EQ(text, c.text) << c.pattern;
    }
}

TEST(Text, LanguageNames) {
    const struct {
        const char* name;
        std::optional<TextLanguage> language;
    } cases[] = {{"en", TextLanguage::English},
                 {"zh_TW", TextLanguage::TraditionalChinese},
                 {"zh_CN", TextLanguage::SimplifiedChinese},
                 {"xx", std::nullopt},
                 {"", std::nullopt},
                 {"EN", std::nullopt}};
    for (const auto& c : cases) {
        // Names are matched exactly and are case-sensitive, so "EN" and the empty string give no
        // language.
        EXPECT_EQ(parseTextLanguage(c.name), c.language) << c.name;
        if (c.language) {
            // For each accepted name, the round trip must give back the same spelling the parser
            // accepted.
            EXPECT_EQ(textLanguageName(*c.language), c.name);
        }
    }
}

}  // namespace
}  // namespace dunel::ops
