// KmtpBuffer: the growable byte buffer that frames and frame bodies are written into,
// plus the codec steps every frame shares (scrambling, the length field, the check
// byte). A buffer belongs to the frame or the code that builds it; one thread at a time.
//
// A buffer never grows past its limit. A write that would need more room (or a string
// longer than a u16 can announce) writes nothing and marks the buffer failed; every
// later write is ignored, so a frame built in a failed buffer is known to be
// incomplete and is never sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "messaging/wire/KmtpProtocol.h"

namespace Kestwin {

class KmtpBuffer {
public:
    static constexpr size_t kInitialCapacity = 2048;
    // Growth leaves this much room beyond the write that needed it.
    static constexpr size_t kGrowthSlack = 1024;

    explicit KmtpBuffer(size_t initialCapacity = kInitialCapacity, size_t limit = kKmtpMaxFrameLength);
    KmtpBuffer(const KmtpBuffer&) = delete;
    KmtpBuffer& operator=(const KmtpBuffer&) = delete;
    KmtpBuffer(KmtpBuffer&&) noexcept = default;
    KmtpBuffer& operator=(KmtpBuffer&&) noexcept = default;

    bool PutByte(uint8_t value);
    // Big-endian.
    bool PutU16(uint16_t value);
    bool PutU32(uint32_t value);
    // Low byte first (only CONNECT's keep-alive).
    bool PutU16LowFirst(uint16_t value);
    // u16 length, then the bytes; an empty text is written as length 0.
    bool PutString(std::string_view text);
    bool PutBytes(const void* data, size_t length);
    // Overwrites bytes already written; refused when [offset, offset + length) is not
    // inside what has been written.
    bool Overwrite(size_t offset, const void* data, size_t length);

    const uint8_t* Data() const { return data_.get(); }
    uint8_t* MutableData() { return data_.get(); }
    size_t Length() const { return length_; }
    size_t Capacity() const { return capacity_; }
    bool Failed() const { return failed_; }
    // Marks the buffer failed (a frame found to be unsendable while being built).
    void MarkFailed() { failed_ = true; }

private:
    bool Reserve(size_t extra);

    std::unique_ptr<uint8_t[]> data_;
    size_t length_ = 0;
    size_t capacity_ = 0;
    size_t limit_;
    bool failed_ = false;
};

// XORs every byte i with kKmtpScrambleTable[i % 8]; the same call scrambles and
// unscrambles. `start` is the body position of data[0] (for a body that is
// unscrambled piecewise).
void KmtpScrambleBody(uint8_t* data, size_t length, size_t start = 0);
void KmtpScrambleBody(KmtpBuffer& body);

// The remaining-length field: 7 bits per byte, lowest group first, bit 7 on every byte
// but the last. Writes into out and returns the count of bytes; 0 when the value is
// above kKmtpMaxBodyLength (such a frame is never written).
size_t KmtpEncodeLength(uint32_t value, uint8_t out[kKmtpMaxLengthBytes]);
// The same without the bound, for any value the four bytes hold (below 2^28): what a
// reader compares a received header with, and what a test peer writes over the maximum.
size_t KmtpEncodeAnyLength(uint32_t value, uint8_t out[kKmtpMaxLengthBytes]);

// The check byte: the header XOR every byte of the length field.
uint8_t KmtpCheckByte(uint8_t header, const uint8_t* lengthBytes, size_t count);

}  // namespace Kestwin
