// The receiver's file directory on the line: 'F' 'M' lists the recorded files in pages of up to
// eight 32-byte entries, 'F' 'D' deletes files by base name, or all of them when it carries no
// payload (the format), and the receiver answers a delete with an 'F' 'D' reply of its own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/receiver_frame.h"
#include "link/text_mark.h"

namespace dunel::link {

inline constexpr std::size_t kDirEntrySize = 32;
inline constexpr std::uint8_t kEntriesPerListing = 8;
// A reply of this length or more is a full page: the next page is asked for.
inline constexpr std::size_t kFullListingLength = kEntriesPerListing * kDirEntrySize;
inline constexpr std::size_t kBaseNameSize = 8;
inline constexpr std::size_t kExtensionSize = 3;

using BaseName = std::array<std::uint8_t, kBaseNameSize>;

// "$$FM", length 3: eight entries wanted, then the index of the first one, low byte first
// (the low 16 bits of `firstIndex`).
ByteVector buildListingRequest(int firstIndex);
// "$$FD", length 8 per name: the base names in the order given.
ByteVector buildDeleteRequest(std::span<const BaseName> names);
// "$$FD", length 0: delete every file (9 bytes).
ByteVector buildFormatRequest();

// The fields of one directory entry that the tool shows; the rest of the 32 bytes is not read.
struct DirEntry {
    BaseName baseName;                                   // bytes 0-7, space padded
    std::array<std::uint8_t, kExtensionSize> extension;  // bytes 8-10
    std::uint16_t time;                                  // bytes 14-15: hour 15-11, minute 10-5
    std::uint16_t date;  // bytes 16-17: year-1980 15-9, month 8-5, day 4-0
    std::uint32_t size;  // bytes 28-31
};

// Decodes a 32-byte entry; nullopt when fewer than 32 bytes are given.
std::optional<DirEntry> decodeDirEntry(std::span<const std::uint8_t> entry);

// An "$$FM" packet: its length field and the whole entries it carries. The entries are the
// first (length div 32) entries of the payload, but never more than the packet actually holds:
// a length that claims more bytes than arrived yields only the complete entries present.
struct ListingReply {
    std::uint16_t length;
    std::vector<DirEntry> entries;
};
std::optional<ListingReply> decodeListingReply(std::span<const std::uint8_t> packet);

// The size column: the size in KiB (integer division), at least 1, followed by "k".
std::string fileSizeText(std::uint32_t size);
// The time column's pattern: %1 year, %2 month, %3 day, %4 hour, %5 minute as plain decimals;
// %6 month, %7 day, %8 hour, %9 minute with two digits (for a translation that wants them).
//: %1 year; %2 month, %3 day, %4 hour, %5 minute plain; %6 %7 %8 %9 the same with two digits
inline constexpr const char* kCreationTimePattern = DUNEL_TR_NOOP("link", "%1年%2月%3日%4时%5分");
// The time column, UTF-8: "2009年7月15日9时5分" (seconds not shown), or the same fields in
// another pattern (a translation of kCreationTimePattern).
std::string creationTimeText(std::uint16_t date, std::uint16_t time,
                             std::string_view pattern = kCreationTimePattern);

}  // namespace dunel::link
