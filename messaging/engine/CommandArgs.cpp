#include "messaging/engine/CommandArgs.h"

#include <algorithm>
#include <cstring>

MessageTopic MessageTopicFor(int32_t conversationType, int transferType)
{
    const char* base = "ppMsg";
    switch (conversationType) {
    case 2: base = "pdMsg"; break;
    case 3: base = "pgMsg"; break;
    case 4: base = "chatMsg"; break;
    case 5: base = "pcMsg"; break;
    case 7: base = "pmcMsg"; break;
    case 8: base = "pmpMsg"; break;
    default: break;
    }
    MessageTopic out;
    out.topic = base;
    out.qos = 1;
    if (conversationType == 4)
        return out;
    if (conversationType == 7 || conversationType == 8) {
        out.topic += "N";
        return out;
    }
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

CMessageArgs::CMessageArgs(const char* target, int32_t type, int transferType, const char* name,
                           const char* text, const char* push, const char* data, int64_t id, int persistFlags,
                           PublishAckListener* ack)
    : targetId(ArgText(target)), conversationType(type), objectName(ArgText(name)), content(ArgText(text)),
      pushText(ArgText(push)), pushData(ArgText(data)), messageId(id), flags(persistFlags), listener(ack)
{
    MessageTopic t = MessageTopicFor(type, transferType);
    topic = t.topic;
    qos = t.qos;
}

CGroupArgs::CGroupArgs(const CGroupRecord* records, int count, PublishAckListener* ack) : listener(ack)
{
    if (records && count > 0)
        groups.assign(records, records + count);
    std::stable_sort(groups.begin(), groups.end(), [](const CGroupRecord& a, const CGroupRecord& b) {
        return std::strcmp(a.groupId, b.groupId) < 0;  // byte order: ids are compared as unsigned bytes
    });
}

int CBlockPushArgs::OperationFor(int32_t conversationType, bool set, bool blocked)
{
    int privateKind;
    switch (conversationType) {
    case 1: case 5: case 6: case 7: case 8: privateKind = 1; break;
    case 2: case 3: case 4: privateKind = 0; break;
    default: return -1;
    }
    if (!set)
        return privateKind ? 4 : 5;
    if (blocked)
        return privateKind ? 0 : 2;
    return privateKind ? 1 : 3;
}

std::string CSubscribeArgs::TopicFor(int32_t conversationType, bool follow)
{
    std::string topic = conversationType == 7 ? "mc" : "mp";
    return topic + (follow ? "Follow" : "UnFollow");
}
