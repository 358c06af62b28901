// The command line as parsed, without starting the simulator.
#include "sim/options.h"

#include <gtest/gtest.h>

namespace dunel::sim {
namespace {

// An empty argument list must give the defaults. Both "--opt value" and "--opt=value" are
// accepted, and repeated --no-reply lists are split at commas and concatenated in order.
TEST(SimOptions, DefaultsAndBothValueForms) {
    auto r = parseOptions({});
    ASSERT_TRUE(r.options);
    EXPECT_EQ(r.options->files, 20);
    EXPECT_EQ(r.options->formatMs, 3000);
    EXPECT_EQ(r.options->loaderAfterMs, 1500);
    EXPECT_EQ(r.options->hardwareType(), 98);
    EXPECT_EQ(r.options->identity.firmware, 13);

    r = parseOptions({"--model=ardel", "--files", "3", "--no-reply", "SI,c", "--no-reply=GV",
                      "--loader-error", "addr", "--pace=9600", "--noise"});
    ASSERT_TRUE(r.options) << r.text;
    EXPECT_EQ(r.options->hardwareType(), 88);  // Ardel's loader unless --hw says otherwise
    EXPECT_EQ(r.options->files, 3);
    EXPECT_EQ(r.options->noReply, (std::vector<std::string>{"SI", "c", "GV"}));
    EXPECT_EQ(r.options->loaderError, LoaderFault::WrongAddress);
    EXPECT_EQ(r.options->pace, 9600);
    EXPECT_TRUE(r.options->noise);
    // When --model ardel comes before --hw 98, the explicit --hw wins.
    EXPECT_EQ(parseOptions({"--model", "ardel", "--hw", "98"}).options->hardwareType(), 98);
}

TEST(SimOptions, BadValuesAreRefusedWithTheOptionNamed) {
    // The cases cover out-of-range numbers, a bad enumerated value, an empty list entry after a
    // comma, bad port names, a value given to a flag and a unit suffix on a number.
    const std::vector<std::vector<std::string>> bad = {
        {"--files", "-1"},
        {"--files", "65536"},
        {"--firmware", "256"},
        {"--machine", "12345678"},
        {"--variant", "X"},
        {"--loader-error", "4"},
        {"--loader-error-block", "0"},
        {"--no-reply", "SI,"},
        {"--port", "COM"},
        {"--port", "COMx"},
        {"--port", "COM09"},  // the tool lists no port name with a leading zero
        {"--noise=1"},
        {"--reply-delay-ms", "5ms"},
    };
    for (const auto& args : bad) {
        const auto r = parseOptions(args);
        EXPECT_FALSE(r.options) << args[0];
        EXPECT_EQ(r.exitCode, 2) << args[0];
        // The option's name is cut at '=', so for "--noise=1" the message must contain "--noise".
        // Every case must exit with 2.
        EXPECT_NE(r.text.find(args[0].substr(0, args[0].find('='))), std::string::npos) << r.text;
    }
}

}  // namespace
}  // namespace dunel::sim
