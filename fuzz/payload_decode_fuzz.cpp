// Decodes arbitrary bytes as one of the payload types (chosen by the first byte) and
// reads every field of the result, and of its sub-messages, the lenient way the
// engine's commands do, including indexes past the end.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/stubs/logging.h>

#include "messaging/wire/PayloadDescriptorSet.h"
#include "messaging/wire/PbcEnv.h"

using namespace Kestwin;
namespace gp = google::protobuf;

namespace {

const char* const kTypes[] = {"NotifyMsg",
                              "SyncRequestMsg",
                              "UpStreamMessage",
                              "DownStreamMessages",
                              "DownStreamMessage",
                              "ChannelInvitationInput",
                              "ChannelInfoOutput",
                              "ChannelInfosInput",
                              "ChannelInfosOutput",
                              "GetUserInfoOutput",
                              "GetQNdownloadUrlInput",
                              "GetQNupTokenOutput",
                              "GroupInput",
                              "GroupHashOutput",
                              "ChrmPullMsg",
                              "AddUnpushPeriodInput",
                              "QueryUnpushPeriodOutput",
                              "HistoryMessageInput",
                              "HistoryMessagesOuput",
                              "MPFollowOutput",
                              "MpInfo",
                              "PullMpOutput",
                              "RelationsInput",
                              "DownUserExtendOutput"};

void ReadAll(const PbcReadMessage& m, const gp::Descriptor* type, int depth) {
    if (!type || depth > 8) return;
    for (int i = 0; i < type->field_count(); ++i) {
        const gp::FieldDescriptor* f = type->field(i);
        const std::string& name = f->name();
        int count = m.Size(name);
        if (count < 0 || (!f->is_repeated() && count > 1)) std::abort();
        for (int index = 0; index <= count; ++index) {
            std::string text = m.String(name, index);
            uint32_t high = 0;
            uint32_t low = m.Integer(name, index, &high);
            if (PbcCombine(low, high) != m.Integer(name, index)) std::abort();
            if (index == count && (!text.empty() || low != 0 || high != 0))
                std::abort();  // past the last value everything reads empty
            if (f->message_type()) ReadAll(m.Message(name, index), f->message_type(), depth + 1);
        }
    }
}

// The schema's descriptors, to walk the fields by name.
const gp::DescriptorPool& Schema() {
    static const gp::DescriptorPool* pool = [] {
        auto* p = new gp::DescriptorPool;
        std::vector<uint8_t> bytes = PbcEnv::DecodeHex(kPayloadDescriptorSetHex);
        gp::FileDescriptorSet set;
        if (!set.ParseFromArray(bytes.data(), static_cast<int>(bytes.size())) || set.file_size() != 1 ||
            !p->BuildFile(set.file(0)))
            std::abort();
        return p;
    }();
    return *pool;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // Strings that are not UTF-8 are read as they are; the runtime's complaint about
    // each one is only noise here.
    static const bool quiet = (gp::SetLogHandler(nullptr), true);
    (void)quiet;
    const char* type = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
    PbcEnv& env = PbcEnv::Process();
    auto message = env.Decode(std::string("com.kwin.sdk.") + type, data + 1, size - 1);
    if (!message) return 0;  // an answer without data
    ReadAll(*message, Schema().FindMessageTypeByName(std::string("com.kwin.sdk.") + type), 0);
    return 0;
}
