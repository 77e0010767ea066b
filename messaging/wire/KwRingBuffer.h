// KwRingBuffer: the receive buffer of a TCP socket. Received chunks are appended and
// the frame reader takes them out in order. It holds one full receive chunk plus the
// few header bytes an incomplete frame may leave behind, so no received byte is ever
// dropped. Owned by its connection (an engine socket, a stand-in server link); used
// on that connection's one thread.
#pragma once

#include <array>
#include <cstddef>

namespace Kestwin {

class KwRingBuffer {
public:
    // Bytes one receive call may bring.
    static constexpr size_t kChunkSize = 20480;
    // A chunk plus the longest frame header (type, check byte, four length bytes) with
    // room to spare.
    static constexpr size_t kCapacity = kChunkSize + 64;

    // Appends data; refuses (and keeps nothing) when it does not fit.
    bool Write(const unsigned char* data, size_t length);
    // Takes up to length bytes; returns how many were taken.
    size_t Read(unsigned char* out, size_t length);
    // Copies length bytes starting offset bytes after the read position without taking
    // them; false (nothing copied) when they are not all there.
    bool Peek(unsigned char* out, size_t length, size_t offset = 0) const;
    // Drops up to length bytes from the front.
    void Skip(size_t length);
    void Clear() { readPos_ = writePos_ = size_ = 0; }

    size_t Size() const { return size_; }
    size_t Free() const { return kCapacity - size_; }
    bool Empty() const { return size_ == 0; }

private:
    std::array<unsigned char, kCapacity> storage_{};
    size_t readPos_ = 0;
    size_t writePos_ = 0;
    size_t size_ = 0;
};

}  // namespace Kestwin
