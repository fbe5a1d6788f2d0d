/*
 * Fixed-size records pass through a ring of equal slots in one block of bytes. normalise raises or
 * caps count and size, StorageSize turns them into a byte total, and SetQueue allocates that block
 * and hands it to Adopt, which also resets both positions. In copies into the slot at the write
 * position, while Out and Read copy from the read position. Count is the gap between the two
 * positions, taken modulo the slot count.
 */
#include "serial/tcommpkg_queue.h"

#include <climits>
#include <cstring>
#include <limits>
#include <new>

namespace HalvikComm32 {

namespace {

long clampToLong(unsigned long v)
{
    // Values above LONG_MAX become LONG_MAX instead of turning negative; normalise then caps them
    // at the int32 maximum.
    return v > static_cast<unsigned long>(LONG_MAX) ? LONG_MAX : static_cast<long>(v);
}

} // namespace

TCommPackageQueue::TCommPackageQueue(unsigned long count, unsigned long size)
{
    SetQueue(clampToLong(count), clampToLong(size));
}

TCommPackageQueue::~TCommPackageQueue()
{
    fRemoveQueue();
}

void TCommPackageQueue::normalise(long count, long size, std::int32_t& itemCount,
                                  std::int32_t& itemSize)
{
    constexpr long kMaxInt = std::numeric_limits<std::int32_t>::max();
    // Zero and negative inputs become the minimum, for example a count of 0 gives 2 slots and a
    // size of 10 gives 32 bytes.
    itemCount = count <= kMinItemCount
                    ? kMinItemCount
                    : static_cast<std::int32_t>(count > kMaxInt ? kMaxInt : count);
    itemSize = size <= kMinItemSize ? kMinItemSize
                                    : static_cast<std::int32_t>(size > kMaxInt ? kMaxInt : size);
}

std::size_t TCommPackageQueue::StorageSize(long count, long size)
{
    std::int32_t itemCount = 0;
    std::int32_t itemSize = 0;
    normalise(count, size, itemCount, itemSize);
    const auto slots = static_cast<std::size_t>(itemCount);
    const auto bytesPerSlot = static_cast<std::size_t>(itemSize);
    // This guards the multiplication against overflow; bytesPerSlot is at least 32, so the
    // division is never by zero.
    if (slots > std::numeric_limits<std::size_t>::max() / bytesPerSlot)
        return 0;
    return slots * bytesPerSlot;
}

void TCommPackageQueue::SetQueue(long count, long size)
{
    buffer_.reset();
    const std::size_t bytes = StorageSize(count, size);
    // A failed nothrow allocation leaves a null buffer, so the queue keeps the new count and size
    // but has no storage.
    Adopt(count, size,
          std::unique_ptr<std::byte[]>(bytes == 0 ? nullptr : new (std::nothrow) std::byte[bytes]));
}

void TCommPackageQueue::Adopt(long count, long size, std::unique_ptr<std::byte[]> storage)
{
    normalise(count, size, itemCount_, itemSize_);
    readPos_.store(0, std::memory_order_relaxed);
    writePos_.store(0, std::memory_order_relaxed);
    buffer_ = std::move(storage);
}

void TCommPackageQueue::fRemoveQueue()
{
    buffer_.reset();
    readPos_.store(0, std::memory_order_relaxed);
    writePos_.store(0, std::memory_order_relaxed);
}

std::byte* TCommPackageQueue::slot(std::uint32_t index) const
{
    return buffer_.get() + static_cast<std::size_t>(index) * static_cast<std::size_t>(itemSize_);
}

int TCommPackageQueue::In(const void* record)
{
    if (!buffer_ || record == nullptr)
        return 0;
    const std::uint32_t write = writePos_.load(std::memory_order_relaxed);
    // With 4 slots and write at 3, next is 0; the queue counts as full when next reaches read, so
    // at most 3 records are held.
    const std::uint32_t next = (write + 1) % static_cast<std::uint32_t>(itemCount_);
    if (next == readPos_.load(std::memory_order_acquire))
        return 0;
    std::memcpy(slot(write), record, static_cast<std::size_t>(itemSize_));
    // The release store comes after the copy, so the taker never sees a slot before its bytes are
    // written.
    writePos_.store(next, std::memory_order_release);
    return 1;
}

int TCommPackageQueue::Out(void* record)
{
    if (!buffer_ || record == nullptr)
        return 0;
    const std::uint32_t read = readPos_.load(std::memory_order_relaxed);
    if (read == writePos_.load(std::memory_order_acquire))
        return 0;
    std::memcpy(record, slot(read), static_cast<std::size_t>(itemSize_));
    readPos_.store((read + 1) % static_cast<std::uint32_t>(itemCount_), std::memory_order_release);
    return 1;
}

int TCommPackageQueue::Read(void* record, unsigned long index) const
{
    if (!buffer_ || record == nullptr || index >= Count())
        return 0;
    const std::uint32_t read = readPos_.load(std::memory_order_relaxed);
    const auto count = static_cast<std::uint32_t>(itemCount_);
    // With read at 3, index 2 and 4 slots, this reads slot 1.
    const auto at = static_cast<std::uint32_t>((read + index) % count);
    std::memcpy(record, slot(at), static_cast<std::size_t>(itemSize_));
    return 1;
}

void TCommPackageQueue::Clear()
{
    // Only the read position moves, which keeps Clear on the taking side.
    readPos_.store(writePos_.load(std::memory_order_acquire), std::memory_order_release);
}

unsigned long TCommPackageQueue::Count() const
{
    const std::uint32_t read = readPos_.load(std::memory_order_acquire);
    const std::uint32_t write = writePos_.load(std::memory_order_acquire);
    const auto count = static_cast<std::uint32_t>(itemCount_);
    // Adding count first keeps the unsigned subtraction from wrapping; for example read 3, write 1
    // and count 4 give 2.
    return (write + count - read) % count;
}

} // namespace HalvikComm32
