/*
 * Keeps type names and their content classes in a list searched from the front, and builds
 * contents from it. Decoding by name goes in two steps: the class is copied out under the lock,
 * then the instance is made and decoded with the lock released, so a decoder may itself use the
 * mapper.
 */
#include "messaging/client/KWMessageMapper.h"

KWMessageMapper& KWMessageMapper::sharedMapper() {
    // Allocated once and not deleted, so a lookup during process exit still finds a live mapper.
    static KWMessageMapper* mapper = new KWMessageMapper();
    return *mapper;
}

bool KWMessageMapper::registerMessageType(const KWContentClass& cls, const std::string& identifier) {
    if (identifier.empty()) return false;
    std::lock_guard lock(mutex_);
    // Check and append share one lock, so two threads cannot both register the same name.
    for (auto& [name, c] : mapping_)
        if (name == identifier) return false;
    mapping_.emplace_back(identifier, cls);
    return true;
}

std::optional<std::string> KWMessageMapper::messageTypeIdentifierForClass(const std::string& className) const {
    std::lock_guard lock(mutex_);
    for (auto& [name, c] : mapping_)
        if (c.className == className) return name;
    return std::nullopt;
}

std::optional<KWContentClass> KWMessageMapper::messageClassWithTypeIdenfifier(const std::string& identifier) const {
    std::lock_guard lock(mutex_);
    for (auto& [name, c] : mapping_)
        if (name == identifier) return c;
    return std::nullopt;
}

std::shared_ptr<KWMessageContent> KWMessageMapper::messageContentWithTypeIdentifier(
    const std::string& identifier, const std::optional<std::string>& data) const {
    auto cls = messageClassWithTypeIdenfifier(identifier);
    if (!cls) return nullptr;
    return messageContentWithClass(cls, data);
}

std::shared_ptr<KWMessageContent> KWMessageMapper::messageContentWithClass(const std::optional<KWContentClass>& cls,
                                                                           const std::optional<std::string>& data) {
    // An absent class or a missing create function gives null instead of a call through an empty
    // std::function.
    if (!cls || !cls->create) return nullptr;
    auto content = cls->create();
    if (content && content->conformsToCoding()) content->decodeWithData(data);
    return content;
}
