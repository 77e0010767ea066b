// KWChatSession: the parent's chat from her sign-in to her session's end. It is made
// when she signs in, from who she is (her user id, known before any connect), and
// holds the store writer bound to her: every write the client makes for her (a send,
// a draft, a delete, a clear, a mark, what is kept while her store cannot take it)
// goes through it, so nothing she makes is ever written as whoever's store file
// happens to be open. It holds her chat's state too: whether her chat has connected,
// whether her store is held at its open, and what she made while no store of hers
// could take it (KWChatKept). Its end (with her session's) unbinds it: nothing is
// written through it after, and what was kept for her and not yet written goes with it
// (its side file stays for her next start).
//
// The app's parent chat makes one at each sign-in and gives it to the client, whose
// connection is then hers; the chat, the conversation list and the teachers' list are
// handed it as they open, keep it, and pass it to every write and send they make.
//
// Who makes one: its constructor takes a Key, and only these make a key (the
// compiler holds it):
// - the app's parent chat (app::ParentChat), for the parent signing in;
// - the client (KWIMClient), for the user its connect names when no chat session was
//   begun (a program over the library alone);
// - tests and benchmarks, through ChatSessionForTest (testing/ChatSessionForTest.h),
//   defined in the client's testing library alone: production code may not include
//   its header (the include check, ctest layers.includes), and a program that calls
//   or defines it does not link.
// ctest compile_fails.client_writes_as_its_parent shows that a client file that makes
// one without a key, or with a key made there, does not compile, and that one that
// calls or defines the test maker does not link; compile_fails.command_writes_as_its_owner
// that a command, which sees no header declaring it, cannot make one.
//
// Threads: any. Its user never changes; its end and its flags are atomics, its kept
// state has locks of its own.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "messaging/client/KWChatKept.h"

class CBoundWriter;
class KWIMClient;
class KWMessage;
namespace app {
class ParentChat;
}

class KWChatSession {
public:
    // The pass to a chat session's constructor: only its friends make one, and no one
    // can copy it, so it is made at the call.
    class Key {
    public:
        Key(const Key&) = delete;
        Key& operator=(const Key&) = delete;

    private:
        friend class app::ParentChat;
        friend class KWIMClient;
        // Declared for its callers in testing/ChatSessionForTest.h alone.
        friend std::shared_ptr<KWChatSession> ChatSessionForTest(std::string userId);
        Key() {}
    };

    // Public so that std::make_shared reaches it; the key is what only the makers hold.
    KWChatSession(const Key&, std::string userId);
    KWChatSession(const KWChatSession&) = delete;
    KWChatSession& operator=(const KWChatSession&) = delete;

    // Her user id; empty for a session without a parent, which writes nothing.
    const std::string& userId() const { return userId_; }
    // The writer bound to her; bound to no one (writing nothing) once ended.
    CBoundWriter writer() const;
    // Whether `userId` is hers and the session still lasts.
    bool isFor(const std::string& userId) const { return !ended() && !userId_.empty() && userId == userId_; }
    // `chat`'s writer, bound to no one for no session.
    static CBoundWriter writerOf(const std::shared_ptr<KWChatSession>& chat);
    // `chat`'s user while it lasts, else "".
    static std::string ownerOf(const std::shared_ptr<KWChatSession>& chat) {
        return chat && !chat->ended() ? chat->userId() : std::string();
    }

    bool ended() const { return ended_.load(); }
    // Her session's end; once only, later calls do nothing.
    void end() { ended_.store(true); }

    // A connect of her chat succeeded (set by the client on the connect's answer).
    bool connected() const { return connected_.load(); }
    void setConnected() { connected_.store(true); }
    // Her store could not be opened for a passing reason (a full disk), until it opens.
    bool storeHeld() const { return storeHeld_.load(); }
    void setStoreHeld(bool held) { storeHeld_.store(held); }
    // Her chat has not connected yet and no store of hers is held: what is refused now
    // is refused because no store is open yet, not because a disk is full.
    bool beforeFirstConnect() const { return !connected() && !storeHeld(); }

    // What she made while no store of hers could take it.
    KWChatKept& kept() { return kept_; }
    const KWChatKept& kept() const { return kept_; }
    // Her draft of a conversation kept there; none once ended or for no parent.
    std::optional<std::string> keptDraft(uint32_t type, const std::string& targetId) const;
    // Her messages kept there in one conversation, newest first, at most `count`:
    // failed, with no stored id (kKWStoreRefused), each sharing its kept content; none
    // once ended or for no parent.
    std::vector<std::shared_ptr<KWMessage>> keptMessages(uint32_t type, const std::string& targetId,
                                                         size_t count) const;

private:
    const std::string userId_;
    std::atomic<bool> ended_{false};
    std::atomic<bool> connected_{false};
    std::atomic<bool> storeHeld_{false};
    KWChatKept kept_;
};
