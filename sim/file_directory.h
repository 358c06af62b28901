// The receiver's recorded-file directory: 32-byte FAT-style entries, listed by 'F' 'M' in pages,
// deleted by base name or all at once with 'F' 'D'.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "request.h"

namespace dunel::sim {

inline constexpr std::size_t kDirEntrySize = 32;
inline constexpr std::size_t kMaxEntriesPerPage = 8;

struct RecordedFile {
    std::string baseName;   // 8 characters, space padded
    std::string extension;  // 3 characters
    std::uint32_t size = 0;
    int year = 2009, month = 7, day = 15, hour = 9, minute = 5, second = 0;
};

// The 32-byte directory entry: name [0..7], extension [8..10], attribute [11], creation time
// [14..15] and date [16..17] (FAT bit fields, low byte first), size [28..31] low byte first.
std::array<std::uint8_t, kDirEntrySize> encodeDirEntry(const RecordedFile& f);

class FileDirectory {
public:
    // n generated observation files "A001nnnn.DAT" (A002nnnn after the 9999th) with varied
    // sizes, dates and times.
    explicit FileDirectory(int count);

    // The 'F' 'M' reply for a request payload [wanted, first index low, high]: up to
    // min(wanted, 8) entries from the index; length 0 when none are left. nullopt for a request
    // whose length is not 3.
    std::optional<ByteVector> list(const ByteVector& request) const;

    // Deletes the files whose base names the payload lists (8 bytes each); returns the count.
    std::size_t remove(const ByteVector& names);

    void format() { files_.clear(); }

    const std::vector<RecordedFile>& files() const { return files_; }

private:
    std::vector<RecordedFile> files_;
};

}  // namespace dunel::sim
