/*
 * Drafts and messages become one JSON object with two arrays, and come back from it under bounds
 * on size and count. Writing leaves out an unknown sender or time, and reading gives a missing one
 * its default, so a value survives the round trip. Reading from disk checks the size first, then
 * decodes entry by entry, and words whatever was refused or left out as one line for the caller.
 */
#include "messaging/client/KWKeptWhileHeldFile.h"

#include <algorithm>
#include <cstdint>

#include "platform/base/Files.h"
#include "platform/base/Json.h"
#include "platform/base/RuntimeCopy.h"

std::optional<std::filesystem::path> KWKeptWhileHeldFile::pathOf(const std::filesystem::path& documents,
                                                                 const std::string& userId) {
    // The user id becomes a folder name, so the join must stay under `documents`; an id such as
    // "../x" yields no path.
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
    // The replace handler writes a replacement character for bytes that are not UTF-8; the default
    // one would throw, and one bad draft would lose the whole file.
    return out.dump(-1, ' ', false, base::Json::error_handler_t::replace);
}

bool KWKeptWhileHeldFile::plainId(std::string_view id) {
    if (id.empty() || id.size() > 64) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

std::optional<KWKeptWhileHeldFile> KWKeptWhileHeldFile::decode(std::string_view text, size_t limit, LeftOut* left) {
    // Holds for text handed in directly too, not only for what read has already bounded.
    if (text.size() > kMaxBytes) return std::nullopt;
    auto json = base::parseJson(text);
    if (!json || !json->is_object()) return std::nullopt;
    KWKeptWhileHeldFile kept;
    LeftOut counted;
    // The pointer returned leads into `json`, so it is good only while that document lives; null
    // means missing or not a string.
    auto textOf = [](const base::Json& entry, const char* key) -> const std::string* {
        auto it = entry.find(key);
        return it != entry.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
    };
    auto type = [](const base::Json& entry) -> std::optional<uint32_t> {
        auto it = entry.find("type");
        // A type of -1 is not unsigned and 4294967296 is above UINT32_MAX; both are refused here,
        // before the cast could wrap them to another type.
        if (it == entry.end() || !it->is_number_unsigned() || it->get<uint64_t>() > UINT32_MAX) return std::nullopt;
        return static_cast<uint32_t>(it->get<uint64_t>());
    };
    auto targetOf = [&](const base::Json& entry) -> const std::string* {
        const auto* target = textOf(entry, "target");
        return target && plainId(*target) ? target : nullptr;
    };
    // Only usable entries count towards the limit, and once it is reached the rest are counted
    // without being looked at. With a limit of 2, the entries bad, good, good, good give two
    // taken, one unusable and one past the limit.
    auto each = [&](const char* key, size_t taken, const auto& take) {
        auto list = json->find(key);
        if (list == json->end() || !list->is_array()) return;
        for (const auto& entry : *list) {
            if (taken >= limit) {
                ++counted.pastLimit;
            } else if (entry.is_object() && take(entry)) {
                ++taken;
            } else {
                ++counted.unusable;
            }
        }
    };
    each("drafts", 0, [&](const base::Json& entry) {
        const auto kind = type(entry);
        const auto* target = targetOf(entry);
        const auto* words = textOf(entry, "text");
        if (!kind || !target || !words) return false;
        // A later draft of the same conversation replaces the earlier one, though both count
        // towards the limit.
        kept.drafts[{*kind, *target}] = *words;
        return true;
    });
    each("messages", 0, [&](const base::Json& entry) {
        const auto kind = type(entry);
        const auto* target = targetOf(entry);
        const auto* name = textOf(entry, "name");
        const auto* content = textOf(entry, "content");
        const auto* sender = textOf(entry, "sender");
        if (!kind || !target || !name || name->empty() || !content) return false;
        // A missing sender is allowed, but one that is present and malformed refuses the whole
        // message, so it is never taken in as a message without a sender.
        if (entry.contains("sender") && !(sender && plainId(*sender))) return false;
        Message m{*kind, *target, std::nullopt, *name, *content};
        if (sender) m.senderUserId = *sender;
        if (auto time = entry.find("time"); time != entry.end() && time->is_number_integer())
            m.sentTime = std::max<int64_t>(0, time->get<int64_t>());
        kept.messages.push_back(std::move(m));
        return true;
    });
    if (left) *left = counted;
    return kept;
}

std::optional<KWKeptWhileHeldFile> KWKeptWhileHeldFile::read(const std::filesystem::path& path, size_t limit,
                                                             std::string* said) {
    // Cleared first, so an empty `said` afterwards means there was nothing to tell; the caller
    // must pass a string.
    said->clear();
    bool tooLarge = false;
    const auto text = base::readKept(path, kMaxBytes, &tooLarge);
    const std::string what = "the file of what was made while the store was held (" + path.string() + ")";
    if (tooLarge) {
        *said = what + " is larger than " + std::to_string(kMaxBytes >> 20) + " MB; it is left as it is";
        return std::nullopt;
    }
    // No text for a reason other than size: nothing is returned and `said` stays empty.
    if (!text) return std::nullopt;
    LeftOut left;
    auto file = decode(*text, limit, &left);
    if (!file) {
        *said = what + " could not be read; it is left as it is";
    } else if (left.pastLimit || left.unusable) {
        *said = what + ": " + std::to_string(left.pastLimit) + " entries past the " + std::to_string(limit) +
                " kept and " + std::to_string(left.unusable) +
                " unusable ones (a field missing, an odd id) were left out";
    }
    return file;
}
