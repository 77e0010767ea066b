// The notice and control contents that servers and systems send: information,
// contact, profile, command, discussion and group notices (stored, not counted), the
// read receipt, and the body-less customer-service hand-shake and suspend (never
// stored). Notices read their body "keeping": a body that is not a JSON object is
// kept whole in rawJSONData. Kept together because each is a few string fields over
// one shared reader. Plain values; one thread at a time.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "messaging/client/KWMessageContent.h"

// A notice whose body is a fixed list of string fields.
class KWStringFieldsNotification : public KWMessageContent {
public:
    // Walks fields() and skips those that are absent, so a notice with nothing set still encodes,
    // as an empty object.
    std::optional<std::string> encode() const override;
    // Replaces every field from the body; a subclass only supplies the list and does not need its
    // own decoder.
    void decodeWithData(const std::optional<std::string>& data) override;

protected:
    using Fields = std::vector<std::pair<const char*, std::optional<std::string>*>>;
    // Pairs each JSON key with the address of the member that holds it. The pointers lead into
    // this very object, so the list must be built afresh for each use and not kept beyond the
    // object or applied to a copy.
    virtual Fields fields() = 0;
    // Governs both directions: when true, encode() adds the sender under "user" and
    // decodeWithData() reads it back.
    virtual bool carriesUser() const { return false; }
};

// The smallest text notice: a message and an extra string, neither interpreted here. A sender set
// on it is not written, since carriesUser() stays false.
class KWInformationNotificationMessage : public KWStringFieldsNotification {
public:
    KW_CONTENT_TYPE("KW:InfoNtf", 1)
    static std::shared_ptr<KWInformationNotificationMessage> notificationWithMessage(std::optional<std::string> message,
                                                                                     std::optional<std::string> extra);
    std::optional<std::string> message, extra;

protected:
    // Strings used here are keys of the wire format; renaming a member is free, renaming a key
    // breaks bodies already stored or sent.
    Fields fields() override { return {{"message", &message}, {"extra", &extra}}; }
};

// A notice about a contact operation between two user ids. Among the field-list notices here it
// alone carries the sender and supports archiving.
class KWContactNotificationMessage : public KWStringFieldsNotification {
public:
    KW_CONTENT_TYPE("KW:ContactNtf", 1)
    static std::shared_ptr<KWContactNotificationMessage> notificationWithOperation(
        std::optional<std::string> operation, std::optional<std::string> sourceUserId,
        std::optional<std::string> targetUserId, std::optional<std::string> message, std::optional<std::string> extra);
    // Goes together with the two coder methods below; the base versions would archive an empty
    // object and restore nothing.
    bool supportsArchiving() const override { return true; }
    base::Json encodeWithCoder() const override;
    void initWithCoder(const base::Json& archive) override;
    std::optional<std::string> operation, sourceUserId, targetUserId, message, extra;

protected:
    // This list serves the message body and the archive alike, so changing a key changes both
    // formats at once.
    Fields fields() override {
        return {{"operation", &operation},
                {"sourceUserId", &sourceUserId},
                {"targetUserId", &targetUserId},
                {"message", &message},
                {"extra", &extra}};
    }
    bool carriesUser() const override { return true; }
};

// Carries an operation with its data as one opaque string; JSON inside data is not parsed, and is
// escaped as text when the body is written.
class KWProfileNotificationMessage : public KWStringFieldsNotification {
public:
    KW_CONTENT_TYPE("KW:ProfileNtf", 1)
    static std::shared_ptr<KWProfileNotificationMessage> notificationWithOperation(std::optional<std::string> operation,
                                                                                   std::optional<std::string> data,
                                                                                   std::optional<std::string> extra);
    std::optional<std::string> operation, data, extra;

protected:
    Fields fields() override { return {{"operation", &operation}, {"data", &data}, {"extra", &extra}}; }
};

// A named command with a string of data. Nothing here acts on the name; the class only transports
// it.
class KWCommandNotificationMessage : public KWStringFieldsNotification {
public:
    KW_CONTENT_TYPE("KW:CmdNtf", 1)
    static std::shared_ptr<KWCommandNotificationMessage> notificationWithName(std::optional<std::string> name,
                                                                              std::optional<std::string> data);
    std::optional<std::string> name, data;

protected:
    Fields fields() override { return {{"name", &name}, {"data", &data}}; }
};

// Tells of an operation on a group and who performed it. The meaning of data depends on the
// operation and is left to the reader of the notice.
class KWGroupNotificationMessage : public KWStringFieldsNotification {
public:
    KW_CONTENT_TYPE("KW:GrpNtf", 1)
    static std::shared_ptr<KWGroupNotificationMessage> notificationWithOperation(
        std::optional<std::string> operation, std::optional<std::string> operatorUserId,
        std::optional<std::string> data, std::optional<std::string> message, std::optional<std::string> extra);
    // The declaration order differs from that in fields(), which does no harm because values are
    // matched by key, not by position.
    std::optional<std::string> operatorUserId, operation, data, message, extra;

protected:
    Fields fields() override {
        return {{"operation", &operation},
                {"operatorUserId", &operatorUserId},
                {"data", &data},
                {"message", &message},
                {"extra", &extra}};
    }
};

// Types: 1 invite, 2 quit, 3 rename, 4 remove, 5 invite switch.
class KWDiscussionNotificationMessage : public KWMessageContent {
public:
    // Flag 1 sets the stored bit without the counted one, so a notice shows in the history but
    // does not raise the unread count.
    KW_CONTENT_TYPE("KW:DizNtf", 1)
    // Absent operator and extension become "".
    static std::shared_ptr<KWDiscussionNotificationMessage> notificationWithType(int64_t type,
                                                                                 std::optional<std::string> operatorId,
                                                                                 std::optional<std::string> extension);
    std::optional<std::string> encode() const override;
    void decodeWithData(const std::optional<std::string>& data) override;
    // Archiving includes the numeric type along with the strings, under keys that differ from the
    // body's in one case.
    bool supportsArchiving() const override { return true; }
    base::Json encodeWithCoder() const override;
    void initWithCoder(const base::Json& archive) override;

    int64_t type = 0;
    // Both are set after notificationWithType(), but may be absent after decoding, so readers have
    // to test them.
    std::optional<std::string> operatorId, extension;
};

// Carries one time up to which messages count as read, in the unit the sender used; the factory's
// parameter names milliseconds.
class KWHasReadNotificationMessage : public KWMessageContent {
public:
    // Flag 0 has neither bit set: the receipt is not kept in the store and not counted as unread.
    KW_CONTENT_TYPE("KW:ReadNtf", 0)
    static std::shared_ptr<KWHasReadNotificationMessage> notificationWithLastMessageSendTime(int64_t ms);
    std::optional<std::string> encode() const override;
    void decodeWithData(const std::optional<std::string>& data) override;

    // 0 means not set and is left out of the encoded body.
    int64_t lastMessageSendTime = 0;
};

// A signal whose type name is the whole message.
class KWHandShakeMessage : public KWMessageContent {
public:
    KW_CONTENT_TYPE("KW:HsMsg", 0)
    std::optional<std::string> encode() const override { return std::nullopt; }
    // Overridden to do nothing because the base version would keep any received body in
    // rawJSONData.
    void decodeWithData(const std::optional<std::string>&) override {}
};

// Like the hand-shake, it says everything through its type name.
class KWSuspendMessage : public KWMessageContent {
public:
    KW_CONTENT_TYPE("KW:SpMsg", 0)
    std::optional<std::string> encode() const override { return std::nullopt; }
    // Drops whatever arrives, so rawJSONData stays absent even when a body was sent.
    void decodeWithData(const std::optional<std::string>&) override {}
};
