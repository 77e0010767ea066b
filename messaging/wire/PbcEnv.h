// PbcEnv: the engine's protocol-buffer environment (`pbcEnv`). It holds the
// registered payload schema and turns bytes into read handles and write handles into
// bytes, by message type name.
//
// Register() is called once, before the environment is shared; after that every
// other method may be called from any thread (the pool and the factory are only read,
// and the factory's prototypes are all built at registration).
//
// Process() is the environment of the process, registered from the embedded schema on
// first use and kept for the life of the process (never destroyed, so handles used
// by threads still running at exit stay valid).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "messaging/wire/PbcReadMessage.h"
#include "messaging/wire/PbcWriteMessage.h"

namespace google::protobuf {
class Descriptor;
class DescriptorPool;
class DynamicMessageFactory;
}  // namespace google::protobuf

namespace Kestwin {

class PbcEnv {
public:
    PbcEnv();
    ~PbcEnv();
    PbcEnv(const PbcEnv&) = delete;
    PbcEnv& operator=(const PbcEnv&) = delete;

    // Registers a serialized descriptor set. False when the bytes are not one or a
    // file in it does not build (what did build stays registered).
    bool Register(const uint8_t* data, size_t length);

    static PbcEnv& Process();

    // Two hexadecimal digits per byte, first digit high. Digits "0"-"9", "A"-"Z" and
    // "a"-"z" count as base-36 digits; anything else counts as 0.
    static std::vector<uint8_t> DecodeHex(std::string_view hex);

    // Decodes bytes as the named type ("com.kwin.sdk.X"; a bare "X" is looked up in
    // the payload package). None when the type is unknown or the bytes do not decode:
    // the caller treats that as an answer without data.
    std::optional<PbcReadMessage> Decode(std::string_view type, const void* data, size_t length) const;
    // A new, empty message of the named type; none when the type is unknown.
    std::optional<PbcWriteMessage> New(std::string_view type) const;

    size_t MessageTypeCount() const;
    size_t EnumTypeCount() const;

private:
    const google::protobuf::Descriptor* FindType(std::string_view type) const;
    void NameTypes(const google::protobuf::Descriptor* type);

    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    std::unique_ptr<google::protobuf::DescriptorPool> pool_;
    // Every registered message type by its full name, and the payload package's own by
    // their bare names: a type is looked up for every message sent and read.
    using TypeNames = std::unordered_map<std::string, const google::protobuf::Descriptor*, NameHash, std::equal_to<>>;
    TypeNames types_;
    TypeNames payloadTypes_;
    std::unique_ptr<google::protobuf::DynamicMessageFactory> factory_;
    size_t messageTypes_ = 0;
    size_t enumTypes_ = 0;
};

}  // namespace Kestwin
