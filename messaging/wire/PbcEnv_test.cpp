// The payload schema as registered from the embedded text, and the lenient reading
// and writing by name that the engine's commands rely on.
#include "messaging/wire/PbcEnv.h"

#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>
#include <google/protobuf/text_format.h>

#include <map>
#include <string>
#include <vector>

#include "messaging/wire/PayloadDescriptorSet.h"

using namespace Kestwin;
namespace gp = google::protobuf;

namespace {

using Bytes = std::vector<uint8_t>;

// Lets serialized text be compared with literal byte lists, so a mismatch is shown element by
// element.
Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

const char* Label(const gp::FieldDescriptor* f) {
    return f->is_repeated() ? "repeated" : f->is_required() ? "required" : "optional";
}

// Message and enumeration fields give the bare name of their type, so the table below can say
// "ChannelType" without the package. A scalar gives the schema keyword, such as "int64".
std::string TypeOf(const gp::FieldDescriptor* f) {
    if (f->message_type()) return f->message_type()->name();
    if (f->enum_type()) return f->enum_type()->name();
    return f->type_name();
}

}  // namespace

// The schema is written by hand from the service's message table, so every label,
// type, name and number is checked against that table here.
TEST(PbcEnv, EmbeddedSchemaMatchesTheServiceTable) {
    // The embedded set holds one file, so if that file did not build both counts would stay at 0.
    PbcEnv& env = PbcEnv::Process();
    EXPECT_EQ(env.MessageTypeCount(), 24u);
    EXPECT_EQ(env.EnumTypeCount(), 3u);

    // The text is decoded a second time because the environment does not give out its pool. The
    // parsed set also shows the file's name, package and options.
    Bytes bytes = PbcEnv::DecodeHex(kPayloadDescriptorSetHex);
    gp::FileDescriptorSet set;
    ASSERT_TRUE(set.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())));
    ASSERT_EQ(set.file_size(), 1);
    EXPECT_EQ(set.file(0).name(), kPayloadProtoFile);
    EXPECT_EQ(set.file(0).package(), kPayloadPackage);
    // With no imports, the file can be built in an empty pool, both here and in Register.
    EXPECT_EQ(set.file(0).dependency_size(), 0);
    EXPECT_EQ(set.file(0).options().optimize_for(), gp::FileOptions::LITE_RUNTIME);

    // Building links each field to its message or enumeration type, which TypeOf needs; the parsed
    // set alone holds just type names.
    gp::DescriptorPool pool;
    const gp::FileDescriptor* file = pool.BuildFile(set.file(0));
    ASSERT_NE(file, nullptr);

    // Values are listed in declaration order. That order matters in proto2, where the first value
    // is the library's default for an absent field: 1 for ChannelType, 0 for GroupHashType.
    const std::map<std::string, std::string> enums = {
        {"ChannelType", "PERSON=1 PERSONS=2 GROUP=3 TEMPGROUP=4 CUSTOMERSERVICE=5 NOTIFY=6 MC=7 MP=8"},
        {"FileType", "image=1 audio=2 video=3"},
        {"GroupHashType", "group_success=0 group_failure=1"},
    };
    // Names within the file are unique, so an equal count plus a successful lookup for each built
    // type proves that no table entry is left over.
    ASSERT_EQ(file->enum_type_count(), 3);
    for (int i = 0; i < file->enum_type_count(); ++i) {
        const gp::EnumDescriptor* e = file->enum_type(i);
        std::string text;
        for (int v = 0; v < e->value_count(); ++v)
            text += (v ? " " : "") + e->value(v)->name() + "=" + std::to_string(e->value(v)->number());
        // at() throws on a name the table does not hold, so an unexpected enumeration fails the
        // test too.
        EXPECT_EQ(text, enums.at(e->name())) << e->name();
    }

    // Each text lists the fields in declaration order as label, type, name and number, joined by
    // "; ". The comparison is letter by letter, so names such as HistoryMessagesOuput must stand
    // exactly as the schema spells them.
    const std::map<std::string, std::string> messages = {
        {"NotifyMsg", "required int32 type = 1; optional int64 time = 2; optional string chrmId = 3"},
        {"SyncRequestMsg", "required int64 syncTime = 1; required bool ispolling = 2"},
        {"UpStreamMessage",
         "required int32 sessionId = 1; required string classname = 2; required string content = 3; "
         "optional string pushText = 4; optional string appData = 5"},
        {"DownStreamMessages", "repeated DownStreamMessage list = 1; required int64 syncTime = 2"},
        {"DownStreamMessage",
         "required string fromUserId = 1; required ChannelType type = 2; optional string groupId = 3; "
         "required string classname = 4; required string content = 5; required int64 dataTime = 6; "
         "required int64 status = 7; optional int64 msgId = 8"},
        {"ChannelInvitationInput", "repeated string users = 1"},
        {"ChannelInfoOutput",
         "required ChannelType type = 1; required string channelId = 2; required string channelName = 3; "
         "required string adminUserId = 4; repeated string firstTenUserIds = 5; required int32 openStatus = 6"},
        {"ChannelInfosInput", "required int32 page = 1; optional int32 number = 2"},
        {"ChannelInfosOutput", "repeated ChannelInfoOutput channels = 1; required int32 total = 2"},
        {"GetUserInfoOutput",
         "required string userId = 1; required string userName = 2; optional string userPortrait = 3"},
        {"GetQNdownloadUrlInput", "required FileType type = 1; optional string key = 2"},
        {"GetQNupTokenOutput", "required int64 deadline = 1; required string token = 2"},
        {"GroupInput", "repeated GetUserInfoOutput groupInfo = 1"},
        {"GroupHashOutput", "required GroupHashType result = 1"},
        {"ChrmPullMsg", "required int64 syncTime = 1; required int32 count = 2"},
        {"AddUnpushPeriodInput", "required string startTime = 1; optional int32 period = 2"},
        {"QueryUnpushPeriodOutput",
         "required int32 isUnpush = 1; optional string startTime = 2; optional int32 period = 3"},
        {"HistoryMessageInput", "required string targetId = 1; required int64 dataTime = 2; required int32 size = 3"},
        {"HistoryMessagesOuput",
         "repeated DownStreamMessage list = 1; required int64 syncTime = 2; required int32 hasMsg = 3"},
        {"MPFollowOutput", "required int32 nothing = 1; optional MpInfo info = 2"},
        {"MpInfo",
         "required string mpid = 1; required string name = 2; required string type = 3; required int64 time = 4; "
         "optional string portraitUrl = 5; optional string extra = 6"},
        {"PullMpOutput", "required int32 status = 1; repeated MpInfo info = 2"},
        {"RelationsInput", "required ChannelType type = 1"},
        {"DownUserExtendOutput", "required int32 nothing = 1; optional string info = 2"},
    };
    ASSERT_EQ(file->message_type_count(), 24);
    for (int i = 0; i < file->message_type_count(); ++i) {
        const gp::Descriptor* m = file->message_type(i);
        // Checked before at() is used below, so an unknown message is reported by name instead of
        // by an exception.
        ASSERT_TRUE(messages.count(m->name())) << m->name();
        std::string text;
        for (int f = 0; f < m->field_count(); ++f) {
            const gp::FieldDescriptor* fd = m->field(f);
            // Label returns a plain char pointer; making it a std::string first lets the + signs
            // join text.
            text += (f ? "; " : "") + std::string(Label(fd)) + " " + TypeOf(fd) + " " + fd->name() + " = " +
                    std::to_string(fd->number());
        }
        EXPECT_EQ(text, messages.at(m->name())) << m->name();
        // Only top-level types get a bare name in PbcEnv, so without nested ones every payload
        // message can be found by its short name.
        EXPECT_EQ(m->nested_type_count() + m->enum_type_count(), 0) << m->name();
    }
}

// A field that was set is written even when its value is the default, because proto2 records
// presence. In the expected bytes 0x08 is the tag of field 1 as a varint (1 * 8 + 0) and 0x10 that
// of field 2, each followed by a zero value.
TEST(PbcEnv, WritesFieldsSetToTheirDefault) {
    auto w = PbcEnv::Process().New("com.kwin.sdk.SyncRequestMsg");
    ASSERT_TRUE(w);
    // Two unsigned arguments choose the form that takes the low and high halves; the next line
    // uses the one with a single 64-bit value.
    EXPECT_TRUE(w->SetInteger("syncTime", 0u, 0u));
    EXPECT_TRUE(w->SetInteger("ispolling", int64_t{0}));
    EXPECT_EQ(ToBytes(w->Serialize()), (Bytes{0x08, 0x00, 0x10, 0x00}));

    // Refused writes change nothing.
    EXPECT_FALSE(w->SetString("syncTime", "x"));
    // All three refusals come between two serializations that must be equal, so a half-made write,
    // such as a tag without a value, would show.
    EXPECT_FALSE(w->SetInteger("noSuchField", int64_t{1}));
    EXPECT_FALSE(w->AddMessage("syncTime").Valid());
    EXPECT_EQ(ToBytes(w->Serialize()), (Bytes{0x08, 0x00, 0x10, 0x00}));
    EXPECT_FALSE(PbcEnv::Process().New("com.kwin.sdk.NoSuchMsg"));
}

TEST(PbcEnv, SixtyFourBitValuesSurviveTheSplitIntoHalves) {
    // The second value has the halves 1 and 5, so a lost or swapped half changes it. -2 sets the
    // top bit, and 0 shows that nothing is added when both halves are empty.
    const int64_t times[] = {1'700'000'000'123, (int64_t{1} << 32) + 5, -2, 0};
    for (int64_t t : times) {
        uint32_t low, high;
        PbcSplit(t, &low, &high);
        // The bare name used for writing and the full name used for reading lead to the same type
        // through the two tables of PbcEnv.
        auto w = PbcEnv::Process().New("DownStreamMessage");
        ASSERT_TRUE(w);
        w->SetInteger("dataTime", low, high);
        std::string bytes = w->Serialize();
        auto r = PbcEnv::Process().Decode("com.kwin.sdk.DownStreamMessage", bytes.data(), bytes.size());
        ASSERT_TRUE(r);
        uint32_t readHigh = 0;
        // Given a pointer, the call returns the low half and stores the high one through it.
        // Without the pointer it returns the whole 64-bit value, as checked below.
        uint32_t readLow = r->Integer("dataTime", 0, &readHigh);
        EXPECT_EQ(PbcCombine(readLow, readHigh), t);
        EXPECT_EQ(r->Integer("dataTime"), t);
    }
    // A negative 32-bit value reads sign-extended.
    auto w = PbcEnv::Process().New("NotifyMsg");
    // "type" is an int32 field, yet both halves must come back as ones so that joining them gives
    // -1 and not 4294967295.
    w->SetInteger("type", int64_t{-1});
    std::string bytes = w->Serialize();
    auto r = PbcEnv::Process().Decode("NotifyMsg", bytes.data(), bytes.size());
    uint32_t high = 0;
    EXPECT_EQ(r->Integer("type", 0, &high), 0xFFFFFFFFu);
    EXPECT_EQ(high, 0xFFFFFFFFu);
}

TEST(PbcEnv, AbsentFieldsReadAsEmptyOrZero) {
    auto w = PbcEnv::Process().New("DownStreamMessage");
    w->SetString("fromUserId", "u1");
    w->SetString("content", "{}");
    std::string bytes = w->Serialize();  // required type, classname, dataTime, status left out
    auto r = PbcEnv::Process().Decode("DownStreamMessage", bytes.data(), bytes.size());
    // Decoding succeeds without the four required fields because Decode parses partially.
    ASSERT_TRUE(r);
    EXPECT_EQ(r->String("fromUserId"), "u1");
    EXPECT_EQ(r->String("groupId"), "");
    EXPECT_EQ(r->Size("groupId"), 0);
    // ChannelType starts at PERSON = 1, which the library's own getter would return for the absent
    // field; the handle answers 0 instead.
    EXPECT_EQ(r->Integer("type"), 0);  // not the enumeration's first value
    EXPECT_EQ(r->Integer("dataTime"), 0);
    EXPECT_EQ(r->String("noSuchField"), "");
    EXPECT_EQ(r->Integer("content"), 0);  // wrong kind
    // A field that is not repeated has index 0 alone, so index 1 reads as absent although the
    // field is set.
    EXPECT_EQ(r->String("fromUserId", 1), "");
    // Asking a text field for a sub-message gives an empty handle that can still be read, so
    // chained reads need no check in between.
    EXPECT_EQ(r->Message("fromUserId").Size("x"), 0);
}

TEST(PbcEnv, RepeatedAndNestedMessages) {
    auto w = PbcEnv::Process().New("DownStreamMessages");
    for (const char* from : {"a", "b"}) {
        // Each call on a repeated field appends an item. What is set through m ends up in w, which
        // is serialized after m is gone.
        PbcWriteMessage m = w->AddMessage("list");
        m.SetString("fromUserId", from);
        m.SetInteger("type", int64_t{3});
        m.SetInteger("status", int64_t{48});
    }
    w->SetInteger("syncTime", int64_t{99});
    auto f = PbcEnv::Process().New("MPFollowOutput");
    f->SetInteger("nothing", int64_t{0});
    // "info" is not repeated, so AddMessage opens the single sub-message instead of appending one.
    f->AddMessage("info").SetString("mpid", "mp1");
    auto invite = PbcEnv::Process().New("ChannelInvitationInput");
    // SetString on a repeated field appends: "x" stays at index 0 and "y" becomes index 1.
    invite->SetString("users", "x");
    invite->SetString("users", "y");

    std::string bytes = w->Serialize();
    auto r = PbcEnv::Process().Decode("DownStreamMessages", bytes.data(), bytes.size());
    ASSERT_TRUE(r);
    ASSERT_EQ(r->Size("list"), 2);
    EXPECT_EQ(r->Message("list", 1).String("fromUserId"), "b");
    EXPECT_EQ(r->Message("list", 0).Integer("type"), 3);
    EXPECT_EQ(r->Message("list", 2).String("fromUserId"), "");  // past the end: empty
    EXPECT_EQ(r->Integer("syncTime"), 99);
    // Fields looked up once read every item; one of another type, or none, reads as
    // absent.
    const auto list = r->FieldNamed("list");
    // A looked-up field belongs to the message type, not to the item it was taken from. Found
    // through item 0, it also reads item 1.
    const auto from = r->Message(list, 0).FieldNamed("fromUserId");
    const auto type = r->Message(list, 0).FieldNamed("type");
    EXPECT_EQ(r->Message(list, 1).String(from), "b");
    EXPECT_EQ(r->Message(list, 1).Integer(type), 3);
    // r is a DownStreamMessages while these two fields belong to DownStreamMessage, so they read
    // as absent here even though the items have them.
    EXPECT_EQ(r->String(from), "");
    EXPECT_EQ(r->Integer(type), 0);
    EXPECT_EQ(r->Message(from).Size("x"), 0);
    EXPECT_EQ(r->Message(list, 0).String(r->FieldNamed("noSuchField")), "");

    // bytes and r are reused from here on; the fields looked up above belong to the earlier types
    // and are not used again.
    bytes = f->Serialize();
    r = PbcEnv::Process().Decode("MPFollowOutput", bytes.data(), bytes.size());
    EXPECT_EQ(r->Message("info").String("mpid"), "mp1");
    bytes = invite->Serialize();
    r = PbcEnv::Process().Decode("ChannelInvitationInput", bytes.data(), bytes.size());
    ASSERT_EQ(r->Size("users"), 2);
    EXPECT_EQ(r->String("users", 1), "y");
    // An absent sub-message reads as an empty one.
    r = PbcEnv::Process().Decode("MPFollowOutput", "", 0);
    // Zero bytes are a valid encoding of a message with no fields, and partial parsing lets the
    // required "nothing" be missing.
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Size("info"), 0);
    EXPECT_EQ(r->Message("info").String("mpid"), "");
}

TEST(PbcEnv, PayloadsThatDoNotDecodeGiveNoHandle) {
    // 0x0A is field 1 with wire type 2, a length-prefixed value. The length says 5 but one byte
    // follows.
    const Bytes truncated = {0x0A, 0x05, 'a'};  // a string announced longer than the payload
    const Bytes badTag = {0x00};                // field number 0
    for (const Bytes& b : {truncated, badTag})
        EXPECT_FALSE(PbcEnv::Process().Decode("DownStreamMessage", b.data(), b.size()));
    // Empty input decodes for a known type, as the test above shows, so it is the name alone that
    // is refused here.
    EXPECT_FALSE(PbcEnv::Process().Decode("NoSuchMsg", "", 0));
    // A known field with the wrong wire type is kept aside, not an error.
    const Bytes wrongWire = {0x0D, 1, 2, 3, 4};
    // 0x0D is field 1 with wire type 5 (1 * 8 + 5), four fixed bytes, while the string fromUserId
    // needs wire type 2. The bytes go to the unknown fields, so the parse succeeds and the string
    // reads as absent.
    auto r = PbcEnv::Process().Decode("DownStreamMessage", wrongWire.data(), wrongWire.size());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->String("fromUserId"), "");
}

TEST(PbcEnv, HexTextDecodesTwoDigitsPerByte) {
    // Upper and lower case may be mixed: "ff" gives 15 * 16 + 15 = 255.
    EXPECT_EQ(PbcEnv::DecodeHex("0A10ff"), (Bytes{0x0A, 0x10, 0xFF}));
    EXPECT_EQ(PbcEnv::DecodeHex("?1"), (Bytes{0x01}));   // not a digit: 0
    // Three digits make 3 / 2 = 1 byte, so the "C" is not looked at.
    EXPECT_EQ(PbcEnv::DecodeHex("ABC"), (Bytes{0xAB}));  // an odd last digit is ignored

    // A separate environment keeps this failed registration away from the one the process shares.
    PbcEnv env;
    const Bytes junk = {0xFF, 0xFF};
    // Both bytes have the varint continuation bit set, so the first tag never ends. Parsing fails
    // before a file is built, which leaves the count at 0.
    EXPECT_FALSE(env.Register(junk.data(), junk.size()));
    EXPECT_EQ(env.MessageTypeCount(), 0u);
}

namespace {

// A schema with every kind of field a payload can have, for comparing the handle's
// bytes with the protocol-buffer library's.
constexpr const char* kEveryKind = R"(
file {
  name: "kinds.proto" package: "t" syntax: "proto2"
  enum_type { name: "Color" value { name: "RED" number: 1 } value { name: "BLUE" number: 2 } }
  message_type {
    name: "Inner"
    field { name: "s" number: 1 label: LABEL_OPTIONAL type: TYPE_STRING }
    field { name: "n" number: 2 label: LABEL_REPEATED type: TYPE_INT32 options { packed: true } }
  }
  message_type {
    name: "All"
    nested_type { name: "Grp" field { name: "g" number: 1 label: LABEL_OPTIONAL type: TYPE_INT32 } }
    field { name: "s32" number: 1 label: LABEL_OPTIONAL type: TYPE_SINT32 }
    field { name: "u64" number: 2 label: LABEL_OPTIONAL type: TYPE_UINT64 }
    field { name: "u32" number: 3 label: LABEL_OPTIONAL type: TYPE_UINT32 }
    field { name: "i64" number: 4 label: LABEL_OPTIONAL type: TYPE_INT64 }
    field { name: "i32" number: 5 label: LABEL_REQUIRED type: TYPE_INT32 }
    field { name: "s64" number: 6 label: LABEL_OPTIONAL type: TYPE_SINT64 }
    field { name: "f32" number: 7 label: LABEL_OPTIONAL type: TYPE_FIXED32 }
    field { name: "f64" number: 8 label: LABEL_OPTIONAL type: TYPE_FIXED64 }
    field { name: "sf32" number: 9 label: LABEL_OPTIONAL type: TYPE_SFIXED32 }
    field { name: "sf64" number: 10 label: LABEL_OPTIONAL type: TYPE_SFIXED64 }
    field { name: "b" number: 11 label: LABEL_OPTIONAL type: TYPE_BOOL }
    field { name: "e" number: 12 label: LABEL_OPTIONAL type: TYPE_ENUM type_name: ".t.Color" }
    field { name: "str" number: 13 label: LABEL_OPTIONAL type: TYPE_STRING }
    field { name: "by" number: 14 label: LABEL_OPTIONAL type: TYPE_BYTES }
    field { name: "inner" number: 15 label: LABEL_OPTIONAL type: TYPE_MESSAGE type_name: ".t.Inner" }
    field { name: "inners" number: 16 label: LABEL_REPEATED type: TYPE_MESSAGE type_name: ".t.Inner" }
    field { name: "strs" number: 17 label: LABEL_REPEATED type: TYPE_STRING }
    field { name: "packed" number: 18 label: LABEL_REPEATED type: TYPE_INT64 options { packed: true } }
    field { name: "unpacked" number: 19 label: LABEL_REPEATED type: TYPE_SINT32 }
    field { name: "colors" number: 20 label: LABEL_REPEATED type: TYPE_ENUM type_name: ".t.Color" }
    field { name: "grp" number: 21 label: LABEL_OPTIONAL type: TYPE_GROUP type_name: ".t.All.Grp" }
    field { name: "dbl" number: 22 label: LABEL_OPTIONAL type: TYPE_DOUBLE }
    field { name: "big" number: 300 label: LABEL_OPTIONAL type: TYPE_STRING }
  }
})";

// The same writes made through the library's reflection, as the handle once made them.
class Reflected {
public:
    // Borrows the message, which must outlive this object. A null pointer stands for a refused
    // AddMessage, and each write on it answers false.
    explicit Reflected(gp::Message* m) : m_(m) {}
    bool Valid() const { return m_ != nullptr; }
    // CPPTYPE_STRING covers both string and bytes fields. A repeated field gets one more item, any
    // other has its value replaced.
    bool SetString(std::string_view name, std::string_view value) {
        const gp::FieldDescriptor* f = Field(name);
        if (!f || f->cpp_type() != gp::FieldDescriptor::CPPTYPE_STRING) return false;
        const auto* r = m_->GetReflection();
        f->is_repeated() ? r->AddString(m_, f, std::string(value)) : r->SetString(m_, f, std::string(value));
        return true;
    }
    // The C++ type of the field decides the conversion. 32-bit fields keep the low half, so -1
    // becomes 4294967295 in a uint32, and a bool takes any value but 0 as true. Fixed and zigzag
    // fields share these cases because they differ only in their encoding.
    bool SetInteger(std::string_view name, int64_t v) {
        const gp::FieldDescriptor* f = Field(name);
        if (!f) return false;
        const auto* r = m_->GetReflection();
        const bool rep = f->is_repeated();
        switch (f->cpp_type()) {
            case gp::FieldDescriptor::CPPTYPE_INT32:
                rep ? r->AddInt32(m_, f, int32_t(v)) : r->SetInt32(m_, f, int32_t(v));
                return true;
            case gp::FieldDescriptor::CPPTYPE_INT64:
                rep ? r->AddInt64(m_, f, v) : r->SetInt64(m_, f, v);
                return true;
            case gp::FieldDescriptor::CPPTYPE_UINT32:
                rep ? r->AddUInt32(m_, f, uint32_t(v)) : r->SetUInt32(m_, f, uint32_t(v));
                return true;
            case gp::FieldDescriptor::CPPTYPE_UINT64:
                rep ? r->AddUInt64(m_, f, uint64_t(v)) : r->SetUInt64(m_, f, uint64_t(v));
                return true;
            case gp::FieldDescriptor::CPPTYPE_BOOL:
                rep ? r->AddBool(m_, f, v != 0) : r->SetBool(m_, f, v != 0);
                return true;
            case gp::FieldDescriptor::CPPTYPE_ENUM:
                // For a proto2 enumeration the library puts a number the schema does not list into
                // the unknown fields instead of the field itself.
                rep ? r->AddEnumValue(m_, f, int(v)) : r->SetEnumValue(m_, f, int(v));
                return true;
            // Float, double, text and message fields end up here, refused.
            default:
                return false;
        }
    }
    Reflected AddMessage(std::string_view name) {
        const gp::FieldDescriptor* f = Field(name);
        // Groups have this C++ type as well, so "grp" is opened in the same way as "inner".
        if (!f || f->cpp_type() != gp::FieldDescriptor::CPPTYPE_MESSAGE) return Reflected(nullptr);
        const auto* r = m_->GetReflection();
        // AddMessage appends a new item at each call, while MutableMessage returns the same
        // sub-message every time.
        return Reflected(f->is_repeated() ? r->AddMessage(m_, f) : r->MutableMessage(m_, f));
    }
    std::string Serialize() const {
        std::string out;
        // The partial form is needed because the required i32 is not set in every case. An empty
        // message pointer gives empty text.
        if (m_) m_->SerializePartialToString(&out);
        return out;
    }

private:
    const gp::FieldDescriptor* Field(std::string_view name) const {
        return m_ ? m_->GetDescriptor()->FindFieldByName(std::string(name)) : nullptr;
    }
    gp::Message* m_;
};

// Writes made to both: what each write answered, then the bytes.
using Writes = void (*)(PbcWriteMessage&, std::vector<bool>&);
using ReflectedWrites = void (*)(Reflected&, std::vector<bool>&);

// One script is instantiated for both the handle and the reflection wrapper. The answers are
// therefore recorded in the same order and can be compared by position.
template <typename W>
void ScalarsAtTheirEdges(W& w, std::vector<bool>& ok) {
    ok.push_back(w.SetInteger("i64", int64_t{-1}));
    ok.push_back(w.SetInteger("i32", int64_t{-5}));  // ten bytes: sign-extended
    // Zigzag encoding turns -1 into 1, a single byte, where the int64 above takes ten for the same
    // value.
    ok.push_back(w.SetInteger("s32", int64_t{-1}));
    // Zigzag maps the lowest value to the highest unsigned one, all 64 bits set.
    ok.push_back(w.SetInteger("s64", INT64_MIN));
    ok.push_back(w.SetInteger("u32", int64_t{-1}));  // its low 32 bits
    // As an unsigned number this is 2 to the power 63, so the top bit must survive.
    ok.push_back(w.SetInteger("u64", INT64_MIN));
    // The value has 33 bits; the fixed 32-bit field keeps 0x23456789.
    ok.push_back(w.SetInteger("f32", int64_t{0x1'2345'6789}));
    ok.push_back(w.SetInteger("f64", int64_t{-2}));
    ok.push_back(w.SetInteger("sf32", int64_t{-3}));
    ok.push_back(w.SetInteger("sf64", INT64_MAX));
    // Any value but 0 counts as true, so the byte written is 1 and not 5.
    ok.push_back(w.SetInteger("b", int64_t{5}));
    // Still written, as a tag and a length of 0, because the field was set.
    ok.push_back(w.SetString("str", ""));
    // The explicit length of 2 keeps the zero byte, which would otherwise end the text.
    ok.push_back(w.SetString("by", std::string_view("\0\xff", 2)));
    // The tag is 300 * 8 + 2 = 2402 and the length 200, both above the 127 that fits in one varint
    // byte.
    ok.push_back(w.SetString("big", std::string(200, 'x')));  // a two-byte tag and length
}

// Fields are set out of order and some twice. The bytes must follow the field numbers: s32 (1),
// i32 (5), str (13), strs (17), then unpacked (19).
template <typename W>
void SetAgainOutOfOrder(W& w, std::vector<bool>& ok) {
    ok.push_back(w.SetString("str", "first"));
    ok.push_back(w.SetInteger("s32", int64_t{7}));
    ok.push_back(w.SetString("str", "second"));  // replaces, keeps its place by number
    ok.push_back(w.SetInteger("i32", int64_t{0}));
    // Replaces the 7, so s32 is written once, as the zigzag value 13.
    ok.push_back(w.SetInteger("s32", int64_t{-7}));
    ok.push_back(w.SetString("strs", "a"));
    // Additions to strs and unpacked alternate, yet each field's items must come out together, in
    // the order they were added.
    ok.push_back(w.SetInteger("unpacked", int64_t{-2}));
    ok.push_back(w.SetString("strs", "b"));
    ok.push_back(w.SetInteger("unpacked", int64_t{3}));
}

// Covers sub-messages, packed numbers and a group. i32 stays unset, so both sides must serialize
// without their required field.
template <typename W>
void NestedAndRepeated(W& w, std::vector<bool>& ok) {
    auto a = w.AddMessage("inners");
    ok.push_back(a.SetString("s", "a"));
    // "n" is packed: 1 and -1 share one record of 1 + 10 = 11 value bytes behind a single tag.
    ok.push_back(a.SetInteger("n", int64_t{1}));
    ok.push_back(a.SetInteger("n", int64_t{-1}));
    auto empty = w.AddMessage("inners");  // written, empty
    ok.push_back(empty.Valid());
    auto inner = w.AddMessage("inner");
    ok.push_back(inner.SetString("s", "x"));
    auto again = w.AddMessage("inner");  // the same sub-message
    // Both "s" and "n" must end up in a single "inner", since the second AddMessage does not start
    // a new one.
    ok.push_back(again.SetInteger("n", int64_t{300}));
    // These take 1, 10 and 6 bytes, so the packed record announces a length of 17.
    for (int64_t v : {int64_t{0}, int64_t{-1}, int64_t{1} << 40}) ok.push_back(w.SetInteger("packed", v));
    // A group has no length; its fields stand between a start tag (21 * 8 + 3 = 171) and an end
    // tag (172).
    auto group = w.AddMessage("grp");
    ok.push_back(group.SetInteger("g", int64_t{9}));
    // Added after the other fields, this third item must still be written next to the first two.
    ok.push_back(w.AddMessage("inners").SetString("s", "c"));
}

// Color lists just 1 and 2. The numbers 7 and -4 are accepted but kept apart, and are written
// after the known fields in the order they came.
template <typename W>
void Enumerations(W& w, std::vector<bool>& ok) {
    ok.push_back(w.SetInteger("e", int64_t{7}));  // not in the schema: after the fields
    ok.push_back(w.SetInteger("colors", int64_t{2}));
    ok.push_back(w.SetInteger("colors", int64_t{-4}));
    ok.push_back(w.SetInteger("colors", int64_t{1}));
    ok.push_back(w.SetInteger("e", int64_t{1}));
    // Replaces the 1, while the 7 set first stays among the unknown fields. "e" therefore appears
    // twice in the bytes, as 2 and later as 7.
    ok.push_back(w.SetInteger("e", int64_t{2}));
    ok.push_back(w.SetInteger("str", int64_t{1}));
}

// Wrong kinds and unknown names, including writes on the handle that a refused AddMessage returns.
template <typename W>
void Refused(W& w, std::vector<bool>& ok) {
    ok.push_back(w.SetInteger("dbl", int64_t{1}));
    ok.push_back(w.SetString("i32", "1"));
    ok.push_back(w.SetInteger("noSuchField", int64_t{1}));
    ok.push_back(w.SetInteger("inner", int64_t{1}));
    auto none = w.AddMessage("i32");
    ok.push_back(none.Valid());
    ok.push_back(none.SetString("s", "x"));
    ok.push_back(w.AddMessage("noSuchField").Valid());
    // The one accepted write shows that the message still works after the refusals. The bytes are
    // just 0x28 0x01, field 5 with the value 1.
    ok.push_back(w.SetInteger("i32", int64_t{1}));
}

}  // namespace

// The handle encodes by itself what the library's reflection wrote: the same bytes and
// the same answers to every write, for every kind of field.
TEST(PbcEnv, WritesTheBytesTheLibraryWrites) {
    gp::FileDescriptorSet set;
    ASSERT_TRUE(gp::TextFormat::ParseFromString(kEveryKind, &set));
    std::string schema;
    // Serialized so that the schema enters through Register as bytes, the way the embedded one
    // does.
    ASSERT_TRUE(set.SerializeToString(&schema));
    // The schema's package is "t" and not the payload package, so its types are found by full name
    // only.
    PbcEnv env;
    ASSERT_TRUE(env.Register(reinterpret_cast<const uint8_t*>(schema.data()), schema.size()));
    // The reference side has its own pool and factory and shares no descriptor with the
    // environment under test.
    gp::DescriptorPool pool;
    ASSERT_TRUE(pool.BuildFile(set.file(0)));
    // Declared after the pool and so destroyed before it, which the factory needs because it
    // refers to the pool's types.
    gp::DynamicMessageFactory factory(&pool);
    const gp::Descriptor* all = pool.FindMessageTypeByName("t.All");
    ASSERT_TRUE(all);

    // Both halves of a pair name the same template; the two function pointer types pick the
    // instantiation for the handle and for the wrapper.
    const std::vector<std::pair<const char*, std::pair<Writes, ReflectedWrites>>> cases = {
        {"scalars at their edges", {ScalarsAtTheirEdges, ScalarsAtTheirEdges}},
        {"set again, out of order", {SetAgainOutOfOrder, SetAgainOutOfOrder}},
        {"nested and repeated", {NestedAndRepeated, NestedAndRepeated}},
        {"enumerations", {Enumerations, Enumerations}},
        {"refused", {Refused, Refused}},
    };
    for (const auto& [name, writes] : cases) {
        SCOPED_TRACE(name);
        // Both sides start from an empty message in each case, so no write carries over to the
        // next.
        auto handle = env.New("t.All");
        ASSERT_TRUE(handle);
        std::unique_ptr<gp::Message> message(factory.GetPrototype(all)->New());
        // The wrapper borrows the message, which the unique_ptr frees at the end of the round.
        Reflected reflected(message.get());
        std::vector<bool> handleAnswers, reflectedAnswers;
        writes.first(*handle, handleAnswers);
        writes.second(reflected, reflectedAnswers);
        // Compared apart from the bytes, because a write could answer differently and still leave
        // the same output.
        EXPECT_EQ(handleAnswers, reflectedAnswers);
        EXPECT_EQ(ToBytes(handle->Serialize()), ToBytes(reflected.Serialize()));
    }
    // A handle on nothing takes no write and writes nothing.
    PbcWriteMessage nothing;
    // A default handle has no message type, so a name cannot be found and the write is refused.
    EXPECT_FALSE(nothing.SetString("str", "x"));
    EXPECT_FALSE(nothing.AddMessage("inner").Valid());
    EXPECT_EQ(nothing.Serialize(), "");
}
