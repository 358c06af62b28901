/*
 * Tests the byte ring buffer and the fixed-slot packet queue. They check how much each queue
 * holds, that data comes back in order across the wrap point, and that bad arguments or missing
 * storage return 0 without touching the contents. One test runs a producer thread and a consumer
 * thread on the same byte queue. Each test builds its own queue, so no state is shared between
 * tests, and the one helper only fills a vector with counting byte values.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <numeric>
#include <thread>
#include <vector>

#include "comm/CommQueue.h"

using KestrinComm32::TCommPackageQueue;
using KestrinComm32::TCommQueue;

namespace {
// Returns n bytes counting up from first and wrapping modulo 256 because the element type is
// uint8_t, so iota(3, 254) gives 254, 255, 0.
std::vector<std::uint8_t> iota(std::size_t n, std::uint8_t first = 0) {
    std::vector<std::uint8_t> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}
}  // namespace

TEST(CommQueue, HoldsOneByteLessThanItsSize) {
    TCommQueue q(8192);
    const auto data = iota(9000);
    // In stores as much as fits and returns that count instead of failing: 8191 of the 9000
    // offered bytes go in, and Space then reports 0.
    EXPECT_EQ(q.In(data.data(), 9000), 8191);
    EXPECT_EQ(q.Count(), 8191);
    EXPECT_EQ(q.Space(), 0);
    const std::uint8_t one = 1;
    // Once the queue is full, both the one-byte form and the pointer-with-length form of In store
    // nothing and return 0.
    EXPECT_EQ(q.In(&one), 0);
    EXPECT_EQ(q.In(data.data(), 1), 0);

    std::vector<std::uint8_t> out(9000);
    EXPECT_EQ(q.Out(out.data(), 9000), 8191);
    // Only the first 8191 bytes are compared, because the rest of out was never written by Out.
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 8191, data.begin()));
    EXPECT_EQ(q.Out(out.data(), 1), 0);
}

TEST(CommQueue, BlockCrossingTheEndReadsBackInOrder) {
    TCommQueue q(16);
    std::vector<std::uint8_t> out(16);
    // Move both indices to 12, so that the next 10 bytes wrap after 4.
    const auto fill = iota(12, 100);
    ASSERT_EQ(q.In(fill.data(), 12), 12);
    ASSERT_EQ(q.Out(out.data(), 12), 12);

    const auto data = iota(10, 1);
    // The write position is 12 in a 16-byte buffer, so 4 of these bytes go before the end and 6 go
    // at the start.
    EXPECT_EQ(q.In(data.data(), 10), 10);
    EXPECT_EQ(q.Count(), 10);
    // Read across the wrap in uneven pieces.
    std::uint8_t first = 0;
    EXPECT_EQ(q.Out(&first), 1);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(q.Out(out.data(), 5), 5);
    // Out returns what it delivers, not what was asked for: only 4 bytes remain after 1 + 5 were
    // taken, so 16 requested gives 4.
    EXPECT_EQ(q.Out(out.data() + 5, 16), 4);
    // The comparison starts at data.begin() + 1 because the single-byte Out already took the value
    // 1.
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 9),
              std::vector<std::uint8_t>(data.begin() + 1, data.end()));
}

TEST(CommQueue, RefusesNullBuffersAndEmptyLengths) {
    TCommQueue q(32);
    const auto data = iota(8);
    ASSERT_EQ(q.In(data.data(), 8), 8);
    std::uint8_t out[8];
    EXPECT_EQ(q.Out(out, 0), 0);
    // A negative length is refused like a zero length.
    EXPECT_EQ(q.Out(out, -1), 0);
    EXPECT_EQ(q.Out(nullptr, 8), 0);
    // A null pointer in the one-argument form of Out is refused too.
    EXPECT_EQ(q.Out(static_cast<std::uint8_t*>(nullptr)), 0);
    EXPECT_EQ(q.In(nullptr, 8), 0);
    EXPECT_EQ(q.In(data.data(), 0), 0);
    // None of the refused calls above removed or added a byte.
    EXPECT_EQ(q.Count(), 8);  // unchanged
}

TEST(CommQueue, WithoutStorageRefusesEverything) {
    // A size of 0 leaves the queue without storage, and every operation then returns 0 instead of
    // touching memory.
    TCommQueue q(0);
    EXPECT_FALSE(q.HasStorage());
    std::uint8_t b = 7;
    EXPECT_EQ(q.In(&b), 0);
    EXPECT_EQ(q.In(&b, 1), 0);
    EXPECT_EQ(q.Out(&b), 0);
    EXPECT_EQ(q.Count(), 0);

    // Setting a positive size later gives the queue storage again.
    q.fSetBufSize(4);  // storage again
    EXPECT_EQ(q.In(&b, 1), 1);
    // A negative size is handled like 0: storage is dropped and the reported size becomes 0.
    q.fSetBufSize(-5);
    EXPECT_FALSE(q.HasStorage());
    EXPECT_EQ(q.fGetBufSize(), 0);
}

TEST(CommQueue, ResizeEmptiesTheQueue) {
    TCommQueue q(8);
    const auto data = iota(5);
    ASSERT_EQ(q.In(data.data(), 5), 5);
    // Resizing discards the 5 queued bytes, so anything still unread must be drained before
    // fSetBufSize is called.
    q.fSetBufSize(64);
    EXPECT_EQ(q.fGetBufSize(), 64);
    EXPECT_EQ(q.Count(), 0);
    // The resized 64-byte buffer takes 63 of 70 bytes, keeping the same one-less rule. The
    // temporary vector from iota lives until the end of this statement.
    EXPECT_EQ(q.In(iota(70).data(), 70), 63);
    q.Clear();
    EXPECT_TRUE(q.Empty());
}

// One producer and one consumer thread; every byte arrives once and in order. Under TSan this
// also checks the index ordering.
TEST(CommQueue, ProducerAndConsumerThreadsKeepOrder) {
    // 257 is not a multiple of the 100-byte writes or the 64-byte reads, so the wrap point falls
    // at a different offset within them on each pass.
    TCommQueue q(257);
    constexpr std::size_t total = 1 << 20;
    std::thread producer([&] {
        std::uint8_t chunk[100];
        std::size_t sent = 0;
        while (sent < total) {
            const std::size_t n = std::min<std::size_t>(sizeof chunk, total - sent);
            for (std::size_t i = 0; i < n; ++i)
                chunk[i] = static_cast<std::uint8_t>((sent + i) * 7);
            std::size_t done = 0;
            while (done < n) done += q.In(chunk + done, static_cast<int>(n - done));
            sent += n;
        }
    });
    std::size_t received = 0;
    bool inOrder = true;
    std::uint8_t buffer[64];
    while (received < total) {
        // The consumer busy-polls: when the queue is empty, Out returns 0 and nothing is added to
        // received.
        const int n = q.Out(buffer, sizeof buffer);
        for (int i = 0; i < n; ++i)
            inOrder &= buffer[i] == static_cast<std::uint8_t>((received + i) * 7);
        received += n;
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_TRUE(q.Empty());
}

TEST(CommPackageQueue, SmallSizesAreRaised) {
    // Requested sizes below the minimums are raised: 1 slot becomes 2 and 10 bytes becomes 32.
    TCommPackageQueue q(1, 10);
    EXPECT_EQ(q.SlotCount(), 2u);
    EXPECT_EQ(q.SlotSize(), 32u);
    // Buffers handed to the packet queue are sized to SlotSize, here 32 bytes.
    std::uint8_t slot[32] = {1};
    EXPECT_EQ(q.In(slot), 1);
    EXPECT_EQ(q.In(slot), 0);  // two slots hold one packet
    EXPECT_EQ(q.Out(slot), 1);
    EXPECT_EQ(q.In(slot), 1);
}

// As with the byte queue, one slot is always left free, so 16 slots hold 15 packets.
TEST(CommPackageQueue, SixteenSlotsHoldFifteenPacketsInOrder) {
    TCommPackageQueue q(16, 40);
    std::uint8_t slot[40];
    for (int i = 0; i < 15; ++i) {
        std::memset(slot, i, sizeof slot);
        ASSERT_EQ(q.In(slot), 1) << i;
    }
    EXPECT_EQ(q.In(slot), 0);
    EXPECT_EQ(q.Count(), 15u);
    // Each round frees the oldest packet and appends the value 100 + round. This moves both
    // positions past the end of the slot array.
    for (int round = 0; round < 3; ++round) {  // wrap around a few times
        ASSERT_EQ(q.Out(slot), 1);
        std::memset(slot, 100 + round, sizeof slot);
        ASSERT_EQ(q.In(slot), 1);
    }
    std::vector<int> order;
    while (q.Out(slot)) {
        EXPECT_EQ(slot[0], slot[39]);  // whole slots travel
        order.push_back(slot[0]);
    }
    std::vector<int> expected;
    // Packets 0, 1 and 2 were taken out by the rounds, which leaves 3 to 14 followed by the
    // appended 100, 101 and 102.
    for (int i = 3; i < 15; ++i) expected.push_back(i);
    for (int i = 100; i < 103; ++i) expected.push_back(i);
    EXPECT_EQ(order, expected);
}

TEST(CommPackageQueue, ReadPeeksWithoutRemoving) {
    TCommPackageQueue q(4, 32);
    std::uint8_t slot[32];
    for (std::uint8_t i = 1; i <= 2; ++i) {
        std::memset(slot, i, sizeof slot);
        ASSERT_EQ(q.In(slot), 1);
    }
    // Read(slot, k) copies the k-th packet counting from the oldest and leaves it queued. An index
    // equal to or beyond Count returns 0.
    EXPECT_EQ(q.Read(slot, 0), 1);
    EXPECT_EQ(slot[0], 1);
    EXPECT_EQ(q.Read(slot, 1), 1);
    EXPECT_EQ(slot[0], 2);
    EXPECT_EQ(q.Read(slot, 2), 0);
    EXPECT_EQ(q.Count(), 2u);
    EXPECT_EQ(q.Out(slot), 1);
    EXPECT_EQ(slot[0], 1);
}

TEST(CommPackageQueue, RemovedQueueRefusesEverything) {
    TCommPackageQueue q(4, 32);
    std::uint8_t slot[32] = {};
    ASSERT_EQ(q.In(slot), 1);
    // fRemoveQueue drops the storage along with the queued packet, after which In, Out and Read
    // all return 0.
    q.fRemoveQueue();
    EXPECT_FALSE(q.HasStorage());
    EXPECT_EQ(q.In(slot), 0);
    EXPECT_EQ(q.Out(slot), 0);
    EXPECT_EQ(q.Read(slot, 0), 0);
    // SetQueue gives the queue new storage that starts empty. 3 slots leave 2 free because one
    // slot is always kept free.
    q.SetQueue(3, 64);
    EXPECT_EQ(q.Count(), 0u);
    EXPECT_EQ(q.Space(), 2u);
}
