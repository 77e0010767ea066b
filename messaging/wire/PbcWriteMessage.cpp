#include "messaging/wire/PbcWriteMessage.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include "messaging/wire/PbcReadMessage.h"

namespace Kestwin {

using google::protobuf::FieldDescriptor;

PbcWriteMessage::PbcWriteMessage(std::unique_ptr<google::protobuf::Message> owned)
    : owned_(std::move(owned)), message_(owned_.get()) {}

PbcWriteMessage::PbcWriteMessage(google::protobuf::Message* view) : message_(view) {}

PbcWriteMessage::~PbcWriteMessage() = default;
PbcWriteMessage::PbcWriteMessage(PbcWriteMessage&&) noexcept = default;
PbcWriteMessage& PbcWriteMessage::operator=(PbcWriteMessage&&) noexcept = default;

const FieldDescriptor* PbcWriteMessage::Field(std::string_view name) const {
    if (!message_) return nullptr;
    return message_->GetDescriptor()->FindFieldByName(std::string(name));
}

bool PbcWriteMessage::SetString(std::string_view name, std::string_view value) {
    const FieldDescriptor* field = Field(name);
    if (!field || field->cpp_type() != FieldDescriptor::CPPTYPE_STRING) return false;
    const auto* r = message_->GetReflection();
    if (field->is_repeated())
        r->AddString(message_, field, std::string(value));
    else
        r->SetString(message_, field, std::string(value));
    return true;
}

bool PbcWriteMessage::SetInteger(std::string_view field, uint32_t low, uint32_t high) {
    return SetInteger(field, PbcCombine(low, high));
}

bool PbcWriteMessage::SetInteger(std::string_view name, int64_t value) {
    const FieldDescriptor* field = Field(name);
    if (!field) return false;
    const auto* r = message_->GetReflection();
    auto* m = message_;
    const bool rep = field->is_repeated();
    switch (field->cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32:
            rep ? r->AddInt32(m, field, static_cast<int32_t>(value))
                : r->SetInt32(m, field, static_cast<int32_t>(value));
            return true;
        case FieldDescriptor::CPPTYPE_INT64:
            rep ? r->AddInt64(m, field, value) : r->SetInt64(m, field, value);
            return true;
        case FieldDescriptor::CPPTYPE_UINT32:
            rep ? r->AddUInt32(m, field, static_cast<uint32_t>(value))
                : r->SetUInt32(m, field, static_cast<uint32_t>(value));
            return true;
        case FieldDescriptor::CPPTYPE_UINT64:
            rep ? r->AddUInt64(m, field, static_cast<uint64_t>(value))
                : r->SetUInt64(m, field, static_cast<uint64_t>(value));
            return true;
        case FieldDescriptor::CPPTYPE_BOOL:
            rep ? r->AddBool(m, field, value != 0) : r->SetBool(m, field, value != 0);
            return true;
        case FieldDescriptor::CPPTYPE_ENUM:
            // Enumerations travel as their numbers, known to the schema or not.
            rep ? r->AddEnumValue(m, field, static_cast<int>(value))
                : r->SetEnumValue(m, field, static_cast<int>(value));
            return true;
        default:
            return false;
    }
}

PbcWriteMessage PbcWriteMessage::AddMessage(std::string_view name) {
    const FieldDescriptor* field = Field(name);
    if (!field || field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE)
        return PbcWriteMessage(static_cast<google::protobuf::Message*>(nullptr));
    const auto* r = message_->GetReflection();
    return PbcWriteMessage(field->is_repeated() ? r->AddMessage(message_, field) : r->MutableMessage(message_, field));
}

std::string PbcWriteMessage::Serialize() const {
    std::string out;
    if (message_) message_->SerializePartialToString(&out);
    return out;
}

}  // namespace Kestwin
