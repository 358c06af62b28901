// The directory paging fed reply packets (the requests it asks for, what each reply adds and
// reports), the names of entries, and the checks of a delete.
#include "ops/directory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "link/receiver_frame.h"

namespace {

using namespace dunel::ops;
namespace link = dunel::link;

link::ByteVector entry(const std::string& base8, const std::string& ext3, std::uint32_t size) {
    link::ByteVector e(link::kDirEntrySize, 0xEE);
    std::copy(base8.begin(), base8.end(), e.begin());
    std::copy(ext3.begin(), ext3.end(), e.begin() + 8);
    for (int i = 0; i < 4; ++i) e[28 + i] = static_cast<std::uint8_t>(size >> (8 * i));
    return e;
}

// The page of a receiver holding `files` files from index `first`.
link::ByteVector page(int files, int first) {
    link::ByteVector payload;
    for (int i = first; i < std::min(first + 8, files); ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "A%07d", i + 1);
        const auto e = entry(name, "DAT", 1000);
        payload.insert(payload.end(), e.begin(), e.end());
    }
    return link::buildReceiverFrame('F', 'M', payload);
}

struct Trace {
    std::vector<int> requested;  // the first indices asked for after the first request
    int count = 0;
    bool refreshed = false;
    bool noFiles = false;
    std::string status;  // what the listing leaves on the status line
};

// Serves a whole listing from a directory of `files` files.
Trace serve(int files) {
    DirectoryListing listing;
    link::ByteVector next = listing.start();
    EXPECT_EQ(next, link::buildListingRequest(0));
    Trace t;
    int first = 0;
    for (int guard = 0; guard < 100; ++guard) {
        const auto step = listing.onReply(page(files, first));
        if (!step) break;
        EXPECT_EQ(step->firstNumber, first + 1);
        t.refreshed = t.refreshed || step->refreshed;
        t.noFiles = t.noFiles || step->noFiles;
        if (step->complete()) break;
        first = listing.count();
        t.requested.push_back(first);
        EXPECT_EQ(listing.request(), link::buildListingRequest(first));
    }
    t.count = listing.count();
    t.status = listing.status();
    return t;
}

TEST(DirectoryListing, Paging) {
    struct Case {
        int files;
        std::vector<int> requested;
        bool refreshed;
        bool noFiles;
    };
    std::vector<int> pages300;
    for (int f = 8; f <= 296; f += 8) pages300.push_back(f);
    const Case cases[] = {
        {0, {}, false, true},        // empty receiver: "没有记录文件！"
        {3, {}, true, false},        // one short page
        {8, {8}, true, false},       // a full page, then an empty one that ends silently
        {20, {8, 16}, true, false},  // 256, 256, 128 bytes
        {300, pages300, true, false},
    };
    for (const auto& c : cases) {
        const Trace t = serve(c.files);
        EXPECT_EQ(t.requested, c.requested) << c.files;
        EXPECT_EQ(t.count, c.files) << c.files;
        EXPECT_EQ(t.refreshed, c.refreshed) << c.files;
        EXPECT_EQ(t.noFiles, c.noFiles) << c.files;
        // The empty page after eight files ends silently: the status stays "已经刷新目录！".
        EXPECT_EQ(t.status, c.noFiles ? kNoFiles : kListed) << c.files;
    }
}

TEST(DirectoryListing, RequestBytes) {
    EXPECT_EQ(link::buildListingRequest(0), (link::ByteVector{0x24, 0x24, 0x46, 0x4D, 0x03, 0x00,
                                                              0x08, 0x00, 0x00, 0x00, 0x0D, 0x0A}));
    EXPECT_EQ(
        link::buildListingRequest(264),
        (link::ByteVector{0x24, 0x24, 0x46, 0x4D, 0x03, 0x00, 0x08, 0x08, 0x01, 0x09, 0x0D, 0x0A}));
}

TEST(DirectoryListing, OddReplies) {
    DirectoryListing listing;
    listing.start();
    // Not a listing reply.
    EXPECT_FALSE(listing.onReply(link::buildReceiverFrame('F', 'D')));
    // 1 to 31 bytes: nothing added, but a refresh; the listing ends.
    auto step = listing.onReply(link::buildReceiverFrame('F', 'M', link::ByteVector(31, 'A')));
    ASSERT_TRUE(step);
    EXPECT_TRUE(step->refreshed);
    EXPECT_TRUE(step->added.empty());
    EXPECT_FALSE(step->noFiles);
    EXPECT_TRUE(step->complete());
    EXPECT_EQ(listing.count(), 0);
    EXPECT_STREQ(listing.status(), kListed);  // an empty listing, not "没有记录文件！"

    // A length claiming 16 entries with 9 present (the receive buffer's 300 bytes): the nine
    // are added and the next page starts at 9.
    listing.start();
    link::ByteVector packet{0x24, 0x24, 'F', 'M', 0x00, 0x02};
    for (int i = 0; i < 9; ++i) {
        const auto e = entry("A00" + std::to_string(10000 + i), "DAT", 0);
        packet.insert(packet.end(), e.begin(), e.end());
    }
    packet.resize(300);  // what the receive handler reads of a packet
    step = listing.onReply(packet);
    ASSERT_TRUE(step);
    EXPECT_EQ(step->added.size(), 9u);
    EXPECT_TRUE(step->askNext);
    EXPECT_EQ(listing.request(), link::buildListingRequest(9));

    // A new start forgets the count and the entries.
    EXPECT_EQ(listing.start(), link::buildListingRequest(0));
    EXPECT_TRUE(listing.entries().empty());
    EXPECT_STREQ(listing.status(), "");
}

TEST(DirectoryEntry, Names) {
    const auto plain = link::decodeDirEntry(entry("ABCDE   ", "DAT", 0));
    EXPECT_EQ(entryNameText(*plain), "ABCDE   .DAT");
    EXPECT_EQ(entryShortName(*plain), "ABCDE.DAT");
    const auto gbk = link::decodeDirEntry(entry("\xB2\xE2\xCA\xD4    ", "TXT", 0));
    EXPECT_EQ(entryNameText(*gbk), "测试    .TXT");
    EXPECT_EQ(entryShortName(*gbk), "测试.TXT");
    const auto noExt = link::decodeDirEntry(entry("README  ", "   ", 0));
    EXPECT_EQ(entryShortName(*noExt), "README");
}

TEST(DeleteChecks, Selection) {
    struct Case {
        int top, bottom;
        bool topEmpty, bottomEmpty;
        std::optional<std::string> refusal;
    };
    const Case cases[] = {
        {3, 5, false, false, std::nullopt},   {2, 30, false, false, std::nullopt},  // 29 rows
        {2, 31, false, false, kTooManyRows},                                        // 30 rows
        {0, 0, true, true, kNothingSelected}, {3, 7, false, true, kRowWithoutName},
        {6, 8, true, true, kRowWithoutName},
    };
    for (const auto& c : cases)
        EXPECT_EQ(deleteSelectionRefusal(c.top, c.bottom, c.topEmpty, c.bottomEmpty), c.refusal)
            << c.top << "-" << c.bottom;
    EXPECT_EQ(deleteQuestion({"A0010001.DAT", "A0010002.DAT"}),
              "是否删除以下静态文件？\r\nA0010001.DAT\r\nA0010002.DAT\r\n");
}

}  // namespace
