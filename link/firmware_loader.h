// The receiver's start-up firmware loader: the handshake frame, the block frames of the two block
// formats, and the loader's replies read from the received byte stream.
//
// Block formats, chosen by the hardware type code of the firmware file:
//   type 88: "$$" 'V' 'X', n (1 byte), address (4 bytes, MSB first), the n data bytes;
//            9 + n bytes, no checksum, no CR LF; n up to 128.
//   type 98: "$$" 'V' 'X', n (2 bytes, MSB first), address (4 bytes, MSB first), a 256-byte
//            data area (the n data bytes, then fill), the XOR of the data area; always 267
//            bytes, no CR LF; n up to 256.
// n is the number of file bytes raised to a multiple of 4. Every byte after the file bytes (the
// rounding and the rest of a type-98 data area) is 0xFF, as erased flash reads.
//
// Loader replies ("$$" 'V' 'S' handshake, "$$" 'V' 'X' block): offset 4 is a flag (0x01, any
// other value makes the reply void), offset 5 the hardware type code (handshake) or the result
// (block), offsets 6 to 9 the address of the block taken (block, result 0 only, MSB first).
// Nothing after the fields read is interpreted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "link/receiver_frame.h"

namespace dunel::link {

inline constexpr std::uint32_t kHostDownloadAddress = 0x40008000;
inline constexpr std::uint32_t kModuleDownloadAddress = 0x00000000;

inline constexpr std::uint8_t kHardwareType88 = 88;
inline constexpr std::uint8_t kHardwareType98 = 98;

inline constexpr std::size_t kBlock88HeaderSize = 9;
inline constexpr std::size_t kBlock98DataArea = 256;
inline constexpr std::size_t kBlock98FrameSize = 267;
inline constexpr std::uint8_t kBlockFill = 0xFF;

// What is upgraded; the values are the upgrade device numbers of the window.
enum class UpgradeTarget : int { Host = 1, Module = 2 };

// First download address: 0x40008000 for the host board, 0 for the module.
std::uint32_t firstDownloadAddress(UpgradeTarget target);

// The handshake: receiver frame 'V' 'S' with the payload 0x01 (host) or 0x00 (module).
ByteVector buildLoaderHandshake(UpgradeTarget target);

// File bytes per block for a hardware type code: 128 (88), 256 (98), 0 for any other code.
std::size_t blockCapacity(std::uint8_t hardwareType);

// n raised to the next multiple of 4.
constexpr std::size_t paddedBlockLength(std::size_t n) {
    return (n + 3) / 4 * 4;
}

// The block frame carrying `data` (1 to blockCapacity(hardwareType) file bytes) at `address`.
// Empty for a hardware type without a block format or a data size outside that range.
ByteVector buildBlockFrame(std::uint8_t hardwareType, std::uint32_t address,
                           std::span<const std::uint8_t> data);

// ---- Replies --------------------------------------------------------------------------------

enum class LoaderReplyKind { Handshake, Block };

// Offset 5 of a block reply.
inline constexpr std::uint8_t kBlockAccepted = 0;
inline constexpr std::uint8_t kBlockTransferError = 1;
inline constexpr std::uint8_t kBlockWriteError = 2;

struct LoaderReply {
    LoaderReplyKind kind = LoaderReplyKind::Handshake;
    std::uint8_t code = 0;      // hardware type code (handshake) or result (block)
    std::uint32_t address = 0;  // block reply with result 0: the address of the block taken
    bool operator==(const LoaderReply&) const = default;
};

// Finds loader replies in the bytes received while an upgrade runs, as soon as the bytes of
// their fields are there. Bytes that do not begin a loader reply are dropped, and so is a reply
// whose flag is not 0x01; a reply's own trailing bytes (checksum, CR LF) are skipped like any
// other bytes.
class LoaderReplyScanner {
public:
    // Appends received bytes.
    void feed(std::span<const std::uint8_t> bytes);
    // The next reply whose fields have all arrived; nullopt when there is none (yet).
    std::optional<LoaderReply> next();
    // True from a reply on until the CR LF that ends its frame has been seen (through next()).
    bool inReplyTail() const { return inTail_; }
    // Forgets every byte fed.
    void reset();

private:
    std::vector<std::uint8_t> buffer_;
    std::size_t pos_ = 0;  // first byte not yet scanned
    bool inTail_ = false;
    bool lastWasCr_ = false;
};

}  // namespace dunel::link
