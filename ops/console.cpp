/*
 * Turns the diagnostics page's GGA choices into ordered writes with pauses, runs such a list
 * through a Session, and makes a received packet outside the "$$" protocol into monitor text.
 * ggaOutputSteps only builds the list; runConsoleSteps does the writing and pausing.
 */
#include "ops/console.h"

#include "link/board_packet.h"
#include "link/receive_dispatch.h"
#include "ops/gbk.h"
#include "ops/session.h"

namespace dunel::ops {
namespace {

constexpr int kGgaPauseMs = 100;
constexpr int kOutputOffPauseMs = 500;

std::vector<std::uint8_t> bytesOf(std::span<const std::uint8_t> bytes) {
    return {bytes.begin(), bytes.end()};
}

}  // namespace

std::vector<ConsoleStep> ggaOutputSteps(GgaOutput output) {
    switch (output) {
        case GgaOutput::Com1:
        case GgaOutput::Com2: {
            const bool com2 = output == GgaOutput::Com2;
            // COM1 and COM2 differ only in which board packet and log line are taken; saveconfig
            // ends both.
            return {{bytesOf(com2 ? link::kBoardGgaOnCom2 : link::kBoardGgaOnCom1), kGgaPauseMs},
                    {bytesOf((com2 ? link::kLogGgaCom2 : link::kLogGgaCom1).bytes()), kGgaPauseMs},
                    {bytesOf(link::kSaveConfig.bytes()), 0}};
        }
        case GgaOutput::Off:
            // Off falls through to the shared return below, as would any value cast outside the
            // enum.
            break;
    }
    return {{bytesOf(link::kUnlogallAll.bytes()), kOutputOffPauseMs},
            {bytesOf(link::kBoardOutputOff), 0}};
}

void runConsoleSteps(Session& session, const std::vector<ConsoleStep>& steps) {
    for (const ConsoleStep& step : steps) {
        session.write(step.bytes);
        // Zero pauses are skipped, so the last step of each list ends without waiting.
        if (step.pauseAfterMs > 0) session.pauseMs(step.pauseAfterMs);
    }
}

std::optional<std::string> monitorLine(std::span<const std::uint8_t> packet) {
    if (packet.empty() || link::beginsWithFrameMark(packet)) return std::nullopt;
    std::string raw = link::monitorText(packet);
    // Everything from the first NUL on is dropped before decoding, after the "$$" cut.
    if (const auto nul = raw.find('\0'); nul != std::string::npos) raw.resize(nul);
    // CR and LF never occur inside a GBK character, so the breaks can be made after decoding.
    const std::string text = gbkToUtf8(raw);
    std::string line;
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            line.push_back('\n');
            // CR LF becomes one LF, a lone CR becomes LF, and a lone LF is copied as it is;
            // "a\r\nb\rc\n" gives "a\nb\nc\n".
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line.push_back(text[i]);
        }
    }
    // Only one trailing break goes: "a\r\n\r\n" ends as "a\n".
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
}

}  // namespace dunel::ops
