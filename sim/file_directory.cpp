/*
 * Generates a fixed set of recorded observation files and answers the receiver's directory listing
 * and delete requests from them. The constructor fills files_ once. list encodes a page of entries
 * into an 'F' 'M' reply frame, and remove deletes entries whose names match 8-byte fields.
 * encodeDirEntry serves both: list sends its 32 bytes, and remove compares names against the
 * entry's first 8 bytes, so a short base name matches its space-padded form.
 */
#include "file_directory.h"

#include <algorithm>
#include <cstdio>

namespace dunel::sim {

std::array<std::uint8_t, kDirEntrySize> encodeDirEntry(const RecordedFile& f) {
    std::array<std::uint8_t, kDirEntrySize> e{};
    for (std::size_t i = 0; i < 8; ++i)
        e[i] = i < f.baseName.size() ? static_cast<std::uint8_t>(f.baseName[i]) : ' ';
    for (std::size_t i = 0; i < 3; ++i)
        e[8 + i] = i < f.extension.size() ? static_cast<std::uint8_t>(f.extension[i]) : ' ';
    e[11] = 0x20;  // archive
    // FAT time puts the hour in bits 11-15, the minute in bits 5-10 and half the seconds in bits
    // 0-4. For 9:05:02 that is (9<<11)|(5<<5)|1 = 18593; odd seconds lose their last second.
    const unsigned time = (unsigned(f.hour) << 11) | (unsigned(f.minute) << 5) | (f.second / 2);
    // FAT date counts years from 1980 in bits 9-15. For 2009-07-15 that is (29<<9)|(7<<5)|15 =
    // 15087.
    const unsigned date = (unsigned(f.year - 1980) << 9) | (unsigned(f.month) << 5) | f.day;
    e[14] = time & 0xFF;
    e[15] = time >> 8;
    e[16] = date & 0xFF;
    e[17] = date >> 8;
    e[18] = e[16];  // last access date
    e[19] = e[17];
    e[22] = e[14];  // last write time and date
    e[23] = e[15];
    e[24] = e[16];
    e[25] = e[17];
    // Bytes not set here stay zero from the value-initialised array.
    for (int i = 0; i < 4; ++i) e[28 + i] = (f.size >> (8 * i)) & 0xFF;
    return e;
}

FileDirectory::FileDirectory(int count) {
    files_.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        RecordedFile f;
        char name[16];
        // "A" + a three-digit session + a four-digit number: A0010001 to A0019999, then
        // A0020001 on, so that no two files share a name.
        std::snprintf(name, sizeof name, "A%03d%04d", 1 + i / 9999, 1 + i % 9999);
        f.baseName = name;
        f.extension = "DAT";
        // Sizes from under 1 KiB to a few MiB; the first file is 1000 bytes.
        f.size = 1000u + static_cast<std::uint32_t>(i) * 187'423u % 4'000'000u;
        // The year steps every 336 files, so file 336 is the first dated 2010; the month steps
        // every 28 files; for file 0 the day is 15.
        f.year = 2009 + (i / 336) % 99;  // up to 2107, the last year a FAT date holds
        f.month = 1 + (i / 28) % 12;
        f.day = 1 + (i + 14) % 28;
        f.hour = (9 + i) % 24;
        f.minute = (5 + 7 * i) % 60;
        f.second = (2 * i) % 60;
        files_.push_back(std::move(f));
    }
}

std::optional<ByteVector> FileDirectory::list(const ByteVector& request) const {
    if (request.size() != 3) return std::nullopt;
    // Request [8, 0x10, 0x00] asks for entries 16 to 23. A first index at or past the end yields
    // an empty payload rather than nullopt.
    const std::size_t wanted = std::min<std::size_t>(request[0], kMaxEntriesPerPage);
    const std::size_t first = request[1] | (std::size_t{request[2]} << 8);
    ByteVector payload;
    for (std::size_t i = first; i < files_.size() && i < first + wanted; ++i) {
        const auto e = encodeDirEntry(files_[i]);
        payload.insert(payload.end(), e.begin(), e.end());
    }
    return link::buildReceiverFrame('F', 'M', payload);
}

std::size_t FileDirectory::remove(const ByteVector& names) {
    std::size_t removed = 0;
    // A trailing group of fewer than 8 bytes is ignored. A name given twice is counted only once,
    // because the second pass finds nothing left to erase.
    for (std::size_t at = 0; at + 8 <= names.size(); at += 8) {
        const std::string name(names.begin() + static_cast<std::ptrdiff_t>(at),
                               names.begin() + static_cast<std::ptrdiff_t>(at + 8));
        const auto before = files_.size();
        std::erase_if(files_, [&](const RecordedFile& f) {
            const auto e = encodeDirEntry(f);
            // This compares against the encoded name, so names must be space padded to 8 bytes to
            // match, and the extension is not checked.
            return std::equal(name.begin(), name.end(), e.begin());
        });
        removed += before - files_.size();
    }
    return removed;
}

}  // namespace dunel::sim
