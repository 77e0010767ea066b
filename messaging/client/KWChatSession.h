// KWChatSession: the parent's chat from her sign-in to her session's end. It is made
// when she signs in, from who she is (her user id, known before any connect), and
// holds the store writer bound to her: every write the client makes for her (a send,
// a draft, a delete, a clear, a mark, what is kept while her store cannot take it)
// goes through it, so nothing she makes is ever written as whoever's store file
// happens to be open. Its end (with her session's) unbinds it: nothing is written
// through it after, and what was kept for her and not yet written is let go.
//
// The client holds the one begun last (KWIMClient::beginChatSession); the chat, the
// conversation list and the teachers' list are handed it as they open and keep it.
//
// Threads: any. Its user never changes; its end is seen by every thread at once.
#pragma once

#include <atomic>
#include <string>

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

    bool ended() const { return ended_.load(); }
    // Her session's end; once only, later calls do nothing.
    void end() { ended_.store(true); }

private:
    const std::string userId_;
    std::atomic<bool> ended_{false};
};
