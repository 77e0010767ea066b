// PbcWriteMessage: a write handle for building a payload by field name. Setting a
// repeated field adds a value. A field set to its default is still written (proto2
// presence), so a SyncRequestMsg {syncTime 0, ispolling false} is the bytes
// 08 00 10 00. A write to a field the type does not have, or of the wrong kind, is
// refused (false) and changes nothing.
//
// A handle from PbcEnv::New owns its message; a handle from AddMessage is a view into
// its parent and must not outlive it. One thread at a time.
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

class PbcWriteMessage {
public:
    explicit PbcWriteMessage(std::unique_ptr<google::protobuf::Message> owned);
    explicit PbcWriteMessage(google::protobuf::Message* view);
    ~PbcWriteMessage();
    PbcWriteMessage(PbcWriteMessage&&) noexcept;
    PbcWriteMessage& operator=(PbcWriteMessage&&) noexcept;

    // False for a handle on nothing (AddMessage on a field that is not a message).
    bool Valid() const { return message_ != nullptr; }

    bool SetString(std::string_view field, std::string_view value);
    // From the low and high 32-bit halves; for 32-bit fields, booleans and
    // enumerations the value is the signed 64-bit number they make.
    bool SetInteger(std::string_view field, uint32_t low, uint32_t high);
    bool SetInteger(std::string_view field, int64_t value);
    // Adds (repeated) or opens (single) a sub-message and returns its handle.
    PbcWriteMessage AddMessage(std::string_view field);

    // The binary encoding; required fields left unset are simply not written.
    std::string Serialize() const;

private:
    const google::protobuf::FieldDescriptor* Field(std::string_view name) const;

    std::unique_ptr<google::protobuf::Message> owned_;
    google::protobuf::Message* message_;
};

}  // namespace Kestwin
