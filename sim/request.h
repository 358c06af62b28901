// What the simulated receiver can be asked, as the stream parser cuts it from the line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "link/receiver_frame.h"

namespace dunel::sim {

using link::ByteVector;

// A "$$" receiver frame whose checksum was right (the CR LF after it is optional).
struct FrameRequest {
    char first = 0;
    char second = 0;
    ByteVector payload;
};

// The raw six bytes "$$SRST".
struct RestoreBaudRequest {};

// A firmware block 'V' 'X' in the format of the loader's hardware type.
struct LoaderBlockRequest {
    int format = 98;                // 88: 1-byte length, no checksum; 98: 2-byte length, XOR
    std::uint32_t lengthField = 0;  // n as sent
    std::uint32_t address = 0;
    ByteVector area;         // 88: the n bytes; 98: the whole 256-byte data area
    bool checksumOk = true;  // type 98: the XOR byte matches the data area
};

// A console line, without its CR, LF or NUL.
struct ConsoleRequest {
    std::string text;
};

// A 19-byte STX/ETX board packet with a valid checksum.
struct BoardPacketRequest {
    ByteVector bytes;
};

// A 0x96 radio frame with a valid XOR byte: letter at byte 3, whole frame in bytes.
struct RadioRequest {
    std::uint8_t letter = 0;
    ByteVector bytes;
};

using Request = std::variant<FrameRequest, RestoreBaudRequest, LoaderBlockRequest, ConsoleRequest,
                             BoardPacketRequest, RadioRequest>;

}  // namespace dunel::sim
