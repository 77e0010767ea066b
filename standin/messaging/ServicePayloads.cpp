/*
 * Turns stored messages and single texts into protobuf payloads, and payloads back into readable
 * messages, through the process-wide PbcEnv. An answer starts with New, is filled in and goes to
 * Reply, which serializes it and leaves the status at its default; Status does the opposite and
 * sets only the status. TextOf and TextReply build on these for queries that carry one text.
 */
#include "standin/messaging/ServicePayloads.h"

#include <algorithm>

#include "messaging/wire/Md5.h"

namespace standin::payload {

using Kestwin::PbcEnv;
using Kestwin::PbcReadMessage;
using Kestwin::PbcWriteMessage;

PbcReadMessage Read(const std::string& type, const std::string& bytes) {
    auto message = PbcEnv::Process().Decode(type, bytes.data(), bytes.size());
    // Decoding zero bytes yields a message with no fields set, so there is something to
    // dereference below.
    if (!message) message = PbcEnv::Process().Decode(type, nullptr, 0);
    return std::move(*message);
}

PbcWriteMessage New(const std::string& type) { return std::move(*PbcEnv::Process().New(type)); }

QueryReply Reply(const PbcWriteMessage& message) {
    QueryReply reply;
    reply.payload = message.Serialize();
    // The length is given explicitly because the second byte is zero and would otherwise end the
    // string.
    if (reply.payload.empty())  // a successful answer always carries data
        reply.payload = std::string("\x08\x00", 2);
    return reply;
}

std::string TextOf(const std::string& bytes) { return Read("AddUnpushPeriodInput", bytes).String("startTime"); }

QueryReply TextReply(const std::string& text) {
    PbcWriteMessage out = New("AddUnpushPeriodInput");
    out.SetString("startTime", text);
    return Reply(out);
}

QueryReply Status(uint16_t status) {
    QueryReply reply;
    reply.status = status;
    return reply;
}

void Fill(PbcWriteMessage& out, const MessagingService::Message& m) {
    out.SetString("fromUserId", m.fromUserId);
    out.SetInteger("type", int64_t{m.type});
    if (!m.groupId.empty()) out.SetString("groupId", m.groupId);
    out.SetString("classname", m.classname);
    out.SetString("content", m.content);
    out.SetInteger("dataTime", m.dataTime);
    out.SetInteger("status", m.status);
}

// Takes a copy, so sorting leaves the caller's list alone. Order does not matter: b, a and a, b
// both hash "ab".
std::string Hash(std::vector<std::string> ids) {
    std::sort(ids.begin(), ids.end());
    std::string joined;
    for (const auto& id : ids) joined += id;
    return Kestwin::Md5Hex(joined);
}

}  // namespace standin::payload
