#include "messaging/wire/PbcWriteMessage.h"

#include <google/protobuf/descriptor.h>

#include <utility>
#include <vector>

#include "messaging/wire/PbcReadMessage.h"

namespace Kestwin {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;

// One message being built: the values set, in the order they were set.
struct PbcWriteMessage::Node {
    struct Entry {
        const FieldDescriptor* field = nullptr;
        uint64_t scalar = 0;  // a number as it travels: varint value or fixed bits
        std::string bytes;    // a string's bytes
        std::unique_ptr<Node> child;
    };
    explicit Node(const Descriptor* t) : type(t) {}

    // The entry a value of `field` goes to: the one already there for a single field
    // (its value is replaced), a new one for a repeated field.
    Entry& Put(const FieldDescriptor* field) {
        if (!field->is_repeated())
            for (Entry& entry : entries)
                if (entry.field == field) return entry;
        if (entries.empty()) entries.reserve(4);
        if (!entries.empty() && entries.back().field->number() > field->number()) inOrder = false;
        Entry& entry = entries.emplace_back();
        entry.field = field;
        return entry;
    }

    const Descriptor* type;
    std::vector<Entry> entries;
    // Whether the entries were set in the order of their field numbers, as most are:
    // then they are written as they stand.
    bool inOrder = true;
    // Enumeration numbers the schema does not know, by field number: written after
    // every field, in the order set.
    std::vector<std::pair<int, uint64_t>> unknownEnums;
};

namespace {

using Node = PbcWriteMessage::Node;
using Entry = Node::Entry;

enum WireType : uint32_t { kVarint = 0, kFixed64 = 1, kLength = 2, kGroupStart = 3, kGroupEnd = 4, kFixed32 = 5 };

WireType WireTypeOf(const FieldDescriptor* field) {
    switch (field->type()) {
        case FieldDescriptor::TYPE_FIXED64:
        case FieldDescriptor::TYPE_SFIXED64:
        case FieldDescriptor::TYPE_DOUBLE:
            return kFixed64;
        case FieldDescriptor::TYPE_FIXED32:
        case FieldDescriptor::TYPE_SFIXED32:
        case FieldDescriptor::TYPE_FLOAT:
            return kFixed32;
        case FieldDescriptor::TYPE_STRING:
        case FieldDescriptor::TYPE_BYTES:
        case FieldDescriptor::TYPE_MESSAGE:
            return kLength;
        case FieldDescriptor::TYPE_GROUP:
            return kGroupStart;
        default:
            return kVarint;
    }
}

// The number `value` travels as in `field` (an integer kind), as the library's
// setter of the field's kind would store it and its writer encode it.
uint64_t Encoded(const FieldDescriptor* field, int64_t value) {
    switch (field->type()) {
        case FieldDescriptor::TYPE_INT32:
        case FieldDescriptor::TYPE_ENUM:
            return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(value)));
        case FieldDescriptor::TYPE_UINT32:
        case FieldDescriptor::TYPE_FIXED32:
        case FieldDescriptor::TYPE_SFIXED32:
            return static_cast<uint32_t>(value);
        case FieldDescriptor::TYPE_SINT32: {
            const auto n = static_cast<int32_t>(value);
            return (static_cast<uint32_t>(n) << 1) ^ static_cast<uint32_t>(n >> 31);
        }
        case FieldDescriptor::TYPE_SINT64:
            return (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63);
        case FieldDescriptor::TYPE_BOOL:
            return value != 0 ? 1 : 0;
        default:  // int64, uint64, fixed64, sfixed64
            return static_cast<uint64_t>(value);
    }
}

size_t VarintSize(uint64_t value) {
    size_t size = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++size;
    }
    return size;
}

void PutVarint(std::string& out, uint64_t value) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

void PutFixed(std::string& out, uint64_t bits, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

uint64_t Tag(int number, WireType type) { return (static_cast<uint64_t>(number) << 3) | type; }

// A value's bytes after its tag (a packed value: with no tag).
size_t ValueSize(const Entry& entry, WireType type);

// The entries in the order they are written: by field number, a field's values in the
// order added. Entries set in that order are taken as they stand.
class Ordered {
public:
    explicit Ordered(const Node& node) : node_(node) {
        if (node.inOrder) return;
        sorted_.reserve(node.entries.size());
        for (const Entry& entry : node.entries) sorted_.push_back(&entry);
        // An insertion sort: a message holds a few fields, and it keeps a repeated
        // field's values in the order added.
        for (size_t i = 1; i < sorted_.size(); ++i)
            for (size_t j = i; j > 0 && sorted_[j - 1]->field->number() > sorted_[j]->field->number(); --j)
                std::swap(sorted_[j - 1], sorted_[j]);
    }
    size_t size() const { return node_.entries.size(); }
    const Entry* operator[](size_t i) const { return node_.inOrder ? &node_.entries[i] : sorted_[i]; }

private:
    const Node& node_;
    std::vector<const Entry*> sorted_;
};

// A run of the ordered entries written as one: a packed field's values together
// (behind one tag and the length of their bytes), any other entry alone.
struct Run {
    size_t first, last;
    const FieldDescriptor* field;
    WireType type;
    bool packed;
    size_t packedBytes;  // the values' bytes, for a packed run
};

template <typename Visit>
void ForEachRun(const Ordered& order, Visit&& visit) {
    for (size_t i = 0; i < order.size();) {
        Run run{i, i + 1, order[i]->field, WireTypeOf(order[i]->field), false, 0};
        run.packed = run.field->is_repeated() && run.field->is_packed();
        if (run.packed) {
            while (run.last < order.size() && order[run.last]->field == run.field) ++run.last;
            for (size_t v = run.first; v < run.last; ++v) run.packedBytes += ValueSize(*order[v], run.type);
        }
        visit(run);
        i = run.last;
    }
}

size_t MessageSize(const Node& node) {
    const Ordered order(node);
    size_t size = 0;
    ForEachRun(order, [&](const Run& run) {
        if (run.packed) {
            size += VarintSize(Tag(run.field->number(), kLength)) + VarintSize(run.packedBytes) + run.packedBytes;
            return;
        }
        const size_t tag = VarintSize(Tag(run.field->number(), run.type));
        size += (run.type == kGroupStart ? 2 * tag : tag) + ValueSize(*order[run.first], run.type);
    });
    for (const auto& [number, value] : node.unknownEnums) size += VarintSize(Tag(number, kVarint)) + VarintSize(value);
    return size;
}

size_t ValueSize(const Entry& entry, WireType type) {
    switch (type) {
        case kVarint:
            return VarintSize(entry.scalar);
        case kFixed32:
            return 4;
        case kFixed64:
            return 8;
        case kGroupStart:
            return MessageSize(*entry.child);
        default: {
            const size_t body = entry.child ? MessageSize(*entry.child) : entry.bytes.size();
            return VarintSize(body) + body;
        }
    }
}

void WriteMessage(const Node& node, std::string& out);

void WriteValue(const Entry& entry, WireType type, std::string& out) {
    switch (type) {
        case kVarint:
            PutVarint(out, entry.scalar);
            return;
        case kFixed32:
            PutFixed(out, entry.scalar, 4);
            return;
        case kFixed64:
            PutFixed(out, entry.scalar, 8);
            return;
        case kGroupStart:
            WriteMessage(*entry.child, out);
            return;
        default:
            if (entry.child) {
                PutVarint(out, MessageSize(*entry.child));
                WriteMessage(*entry.child, out);
            } else {
                PutVarint(out, entry.bytes.size());
                out.append(entry.bytes);
            }
    }
}

void WriteMessage(const Node& node, std::string& out) {
    const Ordered order(node);
    ForEachRun(order, [&](const Run& run) {
        if (run.packed) {
            PutVarint(out, Tag(run.field->number(), kLength));
            PutVarint(out, run.packedBytes);
            for (size_t i = run.first; i < run.last; ++i) WriteValue(*order[i], run.type, out);
            return;
        }
        PutVarint(out, Tag(run.field->number(), run.type));
        WriteValue(*order[run.first], run.type, out);
        if (run.type == kGroupStart) PutVarint(out, Tag(run.field->number(), kGroupEnd));
    });
    for (const auto& [number, value] : node.unknownEnums) {
        PutVarint(out, Tag(number, kVarint));
        PutVarint(out, value);
    }
}

}  // namespace

PbcWriteMessage::PbcWriteMessage() = default;

PbcWriteMessage::PbcWriteMessage(const Descriptor* type)
    : owned_(type ? std::make_unique<Node>(type) : nullptr), node_(owned_.get()) {}

PbcWriteMessage::PbcWriteMessage(Node* view) : node_(view) {}

PbcWriteMessage::~PbcWriteMessage() = default;
PbcWriteMessage::PbcWriteMessage(PbcWriteMessage&&) noexcept = default;
PbcWriteMessage& PbcWriteMessage::operator=(PbcWriteMessage&&) noexcept = default;

const FieldDescriptor* PbcWriteMessage::Field(std::string_view name) const {
    if (!node_) return nullptr;
    return node_->type->FindFieldByName(std::string(name));
}

bool PbcWriteMessage::SetString(std::string_view name, std::string_view value) {
    const FieldDescriptor* field = Field(name);
    if (!field || field->cpp_type() != FieldDescriptor::CPPTYPE_STRING) return false;
    node_->Put(field).bytes.assign(value);
    return true;
}

bool PbcWriteMessage::SetInteger(std::string_view field, uint32_t low, uint32_t high) {
    return SetInteger(field, PbcCombine(low, high));
}

bool PbcWriteMessage::SetInteger(std::string_view name, int64_t value) {
    const FieldDescriptor* field = Field(name);
    if (!field) return false;
    switch (field->cpp_type()) {
        case FieldDescriptor::CPPTYPE_INT32:
        case FieldDescriptor::CPPTYPE_INT64:
        case FieldDescriptor::CPPTYPE_UINT32:
        case FieldDescriptor::CPPTYPE_UINT64:
        case FieldDescriptor::CPPTYPE_BOOL:
            break;
        case FieldDescriptor::CPPTYPE_ENUM:
            // Enumerations travel as their numbers, known to the schema or not; an
            // unknown one goes where the library keeps it, after the fields.
            if (!field->enum_type()->FindValueByNumber(static_cast<int>(value))) {
                node_->unknownEnums.emplace_back(field->number(), Encoded(field, value));
                return true;
            }
            break;
        default:
            return false;
    }
    node_->Put(field).scalar = Encoded(field, value);
    return true;
}

PbcWriteMessage PbcWriteMessage::AddMessage(std::string_view name) {
    const FieldDescriptor* field = Field(name);
    if (!field || field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) return PbcWriteMessage();
    Node::Entry& entry = node_->Put(field);
    if (!entry.child) entry.child = std::make_unique<Node>(field->message_type());
    return PbcWriteMessage(entry.child.get());
}

std::string PbcWriteMessage::Serialize() const {
    std::string out;
    if (!node_) return out;
    out.reserve(MessageSize(*node_));
    WriteMessage(*node_, out);
    return out;
}

}  // namespace Kestwin
