// CDataBuffer: an owned, NUL-terminated byte buffer, the text type of every engine
// record. A buffer never shares its data: copies duplicate the bytes. An empty buffer
// holds no allocation (GetData() is null). Not thread-safe; a buffer belongs to the
// record that holds it.
//
// A buffer may instead refer to bytes kept beside the array of records it sits in
// (Refer), so that a page of records is one allocation; copying or moving it out of
// the array copies the bytes, so a buffer's text lives as long as the buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CDataBuffer {
public:
    CDataBuffer() = default;
    CDataBuffer(const CDataBuffer& other);
    CDataBuffer(CDataBuffer&& other) noexcept;
    CDataBuffer& operator=(const CDataBuffer& other);
    CDataBuffer& operator=(CDataBuffer&& other) noexcept;
    ~CDataBuffer();

    // Replaces the contents with a copy of `length` bytes and a terminating NUL.
    // The bytes may point into this buffer's own data. Null bytes assign the empty text.
    void Assign(const char* bytes, uint32_t length);
    // Assigns a NUL-terminated text; a null text leaves the buffer unchanged.
    void Assign(const char* text);
    void Assign(std::string_view text) { Assign(text.data(), static_cast<uint32_t>(text.size())); }

    // The data pointer, null for a buffer never assigned (or released).
    const char* GetData() const { return data_; }
    uint32_t GetLength() const { return length_; }
    bool IsEmpty() const { return length_ == 0; }
    // The bytes as text ("" for an empty buffer).
    std::string_view View() const { return data_ ? std::string_view(data_, length_) : std::string_view(); }
    std::string ToString() const { return std::string(View()); }

    // Releases the data and leaves the buffer empty.
    void Release();

    // Refers to `length` bytes followed by a NUL, owned by whoever made the buffer's
    // array and released with it (never by the buffer). Copies and moves of the buffer
    // copy the bytes.
    void Refer(const char* bytes, uint32_t length);

private:
    char* data_ = nullptr;
    uint32_t length_ = 0;
    bool referred_ = false;
};
