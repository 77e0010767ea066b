// PbcReadMessage: a read handle on a decoded payload. Reading is lenient, as the
// engine expects of every payload: a field that is absent, unknown or indexed past its
// last value reads as the empty text or 0 (an enumeration too, never its first value);
// a sub-message that is absent reads as an empty message. Integers are read as
// numbers (enumerations and booleans included); 64-bit values also as their low and
// high 32-bit halves.
//
// A handle from PbcEnv::Decode owns its message; a sub-message handle is a view that
// must not outlive the handle it came from. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace google::protobuf {
class FieldDescriptor;
class Message;
}  // namespace google::protobuf

namespace Kestwin {

class PbcReadMessage {
public:
    explicit PbcReadMessage(std::unique_ptr<google::protobuf::Message> owned);
    explicit PbcReadMessage(const google::protobuf::Message* view);
    ~PbcReadMessage();
    PbcReadMessage(PbcReadMessage&&) noexcept;
    PbcReadMessage& operator=(PbcReadMessage&&) noexcept;

    std::string String(std::string_view field, int index = 0) const;
    // The value as a signed 64-bit number (int32 values sign-extended).
    int64_t Integer(std::string_view field, int index = 0) const;
    // The low 32 bits; *high receives the high 32 bits.
    uint32_t Integer(std::string_view field, int index, uint32_t* high) const;
    PbcReadMessage Message(std::string_view field, int index = 0) const;
    // 1 or 0 for a single field (present or not), the count for a repeated one.
    int Size(std::string_view field) const;

    // A field looked up by name once, for reading it from many messages of this one's
    // type (the items of a list) without the look-up each time; null for a field the
    // type does not have, which reads as absent.
    using FieldRef = const google::protobuf::FieldDescriptor*;
    FieldRef FieldNamed(std::string_view name) const { return Field(name); }
    std::string String(FieldRef field, int index = 0) const;
    int64_t Integer(FieldRef field, int index = 0) const;
    PbcReadMessage Message(FieldRef field, int index = 0) const;

private:
    const google::protobuf::FieldDescriptor* Field(std::string_view name) const;
    // The field is one of this message's type (a reference taken from another type's
    // reads as absent).
    bool Holds(const google::protobuf::FieldDescriptor* field) const;
    bool Present(const google::protobuf::FieldDescriptor* field, int index) const;

    std::unique_ptr<google::protobuf::Message> owned_;
    const google::protobuf::Message* message_;
};

// low + high × 2^32 as a signed 64-bit value, and back.
int64_t PbcCombine(uint32_t low, uint32_t high);
void PbcSplit(int64_t value, uint32_t* low, uint32_t* high);

}  // namespace Kestwin
