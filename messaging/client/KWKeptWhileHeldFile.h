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
    // The file is outside input: one larger than this is not read (none is written
    // larger), and an id in it is taken only in the shape the server gives ids
    // (plainId: letters, digits, '_' and '-', at most 64), never as a path.
    static constexpr size_t kMaxBytes = 8u << 20;
    static bool plainId(std::string_view id);
    // What decode left out: entries past the limit, and entries it could not use (a
    // field missing or of the wrong kind, an id of another shape).
    struct LeftOut {
        size_t pastLimit = 0;
        size_t unusable = 0;
    };
    // None for a file that is not one; at most `limit` drafts and `limit` messages are
    // read; what is left out is counted into `left`, when given.
    static std::optional<KWKeptWhileHeldFile> decode(std::string_view text, size_t limit, LeftOut* left = nullptr);
    // Reads the file kept at `path` (or its runtime copy, where that is the newer) as
    // decode does: none when there is none or it cannot be taken in (too large, not
    // one); what was refused or left out is told in `said`, one line, and the file is
    // left as it is.
    static std::optional<KWKeptWhileHeldFile> read(const std::filesystem::path& path, size_t limit, std::string* said);
};
