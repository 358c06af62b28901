/*
 * Builds the 'F' 'M' listing request and the 'F' 'D' delete and format requests, and decodes
 * listing replies into directory entries. A page is asked for from a first index. Its reply yields
 * only the entries that are both claimed and present. fileSizeText and creationTimeText then turn
 * each entry's packed fields into column text.
 */
#include "directory_frames.h"

#include <algorithm>

#include "bytes.h"

namespace dunel::link {
namespace {

// Reads four bytes low byte first: 00 04 00 00 gives 1024.
std::uint32_t le32(Bytes b, std::size_t at) {
    return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) |
           (std::uint32_t{b[at + 2]} << 16) | (std::uint32_t{b[at + 3]} << 24);
}

}  // namespace

ByteVector buildListingRequest(int firstIndex) {
    // Only the low 16 bits are sent: index 300 (0x012C) goes out as 0x2C, then 0x01.
    const auto index = static_cast<std::uint16_t>(firstIndex);
    const std::uint8_t payload[] = {kEntriesPerListing, static_cast<std::uint8_t>(index & 0xFF),
                                    static_cast<std::uint8_t>(index >> 8)};
    return buildReceiverFrame('F', 'M', payload);
}

ByteVector buildDeleteRequest(std::span<const BaseName> names) {
    ByteVector payload;
    // Three names give a 24-byte payload, joined without separators.
    payload.reserve(names.size() * kBaseNameSize);
    for (const BaseName& n : names) payload.insert(payload.end(), n.begin(), n.end());
    return buildReceiverFrame('F', 'D', payload);
}

ByteVector buildFormatRequest() {
    return buildReceiverFrame('F', 'D');
}

std::optional<DirEntry> decodeDirEntry(std::span<const std::uint8_t> e) {
    if (e.size() < kDirEntrySize) return std::nullopt;
    DirEntry d{};
    std::copy_n(e.begin(), kBaseNameSize, d.baseName.begin());
    std::copy_n(e.begin() + kBaseNameSize, kExtensionSize, d.extension.begin());
    d.time = le16(e, 14);
    d.date = le16(e, 16);
    d.size = le32(e, 28);
    return d;
}

std::optional<ListingReply> decodeListingReply(std::span<const std::uint8_t> packet) {
    const auto header = readFrameHeader(packet);
    if (!header || header->first != 'F' || header->second != 'M') return std::nullopt;
    ListingReply reply{header->length, {}};
    // A length of 100 claims three entries (100 / 32); if only 70 payload bytes arrived, two are
    // present, so two are decoded.
    const std::size_t claimed = header->length / kDirEntrySize;
    const std::size_t present = (packet.size() - kFrameHeaderSize) / kDirEntrySize;
    const std::size_t count = std::min(claimed, present);
    reply.entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto at = kFrameHeaderSize + i * kDirEntrySize;
        // Each subspan is exactly 32 bytes, so decodeDirEntry cannot return nullopt here.
        reply.entries.push_back(*decodeDirEntry(packet.subspan(at, kDirEntrySize)));
    }
    return reply;
}

std::string fileSizeText(std::uint32_t size) {
    // Integer division rounds down and the floor of 1 keeps small files from showing 0k: 500 bytes
    // gives 1k, 2047 gives 1k, 2048 gives 2k.
    return std::to_string(std::max<std::uint32_t>(size / 1024, 1)) + "k";
}

std::string creationTimeText(std::uint16_t date, std::uint16_t time, std::string_view pattern) {
    // Date 0x3AEF gives year 29 + 1980 = 2009, month 7, day 15.
    const unsigned year = (date >> 9) + 1980u;
    const unsigned month = (date >> 5) & 0x0F;
    const unsigned day = date & 0x1F;
    const unsigned hour = time >> 11;
    const unsigned minute = (time >> 5) & 0x3F;
    auto twoDigits = [](unsigned v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    const std::string fields[] = {std::to_string(year), std::to_string(month),  std::to_string(day),
                                  std::to_string(hour), std::to_string(minute), twoDigits(month),
                                  twoDigits(day),       twoDigits(hour),        twoDigits(minute)};
    std::string out;
    // Only %1 to %9 are replaced; any other character, a trailing lone % or %0 is copied as it
    // stands.
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' &&
            pattern[i + 1] <= '9') {
            out += fields[pattern[i + 1] - '1'];
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

}  // namespace dunel::link
