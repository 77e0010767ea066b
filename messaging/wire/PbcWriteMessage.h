// PbcWriteMessage: a write handle for building a payload by field name. Setting a
// repeated field adds a value. A field set to its default is still written (proto2
// presence), so a SyncRequestMsg {syncTime 0, ispolling false} is the bytes
// 08 00 10 00. A write to a field the type does not have, or of the wrong kind, is
// refused (false) and changes nothing.
//
// The handle keeps the values set, by field, and encodes them itself: every send
// builds one, so no general message object is made, filled through reflection and
// walked again to be written. The bytes are the ones the protocol-buffer library
// writes for the same message: fields in the order of their numbers, a repeated
// field's values in the order added (packed where the schema says so), and an
// enumeration number the schema does not know after all the fields, as the library
// keeps it among the unknown fields.
//
// A handle from PbcEnv::New owns its message; a handle from AddMessage is a view into
// its parent and must not outlive it. One thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace google::protobuf {
class Descriptor;
class FieldDescriptor;
}  // namespace google::protobuf

namespace Kestwin {

class PbcWriteMessage {
public:
    // A handle on nothing: every write is refused and it encodes as no bytes.
    PbcWriteMessage();
    // A new, empty message of `type` (nullptr: a handle on nothing).
    explicit PbcWriteMessage(const google::protobuf::Descriptor* type);
    ~PbcWriteMessage();
    PbcWriteMessage(PbcWriteMessage&&) noexcept;
    PbcWriteMessage& operator=(PbcWriteMessage&&) noexcept;

    // False for a handle on nothing (AddMessage on a field that is not a message).
    bool Valid() const { return node_ != nullptr; }

    bool SetString(std::string_view field, std::string_view value);
    // From the low and high 32-bit halves; for 32-bit fields, booleans and
    // enumerations the value is the signed 64-bit number they make.
    bool SetInteger(std::string_view field, uint32_t low, uint32_t high);
    bool SetInteger(std::string_view field, int64_t value);
    // Adds (repeated) or opens (single) a sub-message and returns its handle.
    PbcWriteMessage AddMessage(std::string_view field);

    // The binary encoding; required fields left unset are simply not written.
    std::string Serialize() const;

    struct Node;

private:
    explicit PbcWriteMessage(Node* view);
    const google::protobuf::FieldDescriptor* Field(std::string_view name) const;

    std::unique_ptr<Node> owned_;
    Node* node_ = nullptr;
};

}  // namespace Kestwin
