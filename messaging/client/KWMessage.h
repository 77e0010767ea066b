// KWMessage: one message as the client library hands it out: conversation, ids,
// direction, sender, statuses, times, type name and decoded content. Made by the
// facade for each send, each received message and each stored one read back. A copy
// shares the content object. Not synchronised: one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "messaging/client/KWMessageContent.h"
#include "platform/base/JsonFwd.h"

struct CMessageRecord;

inline constexpr uint32_t kKWMessageDirectionSend = 1;
inline constexpr uint32_t kKWMessageDirectionReceive = 2;
// The id of a message her store has not taken (kept while it was held, or refused):
// the store's own kKWStoreRefused, which the client checks is the same.
inline constexpr int64_t kKWMessageIdNotStored = -2;

class KWMessage {
public:
    KWMessage() = default;
    // An outgoing message: the type name from the registry, the send time now.
    KWMessage(uint32_t conversationType, std::optional<std::string> targetId, uint32_t direction, int64_t messageId,
              std::shared_ptr<KWMessageContent> content);

    // From a store row dictionary (snake_case keys; integers may be numeric texts).
    static std::shared_ptr<KWMessage> messageWithJSON(const base::Json& row);
    // From an engine record; the content through the registry (a record without a
    // type name gets a base content holding the raw body).
    static std::shared_ptr<KWMessage> fromRecord(const CMessageRecord& record, bool withExtra);

    base::Json encodeWithCoder() const;
    static std::shared_ptr<KWMessage> initWithCoder(const base::Json& archive);

    uint32_t conversationType = 0;
    std::optional<std::string> targetId;
    int64_t messageId = 0;
    uint32_t messageDirection = 0;
    std::optional<std::string> senderUserId;
    uint32_t receivedStatus = 0;
    uint32_t sentStatus = 0;
    int64_t receivedTime = 0;
    int64_t sentTime = 0;
    std::optional<std::string> objectName;
    std::shared_ptr<KWMessageContent> content;
    std::optional<std::string> extra;
};

// The text of an engine buffer, absent when it holds none.
class CDataBuffer;
std::optional<std::string> convertDataBuffer(const CDataBuffer& buffer);
