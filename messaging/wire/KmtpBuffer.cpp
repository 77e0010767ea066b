/*
 * Collects bytes in a buffer that grows on demand up to a fixed limit, and provides the
 * scrambling, length and check byte steps of a frame. The Put methods pass through Reserve, and
 * once a write fails the buffer refuses all later ones, so a caller can chain writes and ask
 * Failed() once at the end.
 */
#include "messaging/wire/KmtpBuffer.h"

#include <cstring>
#include <limits>
#include <new>

namespace Kestwin {

KmtpBuffer::KmtpBuffer(size_t initialCapacity, size_t limit) : limit_(limit) {
    size_t capacity = initialCapacity < limit ? initialCapacity : limit;
    data_.reset(new (std::nothrow) uint8_t[capacity == 0 ? 1 : capacity]);
    if (!data_) {
        failed_ = true;
        return;
    }
    capacity_ = capacity;
}

bool KmtpBuffer::Reserve(size_t extra) {
    if (failed_) return false;
    if (capacity_ - length_ >= extra) return true;
    // Compared by subtraction so that a huge `extra` cannot overflow; length_ never exceeds
    // limit_.
    if (extra > limit_ - length_) {
        failed_ = true;
        return false;
    }
    size_t need = length_ + extra;
    // The slack spares a new allocation for each small write. Near the limit the capacity becomes
    // the limit itself.
    size_t capacity = limit_ >= kGrowthSlack && need <= limit_ - kGrowthSlack ? need + kGrowthSlack : limit_;
    std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[capacity]);
    if (!grown) {
        failed_ = true;
        return false;
    }
    if (length_ > 0) std::memcpy(grown.get(), data_.get(), length_);
    data_ = std::move(grown);
    capacity_ = capacity;
    return true;
}

bool KmtpBuffer::PutByte(uint8_t value) { return PutBytes(&value, 1); }

bool KmtpBuffer::PutU16(uint16_t value) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    return PutBytes(bytes, 2);
}

bool KmtpBuffer::PutU32(uint32_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    return PutBytes(bytes, 4);
}

bool KmtpBuffer::PutU16LowFirst(uint16_t value) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    return PutBytes(bytes, 2);
}

bool KmtpBuffer::PutString(std::string_view text) {
    if (text.size() > std::numeric_limits<uint16_t>::max()) {
        // Cutting the text would silently change what is sent.
        failed_ = true;
        return false;
    }
    // Reserves prefix and text together, so a failure cannot leave a length without its text.
    if (!Reserve(2 + text.size())) return false;
    PutU16(static_cast<uint16_t>(text.size()));
    return PutBytes(text.data(), text.size());
}

bool KmtpBuffer::PutBytes(const void* data, size_t length) {
    if (!Reserve(length)) return false;
    // An empty payload may come with a null pointer, which must not reach memcpy even for zero
    // bytes.
    if (length > 0) {
        std::memcpy(data_.get() + length_, data, length);
        length_ += length;
    }
    return true;
}

// Replaces bytes already written and never extends the buffer; a refusal leaves its state as it
// was.
bool KmtpBuffer::Overwrite(size_t offset, const void* data, size_t length) {
    if (failed_ || offset > length_ || length > length_ - offset) return false;
    if (length > 0) std::memcpy(data_.get() + offset, data, length);
    return true;
}

void KmtpScrambleBody(uint8_t* data, size_t length, size_t start) {
    // `start` is the body position of data[0], so a body handled in pieces keeps its place in the
    // table.
    for (size_t i = 0; i < length; ++i) data[i] ^= kKmtpScrambleTable[(start + i) % kKmtpScrambleTable.size()];
}

void KmtpScrambleBody(KmtpBuffer& body) { KmtpScrambleBody(body.MutableData(), body.Length()); }

size_t KmtpEncodeLength(uint32_t value, uint8_t out[kKmtpMaxLengthBytes]) {
    return value > kKmtpMaxBodyLength ? 0 : KmtpEncodeAnyLength(value, out);
}

// Puts out seven bits at a time, lowest first: 300 becomes AC 02. The do loop makes 0 still take
// one byte.
size_t KmtpEncodeAnyLength(uint32_t value, uint8_t out[kKmtpMaxLengthBytes]) {
    size_t count = 0;
    do {
        uint8_t byte = value & 0x7F;
        value >>= 7;
        if (value > 0) byte |= 0x80;
        out[count++] = byte;
    } while (value > 0 && count < kKmtpMaxLengthBytes);
    return count;
}

uint8_t KmtpCheckByte(uint8_t header, const uint8_t* lengthBytes, size_t count) {
    uint8_t check = header;
    for (size_t i = 0; i < count; ++i) check ^= lengthBytes[i];
    return check;
}

}  // namespace Kestwin
