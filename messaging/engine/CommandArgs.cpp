/*
 * Turns a launcher's raw inputs into the values the commands read. A message's topic and QoS are
 * worked out once, while its holder is built, from conversation type and transfer type. The
 * push-block operation and the subscription topic come from static helpers instead, and the caller
 * stores their results in the holder itself, so those fields must be set to match the others.
 */
#include "messaging/engine/CommandArgs.h"

#include <algorithm>
#include <cstring>

#include "messaging/wire/SendTopic.h"

using namespace ConversationType;

MessageTopic MessageTopicFor(int32_t conversationType, int transferType) {
    std::string_view prefix = Kestwin::SendTopicPrefix(conversationType);
    // A type without a prefix of its own goes out on the private chat's topic.
    if (prefix.empty()) prefix = Kestwin::SendTopicPrefix(kPrivate);
    MessageTopic out;
    out.topic = std::string(prefix) + std::string(Kestwin::kSendTopicMark);
    out.qos = 1;
    if (conversationType == kChatRoom) return out;
    if (conversationType == kAppPublicService || conversationType == kPublicService) {
        out.topic += "N";
        return out;
    }
    // A private chat gives "ppMsgS" at QoS 0 for transfer type 1, and "ppMsgP" at QoS 1 for 3.
    if (transferType == 1) {
        out.topic += "S";
        out.qos = 0;
    } else if (transferType == 2) {
        out.topic += "N";
    } else {
        out.topic += "P";
    }
    return out;
}

CMessageArgs::CMessageArgs(const char* target, int32_t type, int transferType, const char* name, const char* text,
                           const char* push, const char* data, int64_t id, int persistFlags, PublishAckListener* ack)
    : targetId(ArgText(target)),
      conversationType(type),
      objectName(ArgText(name)),
      content(ArgText(text)),
      pushText(ArgText(push)),
      pushData(ArgText(data)),
      messageId(id),
      flags(persistFlags),
      listener(ack) {
    MessageTopic t = MessageTopicFor(type, transferType);
    topic = t.topic;
    qos = t.qos;
}

CGroupArgs::CGroupArgs(const CGroupRecord* records, int count, PublishAckListener* ack) : listener(ack) {
    if (records && count > 0) groups.assign(records, records + count);
    // Stable, so records with equal ids keep the caller's order.
    std::stable_sort(groups.begin(), groups.end(), [](const CGroupRecord& a, const CGroupRecord& b) {
        return std::strcmp(a.groupId, b.groupId) < 0;  // byte order: ids are compared as unsigned bytes
    });
}

int CBlockPushArgs::OperationFor(int32_t conversationType, bool set, bool blocked) {
    int privateKind;
    switch (conversationType) {
        case kPrivate:
        case kCustomerService:
        case kSystem:
        case kAppPublicService:
        case kPublicService:
            privateKind = 1;
            break;
        case kDiscussion:
        case kGroup:
        case kChatRoom:
            privateKind = 0;
            break;
        default:
            return -1;
    }
    // A query ignores `blocked`. For a group, query is 5, set blocked 2 and set not blocked 3.
    if (!set) return privateKind ? 4 : 5;
    if (blocked) return privateKind ? 0 : 2;
    return privateKind ? 1 : 3;
}

std::string CSubscribeArgs::TopicFor(int32_t conversationType, bool follow) {
    std::string topic = conversationType == kAppPublicService ? "mc" : "mp";
    return topic + (follow ? "Follow" : "UnFollow");
}
