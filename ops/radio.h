// The built-in UHF radio: its channel table as the grid shows it (texts), the checks that turn
// those texts into the codes of the 'a' frame with the window's messages, the default tables and
// the comparison with them, the air rate and its two choices, and the receiver's pass-through.
// The bytes of every frame come from link/radio_frames.h; the Session-driven operations below
// send exactly the window's frames and pauses.
//
// The radio answers only while the receiver passes the data link through (radioConnect). The
// window has no time limit for the radio's replies; a Session waits up to the limit it is given.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/radio_frames.h"
#include "ops/identity.h"
#include "ops/result.h"
#include "ops/text.h"

namespace dunel::ops {

class Session;

// The window's texts of the radio's replies and of "查看频率默认值".
inline constexpr const char* kChannelsWritten = DUNEL_TR_NOOP("ops", "写频道频率成功!");
inline constexpr const char* kChannelsRead = DUNEL_TR_NOOP("ops", "读回各频道频率成功!");
inline constexpr const char* kChannelsAllDefault =
    DUNEL_TR_NOOP("ops", "读回频率成功，而且频率值为默认值！");
inline constexpr const char* kDefaultsNote460 =
    DUNEL_TR_NOOP("ops", "该表默认的是 460MHZ 内置电台的频率，请注意！ ");
inline constexpr const char* kDefaultsNote230 =
    DUNEL_TR_NOOP("ops", "该表默认的是 230MHZ 内置电台的频率，请注意！ ");
inline constexpr const char* kAirRateWritten = DUNEL_TR_NOOP("ops", "写电台空中波特率成功!");
inline constexpr const char* kAirRateInUse = DUNEL_TR_NOOP("ops", "现用电台空中波特率：");
inline constexpr const char* kHostModulePassThrough =
    DUNEL_TR_NOOP("ops", "主机模块已进入数据链直通方式！");
inline constexpr const char* kHostPassThrough = DUNEL_TR_NOOP("ops", "主机已进入数据链直通方式！");

// The pause between the air rate write and the query that follows it.
inline constexpr int kAirRateQueryDelayMs = 500;

using link::Band;
using link::kShownChannels;

// The channel table as texts, one per cell of the grid (UTF-8): channel k's transmit and
// receive frequency.
struct ChannelTexts {
    std::array<std::string, kShownChannels> transmit;
    std::array<std::string, kShownChannels> receive;
    bool operator==(const ChannelTexts&) const = default;
};

// A cell whose text cannot be sent, with the window's message for it.
struct ChannelCellError {
    int channel = 0;  // 0-based, as the grid's first column shows it
    bool transmit = true;
    link::CellTextError error = link::CellTextError::Length;
    std::string message;
};

// The message box of a cell that fails: "频道" k, the column's text (a line break after it
// unless a character failed), the format hint and "必须按格式输入！".
std::string channelCellMessage(int channel, bool transmit, link::CellTextError error);

// One cell text (UTF-8) to its code; the text is taken character by character.
link::CellCode channelCellCode(std::string_view text);

// Every cell that fails, in the window's order (channel 0 transmit, channel 0 receive, ...).
std::vector<ChannelCellError> channelTableErrors(const ChannelTexts& texts);
// The codes of a whole table, or Invalid with the message of the first cell that fails (the
// window stops at it; nothing is sent).
Result<link::ChannelTable> checkChannelTable(const ChannelTexts& texts);

// The texts a read-back shows (the display rule; code 0 is "000.000").
ChannelTexts channelTextsOf(const link::ChannelTable& table);
// The default table of the band: the same text for transmit and receive.
ChannelTexts defaultChannelTable(Band band);
// The note "查看频率默认值" shows before it fills the grid.
const char* defaultsNote(Band band);

// The channels whose texts differ from the band's default table, character by character.
struct DefaultDifferences {
    std::vector<int> transmit;
    std::vector<int> receive;
    bool none() const { return transmit.empty() && receive.empty(); }
};
DefaultDifferences compareWithDefaults(const ChannelTexts& texts, Band band);
// "请注意：频道 " + "k, " for every channel + " 发射频率非默认值！" (or " 接收频率非默认值！").
std::string differenceMessage(const std::vector<int>& channels, bool transmit);
// The message boxes of the comparison after a read-back, in order: the transmit list, the
// receive list, or only "读回频率成功，而且频率值为默认值！".
std::vector<std::string> comparisonMessages(const DefaultDifferences& differences);

// The air rate: 9600 or 19200 bit/s. The selector's first item is 9600; anything else,
// including no selection, is 19200.
inline constexpr std::array<int, 2> kAirRateChoices{9600, 19200};
std::uint8_t airRateCodeOfItem(int selectedItem);
// The rate code of 9600 or 19200; nullopt for any other rate.
std::optional<std::uint8_t> airRateCode(int baud);
// "现用电台空中波特率：" and the rate.
std::string airRateInUseText(int baud);

// What the radio reports in its 's' reply.
struct AirRateReading {
    std::uint8_t code = 0;
    std::optional<int> baud;  // nullopt for a code that is neither 0x55 nor 0x40
};

// Pass-through: the target byte by the model label ("仪器型号：Ardel" -> the host, 0x01; every
// other text, none included -> the host module, 0x0A), and the status text that follows it.
std::uint8_t passThroughTarget(std::string_view modelLabel);
const char* passThroughStatus(std::uint8_t target);

struct PassThrough {
    std::uint8_t target = link::kPassThroughHostModule;
    std::string status;
};

// Writes the 'G' 'Q' frame for the model label. The receiver sends no reply to it.
Result<PassThrough> radioConnect(Session& session, std::string_view modelLabel);

// 'c', then the 'd' reply. NoAnswer when it does not come within limitMs.
Result<link::ChannelTable> readChannels(Session& session, int limitMs);
// 'a' with the table (channels 16 to 19 zero), then the 'b' acknowledgement.
Result<Done> writeChannels(Session& session, const link::ChannelTable& table, int limitMs);
// 'r', then the 's' reply.
Result<AirRateReading> readAirRate(Session& session, int limitMs);
// 'p' with the rate code, 500 ms, 'r'; then the 'q' acknowledgement and the 's' reply (in
// either order). The reading is what the radio reports after the write.
Result<AirRateReading> writeAirRate(Session& session, std::uint8_t rateCode, int limitMs);

}  // namespace dunel::ops
