// KmtpReader: reads the fields of one unscrambled frame body. Every read is bounded
// by the body: a read that would run past the end returns false (or null) and
// consumes nothing, and the caller then drops the frame. The reader does not own the
// body; one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace Kestwin {

class KmtpReader {
public:
    KmtpReader(const uint8_t* body, size_t length) : body_(body), length_(length) {}

    bool Skip(size_t n);
    // Position of the next n bytes (consumed), or null when fewer are left.
    const uint8_t* Take(size_t n);
    bool GetU16(uint16_t& value);
    bool GetU32(uint32_t& value);
    // A u16 length and that many bytes. A length of 0 reads as absent (the two length
    // bytes are consumed); so does a read when no byte is left (nothing consumed).
    // Returns false when the string runs past the end (nothing consumed).
    bool GetString(std::optional<std::string>& value);

    size_t Position() const { return position_; }
    size_t Remaining() const { return length_ - position_; }
    // The bytes not read yet (the payload at the end of a body).
    const uint8_t* Rest() const { return body_ + position_; }

private:
    const uint8_t* body_;
    size_t length_;
    size_t position_ = 0;
};

}  // namespace Kestwin
