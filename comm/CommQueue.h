// Lock-free single-producer/single-consumer rings of the serial library.
//
// TCommQueue is a byte ring (the driver's received and outgoing bytes); TCommPackageQueue is a
// ring of fixed-size slots, one packet per slot (the framer's packet queues). Both keep one
// place free to tell a full ring from an empty one, so a ring of N holds at most N - 1 bytes or
// packets. Exactly one producer thread moves the write index and exactly one consumer thread
// moves the read index; each index is stored with release after the data it covers has been
// copied and loaded with acquire by the other side. Full rings drop data (In returns 0 or a
// short count); nothing here locks or allocates per operation.
#pragma once

#include <atomic>
#include <cstdint>

namespace KestrinComm32 {

class TCommQueue {
public:
    // Allocates size bytes; when that fails the queue is left without storage (no exception).
    explicit TCommQueue(std::int32_t size);
    virtual ~TCommQueue();

    TCommQueue(const TCommQueue&) = delete;
    TCommQueue& operator=(const TCommQueue&) = delete;

    // Empties the queue and resizes the storage; size <= 0 releases it. Raises EComm32Error
    // code 1 when the storage cannot be allocated (the old storage and size are kept).
    void fSetBufSize(std::int32_t size);
    std::int32_t fGetBufSize() const { return FSize; }
    bool HasStorage() const { return FBuffer != nullptr; }

    // One byte: 1 when stored (taken), 0 without storage, with a null pointer, or when the ring
    // is full (empty).
    int In(const std::uint8_t* byte);
    int Out(std::uint8_t* byte);
    // A block: copies min(length, free bytes) in (min(length, bytes in use) out) and returns the
    // count; 0 without storage, with a null buffer or length <= 0.
    std::int32_t In(const void* buffer, std::int32_t length);
    std::int32_t Out(void* buffer, std::int32_t length);

    // Bytes in use and free bytes as seen from the calling side.
    std::int32_t Count() const;
    std::int32_t Space() const;
    bool Empty() const { return Count() == 0; }

    // Empties the ring by setting both indices to 0; only while no other thread uses it
    // (resizing).
    void Clear();
    // Empties the ring from the consumer's side (read index := write index): what the purges
    // use, since the other thread may still be moving bytes. A producer in the middle of a
    // block keeps its bytes, in order; resetting both indices under it would bring stale
    // bytes back.
    void Discard();

private:
    std::int32_t FSize = 0;
    std::atomic<std::int32_t> FReadIndex{0};
    std::atomic<std::int32_t> FWriteIndex{0};
    std::uint8_t* FBuffer = nullptr;
};

class TCommPackageQueue {
public:
    // slotCount is raised to at least 2 and slotSize to at least 32.
    TCommPackageQueue(std::int32_t slotCount, std::int32_t slotSize);
    virtual ~TCommPackageQueue();

    TCommPackageQueue(const TCommPackageQueue&) = delete;
    TCommPackageQueue& operator=(const TCommPackageQueue&) = delete;

    // Replaces the storage by count x size bytes (count >= 2, size >= 32); empties the queue.
    // Raises std::bad_alloc when the storage cannot be allocated, and then leaves the queue as
    // it was (storage, sizes and contents).
    void SetQueue(std::int32_t slotCount, std::int32_t slotSize);
    void fRemoveQueue();

    // Copy exactly SlotSize() bytes into (out of) the next slot; 1 on success, 0 without
    // storage or when the ring is full (empty). Buffers hold at least SlotSize() bytes.
    int In(const void* slot);
    int Out(void* slot);
    // Peek: copies the slot `index` places behind the oldest one without removing anything;
    // 0 without storage or when index >= Count().
    int Read(void* slot, std::uint32_t index) const;

    std::uint32_t SlotCount() const { return FCount; }
    std::uint32_t SlotSize() const { return FSlotSize; }
    bool HasStorage() const { return FBuffer != nullptr; }
    // Packets in use and free slots as seen from the calling side.
    std::uint32_t Count() const;
    std::uint32_t Space() const;
    bool Empty() const { return Count() == 0; }

    // Empties the queue by setting both indices to 0 (owner only).
    void Clear();

private:
    std::uint8_t* FBuffer = nullptr;
    std::atomic<std::uint32_t> FReadIndex{0};
    std::atomic<std::uint32_t> FWriteIndex{0};
    std::uint32_t FCount = 2;
    std::uint32_t FSlotSize = 32;
};

}  // namespace KestrinComm32
