// KWChatKept: what a parent made while no store of hers could take it (before her
// chat's first connect, or while her store is held at its open): her drafts and her
// messages, kept in memory (and in a side file, KWKeptWhileHeldFile) until her store
// opens and takes them in. Owned by her chat session (KWChatSession), it ends with it.
// The client fills and empties it (KWIMClientHeldStore.cpp); her chat session reads it
// back (KWChatSession::keptDraft, keptMessages).
//
// Threads: any; each field says which of its locks guards it. The locks are taken in
// the order writing, file, mutex.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class KWMessageContent;

struct KWChatKept {
    struct Message {
        uint32_t type;
        std::string targetId;
        std::optional<std::string> senderUserId;
        std::shared_ptr<KWMessageContent> content;
        int64_t sentTime = 0;  // when she wrote it (ms); 0: unknown (a side file of an older run)
    };
    struct Made {
        std::map<std::pair<uint32_t, std::string>, std::string> drafts;
        std::vector<Message> messages;
    };

    // Held while kept messages go into her store, and while a history is read or a
    // kept message let go: a message is read either kept or stored, never both or neither.
    mutable std::mutex writing;
    // Held across the side file's snapshot and its write: a later snapshot is never
    // overwritten by an earlier one.
    mutable std::mutex file;
    bool keptNowhere = false;  // under file: the last write of her side file failed
    mutable std::mutex mutex;  // guards the fields below
    Made made;
    bool takenIn = false;  // her side file was taken in
    // The kept messages written into her store by this process, by content, with their
    // rows' ids, while a chat may still show them as kept.
    std::vector<std::pair<std::weak_ptr<KWMessageContent>, int64_t>> takenInto;
};
