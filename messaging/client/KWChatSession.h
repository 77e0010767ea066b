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
// Threads: any. Its user never changes; its end and its flags are atomics, its kept
// state has locks of its own.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "messaging/client/KWChatKept.h"

class CBoundWriter;

class KWChatSession {
public:
    explicit KWChatSession(std::string userId);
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

private:
    const std::string userId_;
    std::atomic<bool> ended_{false};
    std::atomic<bool> connected_{false};
    std::atomic<bool> storeHeld_{false};
    KWChatKept kept_;
};
