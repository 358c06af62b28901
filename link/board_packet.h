// Fixed binary packets for the receiver's positioning board and the plain-text console
// commands. Every constant here is written to the line exactly as stored.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace dunel::link {

inline constexpr std::size_t kBoardPacketSize = 19;
using BoardPacket = std::array<std::uint8_t, kBoardPacketSize>;

// STX, status 0, type 0x64, length 13, data, sum of bytes 1..16 mod 256, ETX.
constexpr BoardPacket makeBoardPacket(std::uint8_t d9, std::uint8_t d10, std::uint8_t d11) {
    BoardPacket p{0x02, 0x00, 0x64, 0x0D, 0x00, 0x00, 0x00, 0x03, 0x00, 0x01,
                  0x00, 0x07, 0x04, d9,   d10,  d11,  0x00, 0x00, 0x03};
    unsigned sum = 0;
    for (std::size_t i = 1; i <= 16; ++i) sum += p[i];
    p[17] = static_cast<std::uint8_t>(sum & 0xFF);
    return p;
}

inline constexpr BoardPacket kBoardOutputOff = makeBoardPacket(0xFF, 0x00, 0x00);
inline constexpr BoardPacket kBoardGgaOnCom1 = makeBoardPacket(0x06, 0x00, 0x03);
inline constexpr BoardPacket kBoardGgaOnCom2 = makeBoardPacket(0x06, 0x01, 0x03);

// A console command: its text and the exact number of bytes written. Most are written with
// their terminating NUL (text length + 1); the GPRS-settings read writes one without it.
struct ConsoleCommand {
    std::string_view text;
    std::size_t bytesWritten;

    std::span<const std::uint8_t> bytes() const {
        // string_view literals below are NUL-terminated, so text.size() + 1 bytes are valid.
        return {reinterpret_cast<const std::uint8_t*>(text.data()), bytesWritten};
    }
};

inline constexpr ConsoleCommand kUnlogallCom1{"unlogall com1\r\n", 16};
inline constexpr ConsoleCommand kUnlogallCom1NoNul{"unlogall com1\r\n", 15};
inline constexpr ConsoleCommand kLogGgaCom1{"log gpgga ontime 1\r\n", 21};
inline constexpr ConsoleCommand kLogGgaCom2{"log com2 gpgga ontime 1\r\n", 26};
inline constexpr ConsoleCommand kSaveConfig{"saveconfig\r\n", 13};
inline constexpr ConsoleCommand kUnlogallAll{"Unlogall\r\n", 11};

// The restore-baud request: "$$SRST" with no length, checksum or CR LF.
inline constexpr std::array<std::uint8_t, 6> kRestoreBaudRequest{0x24, 0x24, 0x53,
                                                                 0x52, 0x53, 0x54};

}  // namespace dunel::link
