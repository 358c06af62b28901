// dunelctl's language: --lang, else the locale (LC_ALL, LC_MESSAGES, LANG), for the window's
// messages it prints; a JSON document stays the same in every language.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "cli/exit_codes.h"
#include "cli_harness.h"

namespace dunel::cli::test {
namespace {

using nlohmann::json;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// True when the UTF-8 text holds a CJK ideograph or CJK / full-width punctuation.
bool hasCjk(std::string_view text) {
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        const auto b1 = static_cast<unsigned char>(text[i + 1]);
        // U+3000..U+9FFF lead with E3..E9; U+FF00..U+FFEF with EF BC..EF BF.
        if ((b0 >= 0xE3 && b0 <= 0xE9) || (b0 == 0xEF && b1 >= 0xBC)) return true;
    }
    return false;
}

// dunelctl with exactly these locale variables (the others unset) and no inherited ones.
RunResult runWithLocale(const std::vector<std::string>& locale,
                        const std::vector<std::string>& args, const std::string& runtimeDir) {
    std::vector<std::string> env{"XDG_RUNTIME_DIR=" + runtimeDir,
                                 "LC_ALL=", "LC_MESSAGES=", "LANG="};
    for (const auto& v : locale) {
        const std::string name = v.substr(0, v.find('=') + 1);
        std::erase(env, name);
        env.push_back(v);
    }
    return sim::test::runToEnd(DUNELCTL_PATH, args, env);
}

// How each language shows itself: a piece of the refused interval's message and of the open
// failure's fixed text.
struct Language {
    const char* name;
    std::vector<std::string> locale;  // the environment
    std::vector<std::string> option;  // --lang, when given
    const char* refused;
    const char* openFailed;
    bool english;
};

const Language kLanguages[] = {
    {"--lang en",
     {"LC_ALL=zh_CN.UTF-8"},
     {"--lang", "en"},
     "The sampling interval cannot exceed 60 seconds!",
     "Error opening the port: ",
     true},
    {"LC_ALL=C",
     {"LC_ALL=C"},
     {},
     "The sampling interval cannot exceed 60 seconds!",
     "Error opening the port: ",
     true},
    {"LANG=en_US",
     {"LANG=en_US.UTF-8"},
     {},
     "The sampling interval cannot exceed 60 seconds!",
     "Error opening the port: ",
     true},
    {"--lang en over LANG=zh_TW",
     {"LANG=zh_TW.UTF-8"},
     {"--lang", "en"},
     "The sampling interval cannot exceed 60 seconds!",
     "Error opening the port: ",
     true},
    {"--lang zh_TW",
     {"LC_ALL=C"},
     {"--lang", "zh_TW"},
     "採集間隔不能大於60秒！",
     "開啟串口時發生錯誤： ",
     false},
    {"LANG=zh_TW",
     {"LANG=zh_TW.UTF-8"},
     {},
     "採集間隔不能大於60秒！",
     "開啟串口時發生錯誤： ",
     false},
    {"LC_MESSAGES=zh_HK over LANG=en",
     {"LC_MESSAGES=zh_HK.UTF-8", "LANG=en_US.UTF-8"},
     {},
     "採集間隔不能大於60秒！",
     "開啟串口時發生錯誤： ",
     false},
    {"--lang zh_CN",
     {"LC_ALL=C"},
     {"--lang", "zh_CN"},
     "采集间隔不能大于60秒！",
     "打开串口时发生错误： ",
     false},
    {"LC_ALL=zh_SG",
     {"LC_ALL=zh_SG.UTF-8"},
     {},
     "采集间隔不能大于60秒！",
     "打开串口时发生错误： ",
     false},
};

std::vector<std::string> withOption(const Language& l, std::vector<std::string> args) {
    args.insert(args.begin(), l.option.begin(), l.option.end());
    return args;
}

// A refused write and an open failure, without a receiver: the window's messages in the chosen
// language (English with no Chinese character left), the exit codes as in any language.
TEST(CliLanguage, MessagesFollowTheOptionElseTheLocale) {
    sim::test::TempDir runtime;
    for (const Language& l : kLanguages) {
        SCOPED_TRACE(l.name);
        const RunResult refused = runWithLocale(
            l.locale, withOption(l, {"--port", "COM7", "static", "set", "--interval", "61"}),
            runtime.path());
        EXPECT_EQ(refused.exitCode, kExitUsage) << refused.err;
        EXPECT_EQ(refused.err, std::string("dunelctl: ") + l.refused + "\n");

        const RunResult open = runWithLocale(
            l.locale, withOption(l, {"--device", "/nonexistent/tty", "info"}), runtime.path());
        EXPECT_EQ(open.exitCode, kExitOpenFailed) << open.err;
        EXPECT_TRUE(contains(open.err, std::string("dunelctl: ") + l.openFailed)) << open.err;
        if (l.english) {
            EXPECT_FALSE(hasCjk(open.err)) << open.err;
        }
    }
}

TEST(CliLanguage, AnUnknownLanguageIsAUsageError) {
    sim::test::TempDir runtime;
    for (const char* lang : {"xx", "zh", "EN", ""}) {
        const RunResult r =
            runWithLocale({}, {"--lang", lang, "--port", "COM7", "info"}, runtime.path());
        EXPECT_EQ(r.exitCode, kExitUsage) << lang;
        EXPECT_TRUE(contains(r.err, "not a language")) << lang << ": " << r.err;
    }
}

// The identity in text follows the language; as JSON, names and values are the same in every
// language (scripts compare them), and so is a refusal's document.
TEST(CliLanguage, InfoTextIsTranslatedAndItsJsonIsNot) {
    SimReceiver sim;
    ASSERT_TRUE(sim.started());
    const auto run = [&](const Language& l, std::vector<std::string> args) {
        args.insert(args.begin(), {"--port", sim.port()});
        return runWithLocale(l.locale, withOption(l, args), sim.runtimeDir());
    };
    const Language& source = kLanguages[7];  // --lang zh_CN
    const RunResult sourceInfo = run(source, {"info"});
    ASSERT_EQ(sourceInfo.exitCode, kExitOk) << sourceInfo.err;
    EXPECT_TRUE(contains(sourceInfo.out, "仪器型号：Dunel\n")) << sourceInfo.out;
    const json infoDoc = json::parse(run(source, {"--json", "info"}).out, nullptr, false);
    ASSERT_TRUE(infoDoc.is_object());
    EXPECT_EQ(infoDoc["labels"]["model"], "仪器型号：Dunel");
    const json refusedDoc =
        json::parse(run(source, {"--json", "static", "set", "--interval", "61"}).out);
    EXPECT_EQ(refusedDoc["error"]["messages"], json::array({"采集间隔不能大于60秒！"}));
    const std::vector<std::string> openArgs{"--json", "--device", "/nonexistent/tty", "info"};
    const json openDoc = json::parse(runWithLocale({}, openArgs, sim.runtimeDir()).out);
    EXPECT_EQ(openDoc["error"]["kind"], "open-failed");

    for (const Language& l : kLanguages) {
        SCOPED_TRACE(l.name);
        const RunResult text = run(l, {"info"});
        EXPECT_EQ(text.exitCode, kExitOk) << text.err;
        if (l.english) {
            EXPECT_TRUE(contains(text.out, "Model: Dunel\n")) << text.out;
            EXPECT_FALSE(hasCjk(text.out)) << text.out;
        }
        EXPECT_EQ(json::parse(run(l, {"--json", "info"}).out, nullptr, false), infoDoc);
        EXPECT_EQ(json::parse(run(l, {"--json", "static", "set", "--interval", "61"}).out, nullptr,
                              false),
                  refusedDoc);
        EXPECT_EQ(
            json::parse(runWithLocale(l.locale, withOption(l, openArgs), sim.runtimeDir()).out,
                        nullptr, false),
            openDoc);
    }
    EXPECT_TRUE(contains(run(kLanguages[4], {"info"}).out, "儀器型號：Dunel\n"));
}

}  // namespace
}  // namespace dunel::cli::test
