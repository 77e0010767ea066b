// The messaging service's payload helpers: reading and writing the protocol's
// protobuf payloads by message type, the shapes of a query's answer, and the id-list
// hash that group and follow comparisons use. Shared by MessagingService and its
// query handlers; stateless, callable from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "messaging/wire/PbcEnv.h"
#include "standin/messaging/MessagingService.h"

namespace standin::payload {

// The payload as `type`; an unreadable payload reads as an empty message.
Kestwin::PbcReadMessage Read(const std::string& type, const std::string& bytes);
Kestwin::PbcWriteMessage New(const std::string& type);
// A successful answer carrying `message` (never an empty payload).
QueryReply Reply(const Kestwin::PbcWriteMessage& message);
// Many queries carry their one text, and answer with one, as the "startTime" of an
// AddUnpushPeriodInput.
std::string TextOf(const std::string& bytes);
QueryReply TextReply(const std::string& text);
// An answer with this status and no data.
QueryReply Status(uint16_t status);
// Writes a stored message as the server hands it out (DownStreamMessage).
void Fill(Kestwin::PbcWriteMessage& out, const MessagingService::Message& message);
// The MD5 of the sorted ids, joined.
std::string Hash(std::vector<std::string> ids);

}  // namespace standin::payload
