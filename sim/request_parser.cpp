/*
 * Cuts requests out of the raw byte stream. Bytes are appended to buffer_, and parseAll()
 * repeatedly calls tryParse() at head_, which picks a request kind by the first byte: '$' frame,
 * STX board packet, 0x96 radio frame, or printable console line. Complete consumes the request,
 * NeedMore waits for more input, and Skip drops one byte and counts it in skipped_, so the parser
 * can start again after a bad byte. expire() clears a buffer that has stayed unfinished for
 * kStaleAfter. streamIndex_ counts every consumed byte and is reported with each request.
 */
#include "request_parser.h"

#include "link/bytes.h"

namespace dunel::sim {
namespace {

constexpr std::uint8_t kDollar = 0x24;
constexpr std::uint8_t kStx = 0x02;
constexpr std::uint8_t kEtx = 0x03;
constexpr std::uint8_t kRadioStart = 0x96;
constexpr std::size_t kBoardPacketSize = 19;
constexpr std::size_t kMaxConsoleLine = 256;
// The type 98 block is "$$VX", a 2-byte length, a 4-byte address, a 256-byte area and the XOR: 4 +
// 2 + 4 + 256 + 1 = 267.
constexpr std::size_t kType98BlockSize = 267;

bool isConsoleChar(std::uint8_t b) {
    // '$' is excluded so that a frame start ends a console line instead of becoming part of it.
    return b >= 0x20 && b <= 0x7E && b != kDollar;
}
bool isLineEnd(std::uint8_t b) {
    return b == '\r' || b == '\n' || b == 0x00;
}

}  // namespace

// The largest payload each frame code may carry. A code not in the table makes tryFrame skip, so
// unknown or corrupt headers never wait for data.
std::optional<std::size_t> maxRequestPayload(char first, char second) {
    struct Limit {
        char a, b;
        std::size_t max;
    };
    static constexpr Limit kLimits[] = {
        {'S', 'I', 16},   {'S', 'H', 16}, {'F', 'J', 2},   {'F', 'K', 4},  {'F', 'M', 3},
        {'F', 'D', 2048}, {'V', 'S', 1},  {'G', 'C', 160}, {'G', 'V', 80}, {'G', 'Q', 1},
    };
    for (const auto& l : kLimits)
        if (l.a == first && l.b == second) return l.max;
    return std::nullopt;
}

RequestParser::RequestParser(int loaderFormat) : loaderFormat_(loaderFormat) {}

std::vector<RequestParser::Parsed> RequestParser::feed(std::span<const std::uint8_t> bytes,
                                                       TimePoint now) {
    if (!bytes.empty()) {
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
        // An empty feed only re-parses; it does not restart the stale timer.
        lastFeed_ = now;
    }
    std::vector<Parsed> out;
    parseAll(out);
    return out;
}

std::vector<RequestParser::Parsed> RequestParser::expire(TimePoint now) {
    std::vector<Parsed> out;
    // Nothing is dropped until kStaleAfter has passed without new input.
    if (buffered() == 0 || now - lastFeed_ < kStaleAfter) return out;
    // Everything buffered is stale: skip a byte at a time, keeping what parses behind it.
    while (buffered() > 0) {
        // Dropping one byte at a time lets a complete request hidden behind an unfinished prefix
        // still come out. The loop runs until the buffer is empty, so a trailing partial request
        // is discarded too.
        drop(1);
        ++skipped_;
        parseAll(out);
    }
    return out;
}

std::optional<TimePoint> RequestParser::staleDeadline() const {
    if (buffered() == 0) return std::nullopt;
    return lastFeed_ + kStaleAfter;
}

void RequestParser::drop(std::size_t n) {
    head_ += n;
    streamIndex_ += n;
    if (head_ == buffer_.size()) {
        buffer_.clear();
        head_ = 0;
    } else if (head_ > 4096 && head_ * 2 > buffer_.size()) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
}

void RequestParser::parseAll(std::vector<Parsed>& out) {
    while (buffered() > 0) {
        std::span<const std::uint8_t> buf(buffer_.data() + head_, buffered());
        Request request;
        std::size_t used = 0;
        switch (tryParse(buf, request, used)) {
            case Step::Complete:
                drop(used);
                // After drop(), streamIndex_ is the stream offset just past the request's last
                // byte.
                out.push_back({std::move(request), streamIndex_});
                break;
            case Step::NeedMore:
                return;
            case Step::Skip:
                drop(1);
                ++skipped_;
                break;
        }
    }
}

RequestParser::Step RequestParser::tryParse(std::span<const std::uint8_t> buf, Request& out,
                                            std::size_t& used) const {
    // parseAll() calls this only with at least one byte buffered.
    const std::uint8_t b = buf[0];
    if (b == kDollar) return tryFrame(buf, out, used);

    if (b == kStx) {
        // Check the fixed head as soon as it is there, so noise does not hold the parser.
        const std::uint8_t head[] = {kStx, 0x00, 0x64, 0x0D};
        for (std::size_t i = 1; i < 4; ++i) {
            if (buf.size() <= i) return Step::NeedMore;
            if (buf[i] != head[i]) return Step::Skip;
        }
        if (buf.size() < kBoardPacketSize) return Step::NeedMore;
        unsigned sum = 0;
        // The checksum is the low byte of the sum of bytes 1 to 16. Byte 18 must be ETX.
        for (std::size_t i = 1; i <= 16; ++i) sum += buf[i];
        if (buf[17] != (sum & 0xFF) || buf[18] != kEtx) return Step::Skip;
        out = BoardPacketRequest{ByteVector(buf.begin(), buf.begin() + kBoardPacketSize)};
        used = kBoardPacketSize;
        return Step::Complete;
    }

    if (b == kRadioStart) {
        if (buf.size() < 2) return Step::NeedMore;
        // The count byte excludes the start and count bytes. The smallest frame, with no data, is
        // 7 bytes, so any smaller count is rejected before any waiting.
        const std::size_t total = std::size_t{buf[1]} + 2;
        if (total < 7) return Step::Skip;
        if (buf.size() < 3) return Step::NeedMore;
        if (buf[2] != 0x80) return Step::Skip;
        if (buf.size() < total) return Step::NeedMore;
        std::uint8_t x = 0;
        for (std::size_t i = 0; i + 1 < total; ++i) x ^= buf[i];
        if (x != buf[total - 1]) return Step::Skip;
        out = RadioRequest{buf[3], ByteVector(buf.begin(), buf.begin() + total)};
        used = total;
        return Step::Complete;
    }

    if (isConsoleChar(b)) {
        for (std::size_t i = 1; i < buf.size(); ++i) {
            if (isConsoleChar(buf[i])) {
                // A line that reaches 256 printable characters without an end is given up byte by
                // byte.
                if (i >= kMaxConsoleLine) return Step::Skip;
                continue;
            }
            // A printable run ended by any other byte, such as '$', is dropped one byte per pass
            // until the next start byte.
            if (!isLineEnd(buf[i])) return Step::Skip;  // text broken off: not a command
            out = ConsoleRequest{std::string(buf.begin(), buf.begin() + i)};
            // The terminator remains and then goes through tryParse alone. It matches no kind, so
            // it is skipped and counted: CR LF adds two to skipped_.
            used = i;  // the line end is skipped as a byte of its own
            return Step::Complete;
        }
        // No line end yet: wait, unless the buffer already holds the maximum line length.
        return buf.size() >= kMaxConsoleLine ? Step::Skip : Step::NeedMore;
    }

    return Step::Skip;
}

RequestParser::Step RequestParser::tryFrame(std::span<const std::uint8_t> buf, Request& out,
                                            std::size_t& used) const {
    if (buf.size() < 2) return Step::NeedMore;
    if (buf[1] != kDollar) return Step::Skip;
    if (buf.size() < 4) return Step::NeedMore;
    const char first = static_cast<char>(buf[2]);
    const char second = static_cast<char>(buf[3]);

    if (first == 'S' && second == 'R') {
        if (buf.size() < 6) return Step::NeedMore;
        // "$$SRST" has no length or checksum; any other pair after "$$SR" is skipped.
        if (buf[4] != 'S' || buf[5] != 'T') return Step::Skip;
        out = RestoreBaudRequest{};
        used = 6;
        return Step::Complete;
    }
    // VX is handled before the limit table, because its layout depends on the loader's hardware
    // type.
    if (first == 'V' && second == 'X') return tryLoaderBlock(buf, out, used);

    const auto max = maxRequestPayload(first, second);
    if (!max) return Step::Skip;
    if (buf.size() < link::kFrameHeaderSize) return Step::NeedMore;
    // The length is little-endian in bytes 4 and 5. Checking it against the limit before waiting
    // keeps a bad length from stalling the parser.
    const std::size_t len = link::le16(buf, 4);
    if (len > *max) return Step::Skip;
    const std::size_t total = link::kFrameHeaderSize + len + 1;  // up to the checksum
    if (buf.size() < total) return Step::NeedMore;
    // The checksum covers every byte before it and sits just after the payload.
    if (link::receiverFrameChecksum(buf.first(total - 1)) != buf[total - 1]) return Step::Skip;
    out = FrameRequest{first, second,
                       ByteVector(buf.begin() + link::kFrameHeaderSize, buf.begin() + total - 1)};
    used = total;
    return Step::Complete;
}

RequestParser::Step RequestParser::tryLoaderBlock(std::span<const std::uint8_t> buf, Request& out,
                                                  std::size_t& used) const {
    LoaderBlockRequest block;
    block.format = loaderFormat_;
    if (loaderFormat_ == 88) {
        // Type 88: "$$VX", a 1-byte length at 4, a big-endian address at 5 to 8, then exactly n
        // data bytes with no checksum; n = 128 gives 137 bytes.
        if (buf.size() < 9) return Step::NeedMore;
        block.lengthField = buf[4];
        block.address = link::be32(buf, 5);
        const std::size_t total = 9 + block.lengthField;
        if (buf.size() < total) return Step::NeedMore;
        block.area.assign(buf.begin() + 9, buf.begin() + total);
        used = total;
    } else {
        // Type 98 is always 267 bytes, whatever the length field says. A bad XOR is recorded in
        // checksumOk rather than skipped, so the loader decides what to answer.
        if (buf.size() < kType98BlockSize) return Step::NeedMore;
        block.lengthField = link::be16(buf, 4);
        block.address = link::be32(buf, 6);
        block.area.assign(buf.begin() + 10, buf.begin() + 266);
        std::uint8_t x = 0;
        for (std::uint8_t v : block.area) x ^= v;
        block.checksumOk = x == buf[266];
        used = kType98BlockSize;
    }
    out = std::move(block);
    return Step::Complete;
}

}  // namespace dunel::sim
