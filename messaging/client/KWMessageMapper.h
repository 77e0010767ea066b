// KWMessageMapper: the process-wide registry from type names to content classes.
// The first registration of a name wins for the life of the process; one class may
// stand under several names. Registrations (start-up, kit, location sharing) may
// coincide with lookups from any thread: the mapping is guarded by a mutex.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "messaging/client/KWMessageContent.h"

class KWMessageMapper {
public:
    static KWMessageMapper& sharedMapper();

    // False when the name is empty or already mapped.
    bool registerMessageType(const KWContentClass& cls, const std::string& identifier);
    // The first type name registered for a class of that class name.
    std::optional<std::string> messageTypeIdentifierForClass(const std::string& className) const;
    std::optional<KWContentClass> messageClassWithTypeIdenfifier(const std::string& identifier) const;
    // A new content of the registered class, decoded from the bytes; nothing for a
    // name never registered.
    std::shared_ptr<KWMessageContent> messageContentWithTypeIdentifier(const std::string& identifier,
                                                                       const std::optional<std::string>& data) const;
    static std::shared_ptr<KWMessageContent> messageContentWithClass(const std::optional<KWContentClass>& cls,
                                                                     const std::optional<std::string>& data);

    KWMessageMapper(const KWMessageMapper&) = delete;
    KWMessageMapper& operator=(const KWMessageMapper&) = delete;

private:
    KWMessageMapper() = default;
    mutable std::mutex mutex_;
    std::vector<std::pair<std::string, KWContentClass>> mapping_;  // in registration order
};
