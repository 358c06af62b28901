/*
 * Builds the 0x96 radio frames, decodes their replies, and converts between channel frequency
 * texts and 25 kHz codes. buildRadioFrame fills the head, count, mark, letter and XOR byte for
 * every command frame. The reply decoders check head, mark and letter through radioReplyLetter,
 * then a minimum size, before reading fixed offsets. cellTextToCode turns a text into a code, and
 * frequencyTextOfCode turns a code back into a text.
 */
#include "radio_frames.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "bytes.h"

namespace dunel::link {
namespace {

constexpr std::uint8_t kAirRateHead[] = {0x20, 0xCC, 0xAC, 0x32};
// The count byte covers the mark, the letter, 00 00, the data and the XOR byte.
constexpr std::size_t kMaxRadioData = 255 - 5;

void putBe16(ByteVector& frame, std::size_t at, std::uint16_t value) {
    frame[at] = static_cast<std::uint8_t>(value >> 8);
    frame[at + 1] = static_cast<std::uint8_t>(value & 0xFF);
}

bool isReply(std::span<const std::uint8_t> packet, char letter) {
    const auto got = radioReplyLetter(packet);
    return got && *got == letter;
}

}  // namespace

ByteVector buildRadioFrame(char letter, std::span<const std::uint8_t> data) {
    // Rejecting data above kMaxRadioData keeps the count byte, data size plus 5, within 255.
    if (data.size() > kMaxRadioData) throw std::length_error("radio frame data too long");
    ByteVector frame(kRadioHeaderSize + data.size() + 1, 0);
    frame[0] = kRadioFrameHead;
    // The count covers the mark, the letter, the two zero bytes, the data and the XOR byte; 'c'
    // with no data gives 5.
    frame[1] = static_cast<std::uint8_t>(data.size() + 5);
    frame[2] = kRadioFrameMark;
    frame[3] = static_cast<std::uint8_t>(letter);
    std::copy(data.begin(), data.end(), frame.begin() + kRadioHeaderSize);
    std::uint8_t x = 0;
    // XOR of every byte but the last: for 'c', 96 ^ 05 ^ 80 ^ 63 = 70.
    for (std::size_t i = 0; i + 1 < frame.size(); ++i) x ^= frame[i];
    frame.back() = x;
    return frame;
}

ByteVector buildReadChannelsFrame() {
    return buildRadioFrame('c');
}

ByteVector buildWriteChannelsFrame(const ChannelCodes& transmit, const ChannelCodes& receive) {
    // 80 data bytes: transmit codes at data 0 to 39 and receive codes at 40 to 79. With the 6-byte
    // header they land at frame bytes 6+2k and 46+2k, making an 87-byte frame.
    ByteVector data(4 * kRadioTableChannels, 0);  // channels 16 to 19 stay 0
    for (std::size_t k = 0; k < kShownChannels; ++k) {
        putBe16(data, 2 * k, transmit[k]);
        putBe16(data, 2 * kRadioTableChannels + 2 * k, receive[k]);
    }
    return buildRadioFrame('a', data);
}

ByteVector buildSetAirRateFrame(std::uint8_t rateCode) {
    // Five data bytes give a 6 + 5 + 1 = 12-byte frame.
    const std::uint8_t data[] = {kAirRateHead[0], kAirRateHead[1], kAirRateHead[2], kAirRateHead[3],
                                 rateCode};
    return buildRadioFrame('p', data);
}

ByteVector buildQueryAirRateFrame() {
    return buildRadioFrame('r');
}

ByteVector buildPassThroughFrame(std::uint8_t target) {
    const std::uint8_t payload[] = {target};
    return buildReceiverFrame('G', 'Q', payload);
}

std::optional<char> radioReplyLetter(std::span<const std::uint8_t> packet) {
    // The count byte is only checked for being nonzero; neither it nor the XOR byte is verified
    // against the packet.
    if (packet.size() < 4 || packet[0] != kRadioFrameHead || packet[1] == 0 ||
        packet[2] != kRadioFrameMark)
        return std::nullopt;
    return static_cast<char>(packet[3]);
}

std::optional<ChannelTable> decodeChannelTableReply(std::span<const std::uint8_t> packet) {
    if (!isReply(packet, 'd') || packet.size() < kChannelTableReplyMinSize) return std::nullopt;
    ChannelTable table;
    for (std::size_t k = 0; k < kShownChannels; ++k) {
        table.transmit[k] = be16(packet, kRadioHeaderSize + 2 * k);
        table.receive[k] = be16(packet, kRadioHeaderSize + 2 * kRadioTableChannels + 2 * k);
    }
    return table;
}

std::optional<std::uint8_t> decodeAirRateReply(std::span<const std::uint8_t> packet) {
    if (!isReply(packet, 's') || packet.size() < kAirRateReplyMinSize) return std::nullopt;
    return packet[10];
}

std::optional<int> airRateBaud(std::uint8_t rateCode) {
    switch (rateCode) {
        case kAirRateCode9600:
            return 9600;
        case kAirRateCode19200:
            return 19200;
        default:
            return std::nullopt;
    }
}

CellCode cellTextToCode(std::u32string_view text) {
    // The length counts every character, '.' included, so "460.000" and "460000." both pass. "X"
    // alone is the only shorter text accepted.
    if (text.size() != 7 && text != U"X") return {0, CellTextError::Length};
    std::uint32_t value = 0;
    for (char32_t c : text.substr(0, 7)) {
        if (c == U'.') continue;
        // An 'X' anywhere sets the value to 0 and stops the scan, so "12X4567" gives code 0 and
        // the characters after the 'X' go unchecked.
        if (c == U'X') {
            value = 0;
            break;
        }
        if (c < U'0' || c > U'9') return {0, CellTextError::Character};
        value = value * 10 + static_cast<std::uint32_t>(c - U'0');
    }
    // "460.000" gives 460000 / 25 = 18400. "460.010" gives 460010, which also yields 18400 because
    // the remainder 10 is dropped.
    const std::uint32_t code = value / 25;
    // "1638400" gives 65536, which returns a Range error.
    if (code > 0xFFFF) return {0, CellTextError::Range};
    return {static_cast<std::uint16_t>(code), std::nullopt};
}

std::string frequencyText(float mhz) {
    char text[32];
    // Width 7 with zero padding: 5.0 gives "005.000"; values of 1000 MHz or more get more digits.
    std::snprintf(text, sizeof text, "%07.3f", static_cast<double>(mhz));
    return text;
}

std::string frequencyTextOfCode(std::uint16_t code) {
    if (code == 0) return "000.000";
    // The code times 25 is computed in int; the largest code, 65535, gives 1638375 kHz. Code 18400
    // gives 460000 kHz, which is 460.0 MHz, shown as "460.000".
    const int khz = code * 25;
    return frequencyText(static_cast<float>(khz * 0.001));
}

std::array<std::string, kShownChannels> defaultChannelTexts(Band band) {
    std::array<std::string, kShownChannels> texts;
    float mhz = band == Band::Mhz460 ? 459.225f : 230.625f;
    for (std::size_t k = 0; k < kShownChannels; ++k) {
        // The 0.1 is added in double to the float and the sum is rounded back to float, so each
        // channel is the previous one plus 0.1 (459.225, 459.325, ...). frequencyText then rounds
        // each value to three decimals.
        if (k > 0) mhz = static_cast<float>(static_cast<double>(mhz) + 0.1);
        texts[k] = frequencyText(mhz);
    }
    return texts;
}

}  // namespace dunel::link
