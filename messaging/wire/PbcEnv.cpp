/*
 * Turns a serialized descriptor set into message types that can be found by name, read and
 * written. Register builds the files in pool_, has factory_ make the prototypes and fills the two
 * name tables. Decode and New then go through FindType and only read that state. Process does the
 * registration once for the shared instance.
 */
#include "messaging/wire/PbcEnv.h"

#include <climits>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>

#include "messaging/wire/PayloadDescriptorSet.h"

namespace Kestwin {

namespace gp = google::protobuf;

// pool_ is declared before factory_, so it already exists when the factory's initializer reads it.
PbcEnv::PbcEnv()
    : pool_(std::make_unique<gp::DescriptorPool>()),
      factory_(std::make_unique<gp::DynamicMessageFactory>(pool_.get())) {}

PbcEnv::~PbcEnv() {
    // Messages made by the factory refer to the pool: the factory goes first.
    factory_.reset();
    pool_.reset();
}

namespace {

// Letters past F count too: "G0" gives 16 * 16 = 256, of which the cast in DecodeHex keeps the low
// byte, 0.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    return 0;
}

// Builds every prototype now, so that later lookups from several threads only read.
void WarmPrototypes(gp::DynamicMessageFactory& factory, const gp::Descriptor* type) {
    factory.GetPrototype(type);
    for (int i = 0; i < type->nested_type_count(); ++i) WarmPrototypes(factory, type->nested_type(i));
}

}  // namespace

std::vector<uint8_t> PbcEnv::DecodeHex(std::string_view hex) {
    std::vector<uint8_t> bytes(hex.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>((HexDigit(hex[2 * i]) << 4) + HexDigit(hex[2 * i + 1]));
    return bytes;
}

bool PbcEnv::Register(const uint8_t* data, size_t length) {
    gp::FileDescriptorSet set;
    // ParseFromArray takes an int, so a longer input is turned away before the cast could change
    // its length.
    if (length > INT_MAX || !set.ParseFromArray(data, static_cast<int>(length))) return false;
    bool ok = true;
    for (const gp::FileDescriptorProto& file : set.file()) {
        // A file builds only when the files it imports are already in the pool, so the set must
        // list them first.
        const gp::FileDescriptor* built = pool_->BuildFile(file);
        if (!built) {
            ok = false;
            continue;
        }
        // Only top-level types are counted; nested ones still get a prototype and a full name.
        messageTypes_ += built->message_type_count();
        enumTypes_ += built->enum_type_count();
        for (int i = 0; i < built->message_type_count(); ++i) {
            WarmPrototypes(*factory_, built->message_type(i));
            NameTypes(built->message_type(i));
        }
    }
    return ok;
}

PbcEnv& PbcEnv::Process() {
    // The language runs this initializer once, even when several threads arrive together; the
    // others wait until registration is done.
    static PbcEnv* env = [] {
        auto* e = new PbcEnv;
        std::vector<uint8_t> bytes = DecodeHex(kPayloadDescriptorSetHex);
        e->Register(bytes.data(), bytes.size());
        return e;
    }();
    return *env;
}

void PbcEnv::NameTypes(const gp::Descriptor* type) {
    types_.emplace(type->full_name(), type);
    // A nested type gets no bare name and must be asked for by its full one.
    if (!type->containing_type() && type->file()->package() == kPayloadPackage)
        payloadTypes_.emplace(type->name(), type);
    for (int i = 0; i < type->nested_type_count(); ++i) NameTypes(type->nested_type(i));
}

const gp::Descriptor* PbcEnv::FindType(std::string_view type) const {
    // A bare name is looked up in the payload package, any other as it stands.
    const TypeNames& names = type.find('.') == std::string_view::npos ? payloadTypes_ : types_;
    // NameHash is transparent, so the lookup needs no temporary std::string.
    auto found = names.find(type);
    return found != names.end() ? found->second : nullptr;
}

std::optional<PbcReadMessage> PbcEnv::Decode(std::string_view type, const void* data, size_t length) const {
    const gp::Descriptor* descriptor = FindType(type);
    if (!descriptor || length > INT_MAX) return std::nullopt;
    // The prototype stays with the factory; New() makes a separate message that the caller owns.
    std::unique_ptr<gp::Message> message(factory_->GetPrototype(descriptor)->New());
    // Required fields are not enforced: what is missing reads as "" or 0.
    if (!message->ParsePartialFromArray(length > 0 ? data : "", static_cast<int>(length))) return std::nullopt;
    return PbcReadMessage(std::move(message));
}

std::optional<PbcWriteMessage> PbcEnv::New(std::string_view type) const {
    const gp::Descriptor* descriptor = FindType(type);
    if (!descriptor) return std::nullopt;
    return PbcWriteMessage(descriptor);
}

size_t PbcEnv::MessageTypeCount() const { return messageTypes_; }

size_t PbcEnv::EnumTypeCount() const { return enumTypes_; }

}  // namespace Kestwin
