/*
 * Builds 0x96 radio frames and answers the four radio requests from a 20-channel table of 16-bit
 * transmit and receive codes and a one-byte air rate. handle() checks each request's exact size
 * and rejects it with nullopt, or updates the state and returns the reply frame.
 */
#include "radio.h"

#include <algorithm>

#include "link/bytes.h"

namespace dunel::sim {
namespace {

constexpr std::uint8_t kRateHead[] = {0x20, 0xCC, 0xAC, 0x32};
constexpr std::size_t kTableFrameSize = 87;  // 6 + 80 + 1
constexpr std::size_t kRateFrameSize = 12;   // 6 + 5 + 1

}  // namespace

ByteVector buildRadioFrame(std::uint8_t letter, std::span<const std::uint8_t> data) {
    // The frame is 6 header bytes, then the data, then a trailing XOR byte. The count byte covers
    // everything after the first two bytes: with no data the frame is 7 bytes and f[1] is 5. Bytes
    // 4 and 5 stay zero from value-initialisation.
    ByteVector f(data.size() + 7);
    f[0] = 0x96;
    f[1] = static_cast<std::uint8_t>(data.size() + 5);
    f[2] = 0x80;
    f[3] = letter;
    std::copy(data.begin(), data.end(), f.begin() + 6);
    // The XOR slot is removed so the checksum covers only the bytes before it, then appended
    // again.
    f.pop_back();
    std::uint8_t x = 0;
    for (std::uint8_t b : f) x ^= b;
    f.push_back(x);
    return f;
}

BuiltInRadio::BuiltInRadio() {
    for (std::size_t k = 0; k < kRadioChannels; ++k)
        transmit[k] = receive[k] = defaultChannelCode(k);
}

std::optional<ByteVector> BuiltInRadio::handle(const RadioRequest& request) {
    const auto& f = request.bytes;
    switch (request.letter) {
        case 'c': {
            // The 'd' data is 80 bytes. Transmit codes go big-endian at offsets 0 to 39, and
            // receive codes at 40 to 79.
            ByteVector data(4 * kRadioChannels);
            for (std::size_t k = 0; k < kRadioChannels; ++k) {
                data[2 * k] = transmit[k] >> 8;
                data[2 * k + 1] = transmit[k] & 0xFF;
                data[40 + 2 * k] = receive[k] >> 8;
                data[40 + 2 * k + 1] = receive[k] & 0xFF;
            }
            return buildRadioFrame('d', data);
        }
        case 'a':
            // A table write must be exactly 6 + 80 + 1 bytes. It is read in the same layout as the
            // 'd' reply, shifted by the 6-byte frame header.
            if (f.size() != kTableFrameSize) return std::nullopt;
            for (std::size_t k = 0; k < kRadioChannels; ++k) {
                transmit[k] = link::be16(f, 6 + 2 * k);
                receive[k] = link::be16(f, 46 + 2 * k);
            }
            return buildRadioFrame('b');
        case 'p': {
            if (f.size() != kRateFrameSize) return std::nullopt;
            // In the 12-byte frame the one data byte is the last before the XOR, at offset 10.
            // Only the two known rate codes are stored; any other value gets no reply.
            const std::uint8_t rate = f[10];
            if (rate != kAirRate9600 && rate != kAirRate19200) return std::nullopt;
            airRate = rate;
            return buildRadioFrame('q');
        }
        case 'r': {
            // The query reply is four fixed bytes followed by the current air rate.
            const std::uint8_t data[] = {kRateHead[0], kRateHead[1], kRateHead[2], kRateHead[3],
                                         airRate};
            return buildRadioFrame('s', data);
        }
        default:
            return std::nullopt;
    }
}

}  // namespace dunel::sim
