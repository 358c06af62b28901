/*
 * Builds the loader handshake and block frames, and picks loader replies out of the received
 * bytes. The handshake reply carries the hardware type code, which blockCapacity and
 * buildBlockFrame use to size and shape each block. LoaderReplyScanner keeps the bytes between
 * feed calls. next advances a read position through them and tracks whether a reply's closing CR
 * LF has been passed.
 */
#include "firmware_loader.h"

#include <algorithm>
#include <array>

#include "bytes.h"

namespace dunel::link {
namespace {

constexpr std::uint8_t kDollar = 0x24;
constexpr std::uint8_t kReplyFlag = 0x01;
constexpr std::size_t kReplyCodeEnd = 6;      // "$$", letters, flag, code
constexpr std::size_t kReplyAddressEnd = 10;  // then the address of a block taken

void putBe32(ByteVector& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

enum class Parse { NeedMore, NotAReply, Void, Reply };

// A loader reply that starts at the first byte of `b`. `used` is the number of bytes its fields
// take (Reply only).
Parse parseReply(Bytes b, LoaderReply& reply, std::size_t& used) {
    static constexpr std::array<std::uint8_t, 3> kHead = {kDollar, kDollar, 'V'};
    // Checks the head byte by byte, so a partial head such as a lone "$" waits for more bytes
    // instead of being rejected, while a wrong byte rejects it at once.
    for (std::size_t i = 0; i < kHead.size(); ++i) {
        if (b.size() <= i) return Parse::NeedMore;
        if (b[i] != kHead[i]) return Parse::NotAReply;
    }
    if (b.size() < 4) return Parse::NeedMore;
    if (b[3] != 'S' && b[3] != 'X') return Parse::NotAReply;
    if (b.size() < 5) return Parse::NeedMore;
    if (b[4] != kReplyFlag) return Parse::Void;
    if (b.size() < kReplyCodeEnd) return Parse::NeedMore;
    reply = {};
    reply.kind = b[3] == 'S' ? LoaderReplyKind::Handshake : LoaderReplyKind::Block;
    reply.code = b[5];
    used = kReplyCodeEnd;
    // Only an accepted block reply carries the address; a handshake or a failed block ends after
    // the code byte.
    if (reply.kind == LoaderReplyKind::Block && reply.code == kBlockAccepted) {
        if (b.size() < kReplyAddressEnd) return Parse::NeedMore;
        reply.address = be32(b, 6);
        used = kReplyAddressEnd;
    }
    return Parse::Reply;
}

}  // namespace

std::uint32_t firstDownloadAddress(UpgradeTarget target) {
    return target == UpgradeTarget::Module ? kModuleDownloadAddress : kHostDownloadAddress;
}

ByteVector buildLoaderHandshake(UpgradeTarget target) {
    const std::uint8_t payload = target == UpgradeTarget::Module ? 0x00 : 0x01;
    return buildReceiverFrame('V', 'S', std::span(&payload, 1));
}

std::size_t blockCapacity(std::uint8_t hardwareType) {
    switch (hardwareType) {
        case kHardwareType88:
            return 128;
        case kHardwareType98:
            return kBlock98DataArea;
        default:
            return 0;
    }
}

ByteVector buildBlockFrame(std::uint8_t hardwareType, std::uint32_t address,
                           std::span<const std::uint8_t> data) {
    const std::size_t capacity = blockCapacity(hardwareType);
    if (data.empty() || data.size() > capacity) return {};
    // Five file bytes pad to 8: in type 88 the length byte says 8 and the frame is 9 + 8 = 17
    // bytes, the last three being 0xFF.
    const std::size_t n = paddedBlockLength(data.size());
    ByteVector frame = {kDollar, kDollar, 'V', 'X'};
    if (hardwareType == kHardwareType88) {
        frame.reserve(kBlock88HeaderSize + n);
        frame.push_back(static_cast<std::uint8_t>(n));
        putBe32(frame, address);
        frame.insert(frame.end(), data.begin(), data.end());
        frame.resize(kBlock88HeaderSize + n, kBlockFill);
        return frame;
    }
    frame.reserve(kBlock98FrameSize);
    // Type 98 gives the padded length in two bytes, then always fills the whole 256-byte area, so
    // the frame is 4 + 2 + 4 + 256 + 1 = 267 bytes whatever n is.
    frame.push_back(static_cast<std::uint8_t>(n >> 8));
    frame.push_back(static_cast<std::uint8_t>(n & 0xFF));
    putBe32(frame, address);
    const std::size_t areaStart = frame.size();
    frame.insert(frame.end(), data.begin(), data.end());
    frame.resize(areaStart + kBlock98DataArea, kBlockFill);
    std::uint8_t sum = 0;
    // The checksum XORs the whole area, fill included, not only the n data bytes.
    for (std::size_t i = areaStart; i < frame.size(); ++i) sum ^= frame[i];
    frame.push_back(sum);
    return frame;
}

void LoaderReplyScanner::feed(std::span<const std::uint8_t> bytes) {
    // Scanned bytes are discarded only here, so pos_ keeps pointing into the same bytes between
    // next calls.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(pos_));
    pos_ = 0;
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

std::optional<LoaderReply> LoaderReplyScanner::next() {
    const Bytes all(buffer_);
    while (pos_ < all.size()) {
        const std::uint8_t b = all[pos_];
        if (b == kDollar) {
            LoaderReply reply;
            std::size_t used = 0;
            switch (parseReply(all.subspan(pos_), reply, used)) {
                case Parse::NeedMore:
                    // pos_ stays on the '$', so the partial reply is parsed again from its start
                    // after the next feed.
                    return std::nullopt;  // wait for the rest of its fields
                case Parse::Reply:
                    pos_ += used;
                    inTail_ = true;
                    lastWasCr_ = false;
                    return reply;
                case Parse::NotAReply:
                case Parse::Void:
                    break;  // a reply may still start at the next byte
            }
        }
        // lastWasCr_ survives across feed calls, so a CR at the end of one feed and an LF at the
        // start of the next still end the tail.
        if (inTail_ && lastWasCr_ && b == '\n') inTail_ = false;
        lastWasCr_ = b == '\r';
        ++pos_;
    }
    return std::nullopt;
}

void LoaderReplyScanner::reset() {
    buffer_.clear();
    pos_ = 0;
    inTail_ = false;
    lastWasCr_ = false;
}

}  // namespace dunel::link
