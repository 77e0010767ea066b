// KWMessageContent: the base of every message content: a type name and a
// persistence flag per class, a JSON body written by encode() and read by
// decodeWithData(), the sender identity carried under "user", and the raw body kept
// when it could not be read. The base class itself ("KW:UdfMsg") keeps every body
// unparsed. Contents are plain values owned by their message or their builder; one
// thread at a time.
//
// A content class declares its type name and flag once with KW_CONTENT_TYPE; the
// registry (KWMessageMapper) knows classes through KWContentClass::of<T>().
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>

#include "messaging/client/KWDictionary.h"
#include "messaging/client/KWUserInfo.h"
#include "platform/base/Json.h"

// Bits of the persistence flag.
inline constexpr unsigned kKWPersistentStored = 1;   // kept in the local store
inline constexpr unsigned kKWPersistentCounted = 2;  // counts as unread

class KWMessageContent {
public:
    virtual ~KWMessageContent() = default;

    static std::string getObjectName() { return "KW:UdfMsg"; }
    static unsigned persistentFlag() { return 3; }
    // The class's type name and flag, reached through an instance.
    virtual std::string objectName() const { return getObjectName(); }
    virtual unsigned flags() const { return persistentFlag(); }
    // False for classes that take no part in sending and decoding (the base's own
    // contract is the coding one, so every class here answers true).
    virtual bool conformsToCoding() const { return true; }

    // The JSON body, or nothing (the base and body-less contents).
    virtual std::optional<std::string> encode() const { return std::nullopt; }
    // Absent data changes nothing.
    virtual void decodeWithData(const std::optional<std::string>& data) {
        if (data) rawJSONData = *data;
    }
    // The conversation list's one-line summary, for the types that have one.
    virtual std::optional<std::string> conversationDigest() const { return std::nullopt; }

    // Reads a "user" value into senderUserInfo; anything but an object changes nothing.
    void decodeUserInfo(const base::Json& value);

    // Archiving, for the types that support it.
    virtual bool supportsArchiving() const { return false; }
    virtual base::Json encodeWithCoder() const { return base::Json::object(); }
    virtual void initWithCoder(const base::Json& archive) { (void)archive; }

    std::shared_ptr<KWUserInfo> senderUserInfo;
    std::optional<std::string> rawJSONData;

protected:
    // Adds "user" when a sender is set ("name" always written, through the fallback).
    void writeUser(base::Json& body) const;
    // The body as an object, or nothing when it is not JSON or not an object.
    static std::optional<KWDictionary> parseObject(const std::optional<std::string>& data);
    // The body as it parses: nothing for a parse error.
    static std::optional<base::Json> parse(const std::optional<std::string>& data);
    // Compact text of a body object.
    static std::optional<std::string> write(const base::Json& body);
};

// Declares a content class's type name and persistence flag.
#define KW_CONTENT_TYPE(NAME, FLAG)                                     \
    static std::string getObjectName() { return NAME; }                 \
    static unsigned persistentFlag() { return FLAG; }                   \
    std::string objectName() const override { return getObjectName(); } \
    unsigned flags() const override { return persistentFlag(); }

// A content class as the registry knows it: its C++ class name, its type name and
// flag, and how to make an empty instance.
struct KWContentClass {
    std::string className;
    std::string objectName;
    unsigned persistentFlag = 0;
    std::function<std::shared_ptr<KWMessageContent>()> create;

    template <class T>
    static KWContentClass of() {
        return {typeid(T).name(), T::getObjectName(), T::persistentFlag(),
                [] { return std::static_pointer_cast<KWMessageContent>(std::make_shared<T>()); }};
    }
};

// The C++ class name of a content instance, as KWContentClass::className gives it.
inline std::string contentClassName(const KWMessageContent& content) { return typeid(content).name(); }

// True when the content is exactly of class T (not a subclass).
template <class T>
bool isExactly(const KWMessageContent* content) {
    return content && typeid(*content) == typeid(T);
}
