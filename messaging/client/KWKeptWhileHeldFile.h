// What a parent made while her store was held (a full disk), as the small side file that
// outlives the application's end: her drafts and her messages (each content as its type
// name and encoded body, and the time she wrote it), in her folder beside her store ("kept-while-held.json"), or,
// where that disk refuses it, in its runtime copy (platform/base/RuntimeCopy.h). The
// next start takes it in and writes it into her store once that opens. Plain values;
// any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct KWKeptWhileHeldFile {
    struct Message {
        uint32_t type = 0;
        std::string targetId;
        std::optional<std::string> senderUserId;
        std::string objectName;  // the content's type name
        std::string content;     // its encoded body
        int64_t sentTime = 0;    // when she wrote it (ms); 0: not known
        bool operator==(const Message&) const = default;
    };
    std::map<std::pair<uint32_t, std::string>, std::string> drafts;
    std::vector<Message> messages;

    bool empty() const { return drafts.empty() && messages.empty(); }
    bool operator==(const KWKeptWhileHeldFile&) const = default;

    // The file of the user `userId` under `documents` (the folder her store's folder is
    // in); none for an id that is not one plain path component.
    static std::optional<std::filesystem::path> pathOf(const std::filesystem::path& documents,
                                                       const std::string& userId);
    std::string encode() const;
    // None for a file that is not one; at most `limit` drafts and `limit` messages are
    // read, and an entry missing a field is left out.
    static std::optional<KWKeptWhileHeldFile> decode(std::string_view text, size_t limit);
};
