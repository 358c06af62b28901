// The built-in UHF radio: its 0x96 frames, the channel table and air rate replies, the
// receiver's pass-through request, and the texts of channel frequencies.
//
// Radio frame: 0x96, the count of the bytes after this one, 0x80, a command letter, 00 00, the
// data, and the XOR of every byte before it. No "$$", no CR LF. A reply carries the letter of
// its request plus one ('c' -> 'd', 'a' -> 'b', 'p' -> 'q', 'r' -> 's'); its count and XOR byte
// are not checked.
//
// Frequencies travel as 16-bit codes, high byte first, in units of 25 kHz (18400 = 460.000 MHz);
// code 0 is an unused channel. The table on the radio has 20 channels, of which the tool shows
// and edits the first 16; it writes 0 into the last four.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "link/receiver_frame.h"

namespace dunel::link {

inline constexpr std::uint8_t kRadioFrameHead = 0x96;
inline constexpr std::uint8_t kRadioFrameMark = 0x80;
inline constexpr std::size_t kRadioHeaderSize = 6;  // head, count, mark, letter, 00 00

inline constexpr std::size_t kRadioTableChannels = 20;  // channels in the radio's table
inline constexpr std::size_t kShownChannels = 16;       // channels the tool shows and edits

// 'a' frame: header, 20 transmit and 20 receive codes, XOR.
inline constexpr std::size_t kChannelTableFrameSize = 87;
// The shortest 'd' reply that holds channel 15's receive code (bytes 76 and 77).
inline constexpr std::size_t kChannelTableReplyMinSize = 78;
// The shortest 's' reply that holds the rate code (byte 10).
inline constexpr std::size_t kAirRateReplyMinSize = 11;

// Air rate codes of the 'p' frame and the 's' reply.
inline constexpr std::uint8_t kAirRateCode9600 = 0x55;
inline constexpr std::uint8_t kAirRateCode19200 = 0x40;

// Pass-through target bytes of the 'G' 'Q' receiver frame.
inline constexpr std::uint8_t kPassThroughHostModule = 0x0A;
inline constexpr std::uint8_t kPassThroughHost = 0x01;

using ChannelCodes = std::array<std::uint16_t, kShownChannels>;

// A whole radio frame with the given letter and data (at most 248 data bytes).
ByteVector buildRadioFrame(char letter, std::span<const std::uint8_t> data = {});

// 'c': read the channel table (96 05 80 63 00 00 70).
ByteVector buildReadChannelsFrame();
// 'a': write the channel table; transmit codes at bytes 6+2k, receive codes at bytes 46+2k,
// channels 16 to 19 zero (87 bytes).
ByteVector buildWriteChannelsFrame(const ChannelCodes& transmit, const ChannelCodes& receive);
// 'p': set the air rate (20 CC AC 32 and the rate code as data; 12 bytes).
ByteVector buildSetAirRateFrame(std::uint8_t rateCode);
// 'r': query the air rate (96 05 80 72 00 00 61).
ByteVector buildQueryAirRateFrame();
// Receiver frame 'G' 'Q' with the target byte: switches the data link through to the radio.
ByteVector buildPassThroughFrame(std::uint8_t target);

// The letter of a radio reply (byte 3) when the packet starts 0x96, a nonzero byte, 0x80 and
// holds four bytes; nullopt otherwise.
std::optional<char> radioReplyLetter(std::span<const std::uint8_t> packet);

// 'd' reply: the codes of channels 0 to 15. nullopt when the packet is not a 'd' reply or is
// shorter than kChannelTableReplyMinSize bytes.
struct ChannelTable {
    ChannelCodes transmit{};
    ChannelCodes receive{};
};
std::optional<ChannelTable> decodeChannelTableReply(std::span<const std::uint8_t> packet);

// 's' reply: the rate code at byte 10. nullopt when the packet is not an 's' reply or is
// shorter than kAirRateReplyMinSize bytes.
std::optional<std::uint8_t> decodeAirRateReply(std::span<const std::uint8_t> packet);

// The air rate in bit/s of a rate code: 9600, 19200, or nullopt for any other code.
std::optional<int> airRateBaud(std::uint8_t rateCode);

// Converting a cell text into a code.
enum class CellTextError {
    Length,     // neither exactly 7 characters nor exactly "X"
    Character,  // a character other than a digit, "." or "X" before the first "X"
    Range,      // a code above 16 bits (more than 1638.399 MHz): it would program another one
};
struct CellCode {
    std::uint16_t code = 0;
    std::optional<CellTextError> error;  // set when the text cannot be converted
};
// The text is taken character by character (one element per character): "." is skipped, "X"
// ends the scan with the value 0, digits build a decimal value; the code is value / 25 with the
// remainder dropped, and must fit 16 bits. The point's position is not checked.
CellCode cellTextToCode(std::u32string_view text);

// The display rule: the frequency in MHz with three decimals and at least three digits before
// the point ("459.225", "460.000"). Code 0 reads "000.000".
std::string frequencyTextOfCode(std::uint16_t code);
// The text of a single-precision frequency in MHz, rounded to three decimals.
std::string frequencyText(float mhz);

enum class Band { Mhz460, Mhz230 };
// The default table texts of channels 0 to 15: from 459.225 (or 230.625) as a float, each next
// channel the float sum of the previous one and 0.1.
std::array<std::string, kShownChannels> defaultChannelTexts(Band band);

}  // namespace dunel::link
