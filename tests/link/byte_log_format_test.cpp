// The byte log's text, line by line: the header, byte lines with their stamp, padded direction
// and count, and notes. dunel-sim's log and dunel-desk's wire log are both read by the same
// parsers, so a change of layout shows here first.
#include "link/byte_log_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace {

std::string contents(std::FILE* file) {
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
    return text;
}

}  // namespace

TEST(ByteLogFormat, WritesHeaderBytesAndNotes) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    const std::vector<std::uint8_t> frame{0x24, 0x24, 0x53, 0x49, 0x0D, 0x0A};
    const std::vector<std::uint8_t> many(1000, 0xAB);
    dunel::link::writeByteLogHeader(file, "dunel-sim byte log");
    dunel::link::writeByteLogBytes(file, 1.5, "rx", frame);
    dunel::link::writeByteLogNote(file, 2.25, "port closed");
    dunel::link::writeByteLogBytes(file, 12345.0000004, "lost", many);
    const std::string text = contents(file);
    std::fclose(file);

    const std::regex header(
        "# dunel-sim byte log, started \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ; seconds since "
        "start, direction, count: hex bytes\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(text, m, header, std::regex_constants::match_continuous));
    const std::string rest = m.suffix();
    std::string bigLine = "12345.000000 lost 1000:";
    for (int i = 0; i < 1000; ++i) bigLine += " AB";
    EXPECT_EQ(rest,
              "0001.500000 rx      6: 24 24 53 49 0D 0A\n"
              "0002.250000 # port closed\n" +
                  bigLine + "\n");
}
