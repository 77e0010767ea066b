/*
 * Decodes big-endian integers and length-prefixed strings through one shared position, which moves
 * only when a read succeeds, so a failed read can be followed by a smaller one.
 */
#include "messaging/wire/KmtpReader.h"

namespace Kestwin {

// Take(0) gives a null pointer when the body itself is null, so zero is accepted separately.
bool KmtpReader::Skip(size_t n) { return Take(n) != nullptr || n == 0; }

const uint8_t* KmtpReader::Take(size_t n) {
    if (n > Remaining()) return nullptr;
    const uint8_t* at = body_ + position_;
    position_ += n;
    return at;
}

bool KmtpReader::GetU16(uint16_t& value) {
    const uint8_t* at = Take(2);
    if (!at) return false;
    value = static_cast<uint16_t>((at[0] << 8) | at[1]);
    return true;
}

bool KmtpReader::GetU32(uint32_t& value) {
    const uint8_t* at = Take(4);
    if (!at) return false;
    value = (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) | at[3];
    return true;
}

bool KmtpReader::GetString(std::optional<std::string>& value) {
    value.reset();
    if (Remaining() == 0) return true;
    if (Remaining() < 2) return false;
    size_t length = (size_t{body_[position_]} << 8) | body_[position_ + 1];
    // The subtraction cannot wrap, as two bytes remain; for 00 05 'x', 5 > 1 fails before the
    // position moves.
    if (length > Remaining() - 2) return false;
    position_ += 2;
    if (length == 0) return true;
    value.emplace(reinterpret_cast<const char*>(body_ + position_), length);
    position_ += length;
    return true;
}

}  // namespace Kestwin
