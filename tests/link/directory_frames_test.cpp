/*
 * Checks the directory frames against fixed bytes: listing, format and delete requests built
 * whole, one 32-byte entry decoded field by field, listing replies whose length field and
 * delivered bytes disagree, and the size and time texts shown for an entry. The helpers name,
 * entry and listing build the inputs. Each listed entry's size is set to its index, so both the
 * order and the count of decoded entries can be read back.
 */
#include "link/directory_frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dunel::link {
namespace {

using V = std::vector<std::uint8_t>;

// Copies the eight letters and drops the literal's terminating zero.
BaseName name(const char (&s)[9]) {
    BaseName n{};
    for (std::size_t i = 0; i < n.size(); ++i) n[i] = static_cast<std::uint8_t>(s[i]);
    return n;
}

TEST(DirectoryFrames, RequestBytes) {
    const BaseName three[] = {name("A0010001"), name("A0010002"), name("A0010003")};
    // The length byte 0x18 is 24, room for three 8-byte names; the names follow the header, then
    // one closing byte and CR LF.
    V deleteThree{0x24, 0x24, 0x46, 0x44, 0x18, 0x00};
    for (const char c : std::string("A0010001A0010002A0010003")) deleteThree.push_back(c);
    deleteThree.insert(deleteThree.end(), {0x6A, 0x0D, 0x0A});

    const struct {
        const char* name;
        ByteVector frame;
        V expected;
    } cases[] = {
        {"listing from 0",
         buildListingRequest(0),
         {0x24, 0x24, 0x46, 0x4D, 0x03, 0x00, 0x08, 0x00, 0x00, 0x00, 0x0D, 0x0A}},
        {"listing from 8",
         buildListingRequest(8),
         {0x24, 0x24, 0x46, 0x4D, 0x03, 0x00, 0x08, 0x08, 0x00, 0x08, 0x0D, 0x0A}},
        {"listing from 264 (high byte)",
         buildListingRequest(264),
         {0x24, 0x24, 0x46, 0x4D, 0x03, 0x00, 0x08, 0x08, 0x01, 0x09, 0x0D, 0x0A}},
        {"format", buildFormatRequest(), {0x24, 0x24, 0x46, 0x44, 0x00, 0x00, 0x02, 0x0D, 0x0A}},
        {"delete three", buildDeleteRequest(three), deleteThree},
    };
    for (const auto& c : cases) EXPECT_EQ(c.frame, c.expected) << c.name;
}

// A 32-byte entry with the given fields; the bytes the tool does not read are 0xEE.
V entry(const char (&base)[9], const char (&ext)[4], std::uint16_t time, std::uint16_t date,
        std::uint32_t size) {
    // Layout written: name 0-7, extension 8-10, time 14-15, date 16-17, size 28-31, each number
    // low byte first.
    V e(kDirEntrySize, 0xEE);
    for (int i = 0; i < 8; ++i) e[i] = static_cast<std::uint8_t>(base[i]);
    for (int i = 0; i < 3; ++i) e[8 + i] = static_cast<std::uint8_t>(ext[i]);
    e[14] = time & 0xFF;
    e[15] = time >> 8;
    e[16] = date & 0xFF;
    e[17] = date >> 8;
    for (int i = 0; i < 4; ++i) e[28 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    return e;
}

TEST(DirectoryFrames, EntryFields) {
    const V e = entry("A0010001", "DAT", 0x48A0, 0x3AEF, 0x12345678);
    const auto d = decodeDirEntry(e);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->baseName, name("A0010001"));
    EXPECT_EQ(d->extension, (std::array<std::uint8_t, 3>{'D', 'A', 'T'}));
    EXPECT_EQ(d->time, 0x48A0);
    EXPECT_EQ(d->date, 0x3AEF);
    EXPECT_EQ(d->size, 0x12345678u);
    // One byte short of a whole entry is rejected.
    EXPECT_FALSE(decodeDirEntry(std::span(e).first(31)));
}

// An "$$FM" packet with the length field `length` and `entries` entries of distinct sizes,
// cut to `cutTo` bytes (0: not cut).
V listing(std::uint16_t length, int entries, std::size_t cutTo = 0) {
    V p{0x24,
        0x24,
        'F',
        'M',
        static_cast<std::uint8_t>(length),
        static_cast<std::uint8_t>(length >> 8)};
    for (int i = 0; i < entries; ++i) {
        const V e = entry("B0000000", "DAT", 0, 0, static_cast<std::uint32_t>(i));
        p.insert(p.end(), e.begin(), e.end());
    }
    p.insert(p.end(), {0x00, 0x0D, 0x0A});
    // resize also lengthens: nine entries make 6 + 288 + 3 = 297 bytes, so the 300-byte case gains
    // three zero bytes.
    if (cutTo) p.resize(cutTo);
    return p;
}

TEST(DirectoryFrames, ListingReplies) {
    const struct {
        const char* name;
        V packet;
        std::uint16_t length;
        std::size_t entries;
    } cases[] = {
        {"empty directory", listing(0, 0), 0, 0},
        {"31 bytes: no whole entry", listing(31, 1, 6 + 31), 31, 0},
        {"one entry and a remainder", listing(40, 2, 6 + 40), 40, 1},
        {"four entries", listing(128, 4), 128, 4},
        {"full page", listing(256, 8), 256, 8},
        {"nine entries cut to 300 bytes", listing(288, 9, 300), 288, 9},
        // The length claims more than the packet holds: only the entries present count.
        {"claims 512, 300 bytes arrived", listing(512, 16, 300), 512, 9},
        {"claims 256, 106 bytes arrived", listing(256, 8, 106), 256, 3},
        {"claims 64, header only", listing(64, 0, 6), 64, 0},
    };
    // Counts follow the bytes after the 6-byte header: 106 bytes leave 100, three whole entries;
    // length 40 cut to 46 bytes leaves one entry and 8 loose bytes.
    for (const auto& c : cases) {
        const auto r = decodeListingReply(c.packet);
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->length, c.length) << c.name;
        ASSERT_EQ(r->entries.size(), c.entries) << c.name;
        for (std::size_t i = 0; i < c.entries; ++i) EXPECT_EQ(r->entries[i].size, i) << c.name;
    }
    // A five-byte packet lacks the length's high byte, and "FD" is not a listing reply.
    EXPECT_FALSE(decodeListingReply(V{0x24, 0x24, 'F', 'M', 0x00}));
    EXPECT_FALSE(decodeListingReply(V{0x24, 0x24, 'F', 'D', 0x00, 0x00}));
}

TEST(DirectoryFrames, SizeAndTimeTexts) {
    // Sizes are whole units of 1024 rounded down, never below 1k: 2047 gives 1k, 0xFFFFFFFF gives
    // 4194303k.
    const std::pair<std::uint32_t, const char*> sizes[] = {
        {0, "1k"},
        {1000, "1k"},
        {1024, "1k"},
        {2047, "1k"},
        {2048, "2k"},
        {1048576, "1024k"},
        {0xFFFFFFFF, "4194303k"},
    };
    for (const auto& [size, text] : sizes) EXPECT_EQ(fileSizeText(size), text) << size;

    // Date 0x3AEF: bits 15-9 are 29, so the year is 1980 + 29 = 2009; bits 8-5 give month 7 and
    // bits 4-0 day 15. Time 0x48A0: bits 15-11 give hour 9, bits 10-5 minute 5. Out-of-range
    // fields such as month 15 are printed as they are.
    const struct {
        std::uint16_t date, time;
        const char* text;
    } times[] = {
        {0x3AEF, 0x48A0, "2009年7月15日9时5分"},
        {0x0000, 0x0000, "1980年0月0日0时0分"},
        {0xFFFF, 0xFFFF, "2107年15月31日31时63分"},
        {0x4C21, 0xBF7F, "2018年1月1日23时59分"},  // seconds bits (4-0) are not shown
    };
    for (const auto& t : times) EXPECT_EQ(creationTimeText(t.date, t.time), t.text) << t.text;
}

}  // namespace
}  // namespace dunel::link
