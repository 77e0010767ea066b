#include "messaging/client/KWKeptWhileHeldFile.h"

#include <algorithm>

#include "platform/base/Files.h"
#include "platform/base/Json.h"

std::optional<std::filesystem::path> KWKeptWhileHeldFile::pathOf(const std::filesystem::path& documents,
                                                                 const std::string& userId) {
    auto folder = base::confinedJoin(documents, userId);
    if (!folder) return std::nullopt;
    return *folder / "kept-while-held.json";
}

std::string KWKeptWhileHeldFile::encode() const {
    base::Json out = base::Json::object();
    out["drafts"] = base::Json::array();
    for (const auto& [key, text] : drafts)
        out["drafts"].push_back({{"type", key.first}, {"target", key.second}, {"text", text}});
    out["messages"] = base::Json::array();
    for (const auto& m : messages) {
        base::Json entry = {{"type", m.type}, {"target", m.targetId}, {"name", m.objectName}, {"content", m.content}};
        if (m.senderUserId) entry["sender"] = *m.senderUserId;
        if (m.sentTime > 0) entry["time"] = m.sentTime;
        out["messages"].push_back(std::move(entry));
    }
    return out.dump(-1, ' ', false, base::Json::error_handler_t::replace);
}

std::optional<KWKeptWhileHeldFile> KWKeptWhileHeldFile::decode(std::string_view text, size_t limit) {
    auto json = base::parseJson(text);
    if (!json || !json->is_object()) return std::nullopt;
    KWKeptWhileHeldFile kept;
    auto textOf = [](const base::Json& entry, const char* key) -> const std::string* {
        auto it = entry.find(key);
        return it != entry.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
    };
    auto type = [](const base::Json& entry) -> std::optional<uint32_t> {
        auto it = entry.find("type");
        if (it == entry.end() || !it->is_number_unsigned()) return std::nullopt;
        return static_cast<uint32_t>(it->get<uint64_t>());
    };
    if (auto drafts = json->find("drafts"); drafts != json->end() && drafts->is_array())
        for (const auto& entry : *drafts) {
            if (kept.drafts.size() >= limit) break;
            if (!entry.is_object()) continue;
            const auto kind = type(entry);
            const auto* target = textOf(entry, "target");
            const auto* words = textOf(entry, "text");
            if (kind && target && !target->empty() && words) kept.drafts[{*kind, *target}] = *words;
        }
    if (auto messages = json->find("messages"); messages != json->end() && messages->is_array())
        for (const auto& entry : *messages) {
            if (kept.messages.size() >= limit) break;
            if (!entry.is_object()) continue;
            const auto kind = type(entry);
            const auto* target = textOf(entry, "target");
            const auto* name = textOf(entry, "name");
            const auto* content = textOf(entry, "content");
            if (!kind || !target || target->empty() || !name || name->empty() || !content) continue;
            Message m{*kind, *target, std::nullopt, *name, *content};
            if (const auto* sender = textOf(entry, "sender")) m.senderUserId = *sender;
            if (auto time = entry.find("time"); time != entry.end() && time->is_number_integer())
                m.sentTime = std::max<int64_t>(0, time->get<int64_t>());
            kept.messages.push_back(std::move(m));
        }
    return kept;
}
