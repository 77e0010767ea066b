/*
 * Reads fields of a protocol-buffer message by name through descriptors and reflection. The name
 * overloads resolve a descriptor with Field and pass it to the FieldRef overloads, which check it
 * with Holds and Present before touching reflection. Message returns further handles that only
 * point into existing messages, so nested data is read by chaining calls. PbcCombine and PbcSplit
 * convert between a 64-bit number and its two 32-bit halves.
 */
#include "messaging/wire/PbcReadMessage.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

namespace Kestwin {

using google::protobuf::FieldDescriptor;

// Widening high before the shift matters, as shifting a 32-bit value by 32 is undefined. Low 5 and
// high 1 give 4294967301.
int64_t PbcCombine(uint32_t low, uint32_t high) { return static_cast<int64_t>((uint64_t{high} << 32) | low); }

void PbcSplit(int64_t value, uint32_t* low, uint32_t* high) {
    uint64_t bits = static_cast<uint64_t>(value);
    *low = static_cast<uint32_t>(bits);
    *high = static_cast<uint32_t>(bits >> 32);
}

// owned_ is declared before message_ and so initialised first; message_ must be taken from owned_
// because the parameter has already been moved from.
PbcReadMessage::PbcReadMessage(std::unique_ptr<google::protobuf::Message> owned)
    : owned_(std::move(owned)), message_(owned_.get()) {}

PbcReadMessage::PbcReadMessage(const google::protobuf::Message* view) : message_(view) {}

PbcReadMessage::~PbcReadMessage() = default;
// Moving transfers the heap message without relocating it, so message_ and sub-message views stay
// valid.
PbcReadMessage::PbcReadMessage(PbcReadMessage&&) noexcept = default;
PbcReadMessage& PbcReadMessage::operator=(PbcReadMessage&&) noexcept = default;

const FieldDescriptor* PbcReadMessage::Field(std::string_view name) const {
    if (!message_) return nullptr;
    return message_->GetDescriptor()->FindFieldByName(std::string(name));
}

bool PbcReadMessage::Holds(const FieldDescriptor* field) const {
    // Descriptors are compared by address; reflection treats a field of another type as a fatal
    // usage error.
    return field && message_ && field->containing_type() == message_->GetDescriptor();
}

bool PbcReadMessage::Present(const FieldDescriptor* field, int index) const {
    if (!Holds(field) || index < 0) return false;
    const auto* reflection = message_->GetReflection();
    if (field->is_repeated()) return index < reflection->FieldSize(*message_, field);
    // HasField is for single fields only, which is why repeated ones return above; a single field
    // has just index 0.
    return index == 0 && reflection->HasField(*message_, field);
}

std::string PbcReadMessage::String(std::string_view name, int index) const { return String(Field(name), index); }

std::string PbcReadMessage::String(FieldRef field, int index) const {
    // CPPTYPE_STRING covers both string and bytes fields.
    if (!Present(field, index) || field->cpp_type() != FieldDescriptor::CPPTYPE_STRING) return {};
    const auto* reflection = message_->GetReflection();
    return field->is_repeated() ? reflection->GetRepeatedString(*message_, field, index)
                                : reflection->GetString(*message_, field);
}

int64_t PbcReadMessage::Integer(std::string_view name, int index) const { return Integer(Field(name), index); }

int64_t PbcReadMessage::Integer(FieldRef field, int index) const {
    // Returning here bypasses the getters, which would give an unset field's schema default
    // instead of 0.
    if (!Present(field, index)) return 0;
    const auto* r = message_->GetReflection();
    const auto& m = *message_;
    const bool rep = field->is_repeated();
    switch (field->cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32:
            return rep ? r->GetRepeatedInt32(m, field, index) : r->GetInt32(m, field);
        case FieldDescriptor::CPPTYPE_INT64:
            return rep ? r->GetRepeatedInt64(m, field, index) : r->GetInt64(m, field);
        case FieldDescriptor::CPPTYPE_UINT32:
            return rep ? r->GetRepeatedUInt32(m, field, index) : r->GetUInt32(m, field);
        case FieldDescriptor::CPPTYPE_UINT64:
            // Values from 2^63 up turn negative but keep their bits, so PbcSplit still yields the
            // right halves.
            return static_cast<int64_t>(rep ? r->GetRepeatedUInt64(m, field, index) : r->GetUInt64(m, field));
        case FieldDescriptor::CPPTYPE_BOOL:
            return (rep ? r->GetRepeatedBool(m, field, index) : r->GetBool(m, field)) ? 1 : 0;
        case FieldDescriptor::CPPTYPE_ENUM:
            return rep ? r->GetRepeatedEnumValue(m, field, index) : r->GetEnumValue(m, field);
        default:
            return 0;
    }
}

uint32_t PbcReadMessage::Integer(std::string_view field, int index, uint32_t* high) const {
    uint32_t low = 0, hi = 0;
    // An int32 of -1 is sign-extended first, so both halves are 0xFFFFFFFF; a uint32 leaves the
    // high half 0.
    PbcSplit(Integer(field, index), &low, &hi);
    if (high) *high = hi;
    return low;
}

PbcReadMessage PbcReadMessage::Message(std::string_view name, int index) const { return Message(Field(name), index); }

PbcReadMessage PbcReadMessage::Message(FieldRef field, int index) const {
    // The result here is a handle on nothing, whose reads all give empty or 0. The cast selects
    // the view constructor.
    if (!Holds(field) || field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE)
        return PbcReadMessage(static_cast<const google::protobuf::Message*>(nullptr));
    const auto* r = message_->GetReflection();
    // The prototype belongs to the message factory, so the handle only views it.
    if (!Present(field, index)) {
        // An absent sub-message reads as an empty one.
        return PbcReadMessage(r->GetMessageFactory()->GetPrototype(field->message_type()));
    }
    return PbcReadMessage(field->is_repeated() ? &r->GetRepeatedMessage(*message_, field, index)
                                               : &r->GetMessage(*message_, field));
}

int PbcReadMessage::Size(std::string_view name) const {
    const FieldDescriptor* field = Field(name);
    if (!field) return 0;
    // message_ cannot be null here, since Field found a descriptor through it.
    const auto* r = message_->GetReflection();
    if (field->is_repeated()) return r->FieldSize(*message_, field);
    return r->HasField(*message_, field) ? 1 : 0;
}

}  // namespace Kestwin
