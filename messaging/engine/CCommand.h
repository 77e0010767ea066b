// CCommand: the base of every request the engine sends to the messaging server on a
// caller's behalf. The launcher (CCommandLauncher) makes each one: binds it to the
// engine (Attach), hands it its arguments (SetArgs, which takes and deletes the holder),
// settles whose it is and binds its store writer to that user, and starts it (Begin,
// which runs Execute). The protocol client then answers it through ICallback: OnData
// with the acknowledgement's payload when there is one, then exactly one OnResult.
// A successful result runs OnResponse (decode the kept payload) and OnComplete (store,
// listener, delete); a failure runs OnComplete only.
//
// A command may be made for a named user (the launcher's owner): the user whose store
// holds what it sends, or for whom the caller queued it. Begin then executes it only
// while that user is the one signed in at Attach; made for another, it is answered
// 30011 at once and never goes out on the next user's connection. Only the launcher
// names it, before Begin: a command never changes whose it is.
//
// Its answer may come after its user signed out and another signed in: a command
// writes the store only through the writer bound at launch to the user it acts for
// (Owner), whose writes name no user and land in that user's file or nowhere (WriteStore,
// Writer), and a command whose writes found another user's file fails with 30011
// instead of reporting success to whoever listens.
//
// Ownership: a command owns itself and deletes itself at the end of its OnComplete
// (phased commands run Execute again on the same object instead). It never owns its
// listener. Threads: the launching thread until Execute has handed the command to the
// channel, afterwards only the thread that delivers its result (the channel thread,
// or a transfer thread for file transfers). A command takes no lock of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "messaging/engine/ChannelApi.h"
#include "messaging/engine/CommandTestKey.h"
#include "messaging/store/CStoreView.h"
#include "messaging/engine/ICommandEngine.h"
#include "messaging/wire/ICallback.h"
#include "messaging/wire/PbcReadMessage.h"
#include "messaging/wire/PbcWriteMessage.h"

class CCommandArgs;
class CStoreWriter;

namespace base {
class Clock;
}

class CCommand : public Kestwin::ICallback {
public:
    CCommand() = default;
    ~CCommand() override = default;
    CCommand(const CCommand&) = delete;
    CCommand& operator=(const CCommand&) = delete;

    // Keeps a copy of the acknowledgement payload (a null or empty one is ignored).
    void OnData(const unsigned char* data, size_t length) override;
    // The end of a request: see the class comment.
    void OnResult(int code, const char* text) override;

    // The longest acknowledgement each kind of request takes, by what its answer
    // carries: a status, an id, a token or a small record; one public service with its
    // profile, or the user's data; a list of accounts or ids; messages. A command
    // takes kStatusReply unless it says otherwise.
    static constexpr uint32_t kStatusReply = 64u * 1024u;
    static constexpr uint32_t kRecordReply = 1024u * 1024u;
    static constexpr uint32_t kListReply = 4u * 1024u * 1024u;
    static constexpr uint32_t kMessagesReply = Kestwin::kKmtpMaxBodyLength;
    uint32_t MaxReplyLength() const override { return kStatusReply; }

    // Asks a running command to stop; only the chat-room pull listens.
    virtual void Cancel() {}
    // Binds to the engine: keeps it, copies its channel handle (when it has one) and
    // its current user id. A null engine leaves the command unbound.
    virtual void Attach(ICommandEngine* engine);
    // Execute, unless the command was made for a user other than the one signed in at
    // Attach (or for none): then it is answered 30011 at once, on the calling thread.
    void Begin();
    // Builds the request and sends it (once per phase).
    virtual void Execute() = 0;
    // Decodes the kept payload of a successful acknowledgement.
    virtual void OnResponse() = 0;
    // Writes the store, calls the listener and deletes the command (or starts its next
    // phase).
    virtual void OnComplete() = 0;
    // Copies the holder's fields and deletes the holder.
    virtual void SetArgs(CCommandArgs* args) = 0;

    // The server time of an acknowledgement text in ms: shorter than 11 characters it
    // counts seconds, otherwise milliseconds. 0 for null or unreadable text.
    static int64_t ParseServerTime(const char* text);
    // The clock offset (local minus server time, in ms) once a reply of `text` is read
    // at local time `nowMs`, `held` being the offset before it. A time in whole seconds
    // says only that the server's clock was within that second: an offset that agrees
    // stands; one that does not is taken from the start of the second, as a time in ms
    // is taken as it is. A reply with no time leaves `held`.
    static int64_t OffsetAfterReply(int64_t held, int64_t nowMs, const char* text);

    // Read access for tests and subclasses.
    int Status() const { return status_; }
    int64_t ServerTime() const { return serverTime_; }
    const std::string& UserIdCopy() const { return userId_; }
    ICommandEngine* Engine() const { return engine_; }

protected:
    // The kept payload (without the NUL kept after it).
    const unsigned char* PayloadData() const { return payload_.empty() ? nullptr : payload_.data(); }
    size_t PayloadLength() const { return payloadLength_; }
    bool HasPayload() const { return payloadLength_ > 0; }

    // A new request message of the payload schema ("X" or "com.kwin.sdk.X").
    Kestwin::PbcWriteMessage NewMessage(std::string_view type) const;
    // The kept payload decoded as `type`. A payload that does not decode reads as an
    // empty message, so a reply the server garbled is an answer without data.
    Kestwin::PbcReadMessage DecodePayload(std::string_view type) const;
    // The store of the attached engine (the process store when unbound), as far as a
    // command reads it (CStoreView); writes go through WriteStore and Writer.
    CStoreView Store() const;
    // The user the command acts for: the one it was made for (the launcher's owner),
    // else the one signed in on its channel at Attach. A copy, so no command can reach
    // the name it was launched for.
    std::string Owner() const { return owner_ ? *owner_ : userId_; }
    // Whether the command was made for a named user.
    bool Owned() const { return owner_.has_value(); }
    // Runs `writes` through Writer(): in one hold of the store, while Owner()'s file is
    // the open one. Otherwise nothing is written, false is returned, and a command for a
    // user that had succeeded takes 30011 as its status, so its listener hears that its
    // user has gone, not a success for the next user.
    bool WriteStore(const std::function<void(CStoreWriter&)>& writes);
    // The store writer bound to Owner() at launch (unlaunched: bound to no one).
    const CBoundWriter& Writer() const { return writer_; }
    // Launches `next` (with `args`, none: nullptr) on this command's engine, for the
    // user this command acts for.
    void LaunchNext(std::unique_ptr<CCommand> next, CCommandArgs* args) const;
    // The clock of the attached engine (the system clock when unbound).
    base::Clock& Clock() const;

    // Sends the message with this command as callback; the encoded bytes are freed
    // when the call returns.
    void SendQuery(const char* topic, const std::string& targetId, int qos, const Kestwin::PbcWriteMessage& message);
    void SendPublish(const char* topic, const std::string& targetId, int qos, const Kestwin::PbcWriteMessage& message);

    std::vector<unsigned char> payload_;  // the bytes and one NUL after them
    size_t payloadLength_ = 0;
    int64_t serverTime_ = 0;
    int status_ = 0;
    ICommandEngine* engine_ = nullptr;
    ChannelHandle channel_ = nullptr;

private:
    friend class CCommandLauncher;
    // The user the caller made the command for (after Attach, before Begin).
    void SetOwner(std::string owner) { owner_ = std::move(owner); }

    // Set by Attach, read through UserIdCopy and Owner only.
    std::string userId_;
    // Set by SetOwner; none: whoever is signed in.
    std::optional<std::string> owner_;
    // Bound by the launcher to Owner().
    CBoundWriter writer_;
};

// Starts a command the one way there is: attached to `engine`, handed `args` (none:
// nullptr), made for `owner` (null: whoever is signed in), its writer bound to the user
// it acts for, begun. The only caller of SetOwner and the only maker of bound writers,
// so whose a command is is settled before it runs. Not a template, and reachable only
// by the engine and by a command for its next step (CCommand::LaunchNext, for its own
// user): no command can launch another for a user it names.
class CCommandLauncher {
public:
    // The command tests launch as the engine does, with the key only their testing
    // library makes (CommandTestKey.h, through testing/CommandTestHarness.h).
    static void Launch(const CommandTestKey&, ICommandEngine* engine, std::unique_ptr<CCommand> command,
                       CCommandArgs* args, const char* owner) {
        Launch(engine, std::move(command), args, owner);
    }

private:
    friend class CEngine;
    friend class CCommand;
    static void Launch(ICommandEngine* engine, std::unique_ptr<CCommand> command, CCommandArgs* args,
                       const char* owner);
};

// The base of the argument holders: a launcher fills one, SetArgs copies it into the
// command and deletes it.
class CCommandArgs {
public:
    virtual ~CCommandArgs() = default;
};
