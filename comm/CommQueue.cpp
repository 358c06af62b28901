/*
 * Implements the two rings declared in CommQueue.h: storage setup and release, used/free counts,
 * and copying in and out. Every count goes through ringUsed and ringFree, which keep one place
 * free. A block copy is split in two when it crosses the end of the storage. Each side reads its
 * own index relaxed and the other side's with acquire, copies the data, then publishes its new
 * index with release. TCommQueue moves bytes; TCommPackageQueue moves whole slots of FSlotSize
 * bytes.
 */
#include "comm/CommQueue.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "comm/Comm32.h"

namespace KestrinComm32 {

namespace {
// Ring arithmetic in 64 bits so that sizes near the 32-bit limit cannot overflow.
template <class T>
T ringUsed(T write, T read, T size) {
    // Example: write 2, read 6, size 8 gives (2 + 8 - 6) % 8 = 4 places in use.
    return static_cast<T>((std::int64_t{write} + size - read) % size);
}
template <class T>
T ringFree(T write, T read, T size) {
    // Same indices: (6 + 8 - 2 - 1) % 8 = 3 free, so used plus free is always size - 1.
    return static_cast<T>((std::int64_t{read} + size - write - 1) % size);
}
}  // namespace

// --- TCommQueue -------------------------------------------------------------------------------

TCommQueue::TCommQueue(std::int32_t size) {
    try {
        // A failed allocation throws, and the queue then has no storage; calling fSetBufSize(0)
        // also makes FSize 0.
        fSetBufSize(size);
    } catch (const EComm32Error&) {
        fSetBufSize(0);
    }
}

TCommQueue::~TCommQueue() {
    fSetBufSize(0);
}

void TCommQueue::fSetBufSize(std::int32_t size) {
    // Runs before the allocation, so the queue is emptied even when the resize then fails.
    Clear();
    if (size <= 0) {
        std::free(FBuffer);
        FBuffer = nullptr;
        FSize = 0;
        return;
    }
    // The queue is empty, so the old contents need not survive; realloc keeps the block when
    // it can.
    void* block = std::realloc(FBuffer, static_cast<std::size_t>(size));
    // When realloc fails it leaves the old block in place, so FBuffer and FSize keep their old
    // values.
    if (!block) throw EComm32Error(1);
    FBuffer = static_cast<std::uint8_t*>(block);
    FSize = size;
}

void TCommQueue::Clear() {
    FReadIndex.store(0, std::memory_order_release);
    FWriteIndex.store(0, std::memory_order_release);
}

void TCommQueue::Discard() {
    // Only the read index moves, so a producer that is still writing its own index is not
    // disturbed.
    FReadIndex.store(FWriteIndex.load(std::memory_order_acquire), std::memory_order_release);
}

std::int32_t TCommQueue::Count() const {
    if (!FBuffer) return 0;
    const std::int32_t w = FWriteIndex.load(std::memory_order_acquire);
    const std::int32_t r = FReadIndex.load(std::memory_order_acquire);
    return ringUsed(w, r, FSize);
}

std::int32_t TCommQueue::Space() const {
    if (!FBuffer) return 0;
    const std::int32_t w = FWriteIndex.load(std::memory_order_acquire);
    const std::int32_t r = FReadIndex.load(std::memory_order_acquire);
    return ringFree(w, r, FSize);
}

int TCommQueue::In(const std::uint8_t* byte) {
    return byte ? In(byte, 1) : 0;
}

int TCommQueue::Out(std::uint8_t* byte) {
    return byte ? Out(byte, 1) : 0;
}

std::int32_t TCommQueue::In(const void* buffer, std::int32_t length) {
    if (!FBuffer || !buffer || length <= 0) return 0;
    // Only the producer stores the write index, so reading its own index relaxed is enough.
    const std::int32_t w = FWriteIndex.load(std::memory_order_relaxed);
    const std::int32_t r = FReadIndex.load(std::memory_order_acquire);
    const std::int32_t n = std::min(length, ringFree(w, r, FSize));
    if (n <= 0) return 0;
    // Example: size 8, w = 6, n = 4 gives wrap 2, so bytes go to 6..7 and then 0..1, and the new
    // write index is 2.
    const std::int32_t wrap =
        static_cast<std::int32_t>(std::max<std::int64_t>(0, std::int64_t{n} + w - FSize));
    const auto* src = static_cast<const std::uint8_t*>(buffer);
    std::memcpy(FBuffer + w, src, static_cast<std::size_t>(n - wrap));
    if (wrap > 0) std::memcpy(FBuffer, src + (n - wrap), static_cast<std::size_t>(wrap));
    // Published with release only after both copies, so the consumer never sees bytes that have
    // not been written yet.
    FWriteIndex.store(static_cast<std::int32_t>((std::int64_t{w} + n) % FSize),
                      std::memory_order_release);
    return n;
}

std::int32_t TCommQueue::Out(void* buffer, std::int32_t length) {
    if (!FBuffer || !buffer || length <= 0) return 0;
    const std::int32_t r = FReadIndex.load(std::memory_order_relaxed);
    const std::int32_t w = FWriteIndex.load(std::memory_order_acquire);
    // Copies no more than is in use; a short buffer leaves the rest of the bytes queued.
    const std::int32_t n = std::min(length, ringUsed(w, r, FSize));
    if (n <= 0) return 0;
    const std::int32_t wrap =
        static_cast<std::int32_t>(std::max<std::int64_t>(0, std::int64_t{n} + r - FSize));
    auto* dst = static_cast<std::uint8_t*>(buffer);
    std::memcpy(dst, FBuffer + r, static_cast<std::size_t>(n - wrap));
    if (wrap > 0) std::memcpy(dst + (n - wrap), FBuffer, static_cast<std::size_t>(wrap));
    FReadIndex.store(static_cast<std::int32_t>((std::int64_t{r} + n) % FSize),
                     std::memory_order_release);
    return n;
}

// --- TCommPackageQueue ------------------------------------------------------------------------

TCommPackageQueue::TCommPackageQueue(std::int32_t slotCount, std::int32_t slotSize) {
    SetQueue(slotCount, slotSize);
}

TCommPackageQueue::~TCommPackageQueue() {
    fRemoveQueue();
}

void TCommPackageQueue::fRemoveQueue() {
    delete[] FBuffer;
    FBuffer = nullptr;
    Clear();
}

void TCommPackageQueue::SetQueue(std::int32_t slotCount, std::int32_t slotSize) {
    // Values of at least 2 slots and 32 bytes per slot keep the modulo away from zero.
    const auto count = static_cast<std::uint32_t>(std::max(slotCount, 2));
    const auto size = static_cast<std::uint32_t>(std::max(slotSize, 32));
    // The new block first: when it cannot be had, the queue stays exactly as it was.
    auto* block = new std::uint8_t[std::size_t{count} * size];
    fRemoveQueue();
    FBuffer = block;
    FCount = count;
    FSlotSize = size;
}

void TCommPackageQueue::Clear() {
    FReadIndex.store(0, std::memory_order_release);
    FWriteIndex.store(0, std::memory_order_release);
}

std::uint32_t TCommPackageQueue::Count() const {
    if (!FBuffer) return 0;
    const std::uint32_t w = FWriteIndex.load(std::memory_order_acquire);
    const std::uint32_t r = FReadIndex.load(std::memory_order_acquire);
    return ringUsed(w, r, FCount);
}

std::uint32_t TCommPackageQueue::Space() const {
    if (!FBuffer) return 0;
    const std::uint32_t w = FWriteIndex.load(std::memory_order_acquire);
    const std::uint32_t r = FReadIndex.load(std::memory_order_acquire);
    return ringFree(w, r, FCount);
}

int TCommPackageQueue::In(const void* slot) {
    if (!FBuffer || !slot) return 0;
    const std::uint32_t w = FWriteIndex.load(std::memory_order_relaxed);
    const std::uint32_t r = FReadIndex.load(std::memory_order_acquire);
    // With FCount 2 the ring holds only one packet.
    if (ringFree(w, r, FCount) == 0) return 0;
    // Copies a whole slot, so the caller's buffer must hold at least FSlotSize bytes.
    std::memcpy(FBuffer + std::size_t{w} * FSlotSize, slot, FSlotSize);
    FWriteIndex.store(static_cast<std::uint32_t>((std::uint64_t{w} + 1) % FCount),
                      std::memory_order_release);
    return 1;
}

int TCommPackageQueue::Out(void* slot) {
    if (!FBuffer || !slot) return 0;
    const std::uint32_t r = FReadIndex.load(std::memory_order_relaxed);
    const std::uint32_t w = FWriteIndex.load(std::memory_order_acquire);
    if (r == w) return 0;
    std::memcpy(slot, FBuffer + std::size_t{r} * FSlotSize, FSlotSize);
    FReadIndex.store(static_cast<std::uint32_t>((std::uint64_t{r} + 1) % FCount),
                     std::memory_order_release);
    return 1;
}

int TCommPackageQueue::Read(void* slot, std::uint32_t index) const {
    if (!FBuffer || !slot) return 0;
    const std::uint32_t r = FReadIndex.load(std::memory_order_relaxed);
    const std::uint32_t w = FWriteIndex.load(std::memory_order_acquire);
    // An index at or past the number of queued packets refers to no packet.
    if (index >= ringUsed(w, r, FCount)) return 0;
    std::memcpy(slot,
                FBuffer + static_cast<std::size_t>((std::uint64_t{r} + index) % FCount) * FSlotSize,
                FSlotSize);
    return 1;
}

}  // namespace KestrinComm32
