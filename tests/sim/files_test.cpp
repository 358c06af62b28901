// The file directory over the pty: paging by 8 entries, delete by base name, format with its
// late echo.
#include <gtest/gtest.h>

#include <chrono>

#include "support/sim_process.h"

namespace dunel::sim::test {
namespace {

using Clock = std::chrono::steady_clock;

// The fields of one 32-byte directory entry: name in bytes 0..7, extension in 8..10, time in
// 14..15, date in 16..17, and size in 28..31, all little-endian.
struct Entry {
    std::string name;  // 8 + "." + 3
    std::uint32_t size;
    unsigned time, date;
};

std::vector<Entry> entriesOf(const Bytes& f) {
    std::vector<Entry> out;
    // Starts after the six-byte header and stops before the three trailer bytes; a partial entry
    // at the end is skipped.
    for (std::size_t at = 6; at + 32 <= f.size() - 3; at += 32) {
        Entry e;
        e.name = std::string(f.begin() + at, f.begin() + at + 8) + "." +
                 std::string(f.begin() + at + 8, f.begin() + at + 11);
        e.time = f[at + 14] | (f[at + 15] << 8);
        e.date = f[at + 16] | (f[at + 17] << 8);
        e.size =
            f[at + 28] | (f[at + 29] << 8) | (f[at + 30] << 16) | (std::uint32_t{f[at + 31]} << 24);
        out.push_back(e);
    }
    return out;
}

// Lists the whole directory the way the tool does: pages of 8 until a short reply.
std::vector<Entry> listAll(PtyClient& client, std::vector<std::size_t>* replyLengths = nullptr) {
    std::vector<Entry> all;
    for (;;) {
        const std::size_t count = all.size();
        // The request carries a page size of 8, then the start index as a low byte and a high
        // byte.
        client.write(frame(
            'F', 'M',
            {8, static_cast<std::uint8_t>(count & 0xFF), static_cast<std::uint8_t>(count >> 8)}));
        const auto reply = client.awaitFrame('F', 'M');
        if (!reply) {
            ADD_FAILURE() << "no FM reply for index " << count;
            return all;
        }
        const std::size_t length = (*reply)[4] | ((*reply)[5] << 8);
        if (replyLengths) replyLengths->push_back(length);
        const auto page = entriesOf(*reply);
        all.insert(all.end(), page.begin(), page.end());
        // A full page is 256 bytes (8 × 32), so any shorter reply ends the listing. When the file
        // count is a multiple of 8, the end comes as an extra page of length 0.
        if (length < 256) return all;
    }
}

TEST(SimFiles, TwentyFilesComeInPagesOfEight) {
    SimProcess sim({"--files", "20"});
    ASSERT_TRUE(sim.started()) << sim.error();
    PtyClient client(sim.ptyPath());
    std::vector<std::size_t> lengths;
    const auto files = listAll(client, &lengths);
    // 20 files make 8 + 8 + 4 entries, giving 256, 256 and 128 bytes.
    EXPECT_EQ(lengths, (std::vector<std::size_t>{256, 256, 128}));
    ASSERT_EQ(files.size(), 20u);
    EXPECT_EQ(files[0].name, "A0010001.DAT");
    EXPECT_EQ(files[19].name, "A0010020.DAT");
    EXPECT_EQ(files[0].size, 1000u);
    for (const auto& f : files) {
        // Month and day sit in bits 5..8 and 0..4; the year is an offset from 1980 in bits 9..15.
        const unsigned month = (f.date >> 5) & 0x0F, day = f.date & 0x1F;
        EXPECT_GE((f.date >> 9) + 1980, 2009u) << f.name;
        EXPECT_TRUE(month >= 1 && month <= 12 && day >= 1 && day <= 31) << f.name;
        EXPECT_LT(f.time >> 11, 24u) << f.name;
        EXPECT_LT((f.time >> 5) & 0x3F, 60u) << f.name;
    }
    // An index past the end: an empty page.
    client.write(frame('F', 'M', {8, 20, 0}));
    const auto none = client.awaitFrame('F', 'M');
    ASSERT_TRUE(none);
    // An index equal to the file count gives a reply with no payload, just the 9 framing bytes.
    EXPECT_EQ(none->size(), 9u);
}

TEST(SimFiles, EightFilesEndWithAnEmptyPage) {
    SimProcess sim({"--files", "8"});
    ASSERT_TRUE(sim.started()) << sim.error();
    PtyClient client(sim.ptyPath());
    std::vector<std::size_t> lengths;
    EXPECT_EQ(listAll(client, &lengths).size(), 8u);
    EXPECT_EQ(lengths, (std::vector<std::size_t>{256, 0}));
}

TEST(SimFiles, ThreeHundredFilesUseTheHighIndexByte) {
    SimProcess sim({"--files", "300"});
    ASSERT_TRUE(sim.started()) << sim.error();
    PtyClient client(sim.ptyPath());
    // 0x08 + 0x01 × 256 = 264, a zero-based index, so the first entry is the file numbered 265.
    client.write(frame('F', 'M', {8, 0x08, 0x01}));  // index 264
    const auto reply = client.awaitFrame('F', 'M');
    ASSERT_TRUE(reply);
    const auto page = entriesOf(*reply);
    ASSERT_EQ(page.size(), 8u);
    EXPECT_EQ(page[0].name, "A0010265.DAT");
}

// The names are taken 8 bytes at a time to the very end: the last name counts as much as the
// first, and a name that matches no file is passed over.
TEST(SimFiles, DeleteRemovesTheNamedFiles) {
    SimProcess sim({"--files", "20"});
    ASSERT_TRUE(sim.started()) << sim.error();
    PtyClient client(sim.ptyPath());
    // Five 8-byte base names with no extension, where "XXXXXXXX" matches no file.
    const std::string names = "A0010003A0010004XXXXXXXXA0010005A0010020";
    client.write(frame('F', 'D', Bytes(names.begin(), names.end())));
    ASSERT_TRUE(client.awaitFrame('F', 'D'));
    const auto files = listAll(client);
    // 20 files minus the 4 names that match.
    ASSERT_EQ(files.size(), 16u);
    for (const auto& f : files) {
        EXPECT_NE(f.name, "A0010003.DAT");
        EXPECT_NE(f.name, "A0010004.DAT");
        EXPECT_NE(f.name, "A0010005.DAT");
        EXPECT_NE(f.name, "A0010020.DAT");
    }
    // Files 1 and 2 remain, so after the deletions index 2 now holds file 6.
    EXPECT_EQ(files[2].name, "A0010006.DAT");
    EXPECT_EQ(files.back().name, "A0010019.DAT");
}

TEST(SimFiles, FormatEchoesAfterTheFormatTimeAndEmptiesTheDirectory) {
    SimProcess sim({"--files", "20", "--format-ms", "400"});
    ASSERT_TRUE(sim.started()) << sim.error();
    PtyClient client(sim.ptyPath());
    const auto sent = Clock::now();
    // An "FD" request with no payload formats the directory, unlike the delete request, which
    // lists names.
    client.write(frame('F', 'D'));
    const auto echo = client.awaitFrame('F', 'D', milliseconds(5000));
    ASSERT_TRUE(echo);
    // The format time is set to 400 ms; the check allows 20 ms of slack.
    EXPECT_GE(Clock::now() - sent, milliseconds(380));
    // The echo is byte for byte the request itself.
    EXPECT_EQ(*echo, frame('F', 'D'));
    std::vector<std::size_t> lengths;
    EXPECT_TRUE(listAll(client, &lengths).empty());
    // After the format, the listing ends with a single empty page.
    EXPECT_EQ(lengths, (std::vector<std::size_t>{0}));
}

}  // namespace
}  // namespace dunel::sim::test
