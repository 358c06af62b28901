// The diagnostics page's console steps, byte for byte with their pauses, and the monitor's line
// for a received packet.
#include "ops/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace dunel::ops;
using Bytes = std::vector<std::uint8_t>;

// Reads two hex digits every three characters, so each pair needs one separator after it, which
// the trailing space in the tables provides; i + 1 < size stops before a lone final digit.
Bytes hex(const std::string& text) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 3)
        out.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    return out;
}

// Console text is sent with a terminating 0 byte appended.
Bytes withNul(const std::string& text) {
    Bytes out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

// Each step is the bytes to send and the pause after them, and the last step of each sequence has
// no pause. Com1 and Com2 differ both in the board packet and in the log command. Off sends
// Unlogall first, then pauses 500 ms.
TEST(Console, GgaOutputSteps) {
    struct Case {
        GgaOutput output;
        std::vector<ConsoleStep> steps;
    };
    const Case cases[] = {
        {GgaOutput::Com1,
         {{hex("02 00 64 0D 00 00 00 03 00 01 00 07 04 06 00 03 00 89 03 "), 100},
          {withNul("log gpgga ontime 1\r\n"), 100},
          {withNul("saveconfig\r\n"), 0}}},
        {GgaOutput::Com2,
         {{hex("02 00 64 0D 00 00 00 03 00 01 00 07 04 06 01 03 00 8A 03 "), 100},
          {withNul("log com2 gpgga ontime 1\r\n"), 100},
          {withNul("saveconfig\r\n"), 0}}},
        {GgaOutput::Off,
         {{withNul("Unlogall\r\n"), 500},
          {hex("02 00 64 0D 00 00 00 03 00 01 00 07 04 FF 00 00 00 7F 03 "), 0}}},
    };
    for (const Case& c : cases) {
        const auto steps = ggaOutputSteps(c.output);
        ASSERT_EQ(steps.size(), c.steps.size());
        for (std::size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(steps[i].bytes, c.steps[i].bytes) << int(c.output) << " step " << i;
            EXPECT_EQ(steps[i].pauseAfterMs, c.steps[i].pauseAfterMs);
        }
    }
    // The byte counts of the window: 19 + 21 + 13, 19 + 26 + 13, 11 + 19.
    EXPECT_EQ(ggaOutputSteps(GgaOutput::Com2)[1].bytes.size(), 26u);
    EXPECT_EQ(ggaOutputSteps(GgaOutput::Off)[0].bytes.size(), 11u);
}

TEST(Console, MonitorLine) {
    struct Case {
        const char* name;
        std::string packet;
        std::optional<std::string> line;
    };
    // Frames starting with "$$" yield no line, and a "$$" header inside text is removed together
    // with its letters and two length bytes, six bytes in all. GBK text becomes UTF-8, and CR LF
    // and lone CR become LF, with the trailing break dropped. A NUL ends the text, and an
    // incomplete GBK lead byte at the end becomes U+FFFD.
    const Case cases[] = {
        {"sentence", "$GPGGA,1*00\r\n", "$GPGGA,1*00"},
        {"frame never shown", std::string("$$GC\x00\x00\x04\r\n", 9), std::nullopt},
        {"empty packet", "", std::nullopt},
        {"header cut", std::string("+CSQ: 21,0$$GQ\x05\x01 OK\r\n"), "+CSQ: 21,0 OK"},
        {"GBK decoded", "\xD0\xC5\xBA\xC5: 21\r\n", "信号: 21"},
        {"line breaks made LF", "a\r\nb\rc\n", "a\nb\nc"},
        {"NUL ends the text", std::string("OK\r\n\0\x96\x01", 7), "OK"},
        {"lone lead byte kept", "21\xB5", "21\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        const Bytes packet(c.packet.begin(), c.packet.end());
        EXPECT_EQ(monitorLine(packet), c.line) << c.name;
    }
}

}  // namespace
