/*
 * Bytes enter at writePos_ and leave at readPos_, each copy split in two where the storage ends.
 * size_ tells a full ring from an empty one, since the two positions are equal in both cases.
 */
#include "messaging/wire/KwRingBuffer.h"

#include <algorithm>
#include <cstring>

namespace Kestwin {

bool KwRingBuffer::Write(const unsigned char* data, size_t length) {
    if (length > Free()) return false;
    // With writePos_ at 20500 and 100 bytes to store, first is 44 and the other 56 go to the
    // front.
    size_t first = std::min(length, kCapacity - writePos_);
    std::memcpy(storage_.data() + writePos_, data, first);
    std::memcpy(storage_.data(), data + first, length - first);
    writePos_ = (writePos_ + length) % kCapacity;
    size_ += length;
    return true;
}

bool KwRingBuffer::Peek(unsigned char* out, size_t length, size_t offset) const {
    if (offset + length > size_) return false;
    size_t start = (readPos_ + offset) % kCapacity;
    size_t first = std::min(length, kCapacity - start);
    std::memcpy(out, storage_.data() + start, first);
    std::memcpy(out + first, storage_.data(), length - first);
    return true;
}

size_t KwRingBuffer::Read(unsigned char* out, size_t length) {
    // Cut to what is held first, so the Peek below cannot refuse.
    length = std::min(length, size_);
    Peek(out, length);
    Skip(length);
    return length;
}

void KwRingBuffer::Skip(size_t length) {
    length = std::min(length, size_);
    readPos_ = (readPos_ + length) % kCapacity;
    size_ -= length;
    // An empty ring starts over at the front, which keeps most reads contiguous.
    if (size_ == 0) readPos_ = writePos_ = 0;
}

}  // namespace Kestwin
