// ICommandEngine: what a command needs of the engine it is attached to. The engine
// implements it; tests put a small fake in its place. A command reads the channel
// handle and the user id once, in Attach; everything else is called from the thread
// that delivers the command's result (the channel thread or a transfer thread), so
// every operation here may be called from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "messaging/engine/ChannelApi.h"
#include "messaging/store/CBoundWriter.h"
#include "messaging/store/CMessageRecord.h"
#include "messaging/store/CStoreView.h"
#include "messaging/wire/ICallback.h"
#include "messaging/wire/PbcReadMessage.h"
#include "messaging/engine/EngineUtilities.h"

class CCommand;
class KwMutex;

namespace base {
class Clock;
}

namespace Kestwin {
class PbcEnv;
class PbcReadMessage;
}  // namespace Kestwin

class ICommandEngine {
public:
    virtual ~ICommandEngine() = default;

    // ---- read by Attach ----
    // The channel of the last connect; null when none.
    virtual ChannelHandle Channel() = 0;
    virtual std::string UserId() = 0;
    // The user signed in on `channel` while it is the current channel, read with it in
    // one go; empty once it has been replaced.
    virtual std::string UserOfChannel(ChannelHandle channel) { return channel == Channel() ? UserId() : ""; }

    // ---- shared by every command ----
    virtual Kestwin::PbcEnv& Pbc() = 0;
    // The store, as far as commands reach it: they write through CCommand::WriteStore.
    virtual CStoreView StoreView() = 0;
    // The engine's clock: stamps, time-outs and pauses.
    virtual base::Clock& Clock() = 0;
    // Local time minus server time, in ms.
    virtual int64_t ClockOffset() = 0;
    virtual void SetClockOffset(int64_t ms) = 0;
    // The engine's cache folder (file transfers).
    virtual std::string CacheDir() { return std::string(); }

    // The two ways to the server. The engine sends through the channel layer; tests
    // may route elsewhere.
    virtual void Publish(ChannelHandle channel, const char* topic, const char* targetId, int qos,
                         const unsigned char* payload, size_t length, Kestwin::ICallback* callback) {
        ChannelPublish(channel, topic, targetId, qos, 0, payload, length, callback);
    }
    virtual void Query(ChannelHandle channel, const char* topic, const char* targetId, int qos,
                       const unsigned char* payload, size_t length, Kestwin::ICallback* callback) {
        ChannelQuery(channel, topic, targetId, qos, 0, payload, length, callback);
    }

    // ---- received messages ----
    // Messages come for the user of the connection that received them and are stored
    // through `writer`, bound to that user (a command's own, CCommand::Writer), so only
    // into that user's file: another user's file open by then takes none.
    // Turns one decoded DownStreamMessage into a record and stores it when its type asks
    // for that; the record's message id is -1 when the store refused it (a duplicate),
    // -2 when it could not be written (or not into the owner's file).
    virtual void ParseDownStreamMessage(const CBoundWriter& writer, const Kestwin::PbcReadMessage& message,
                                        CMessageRecord* record, int qos) = 0;
    // Parses and stores every item ("list") of a pulled DownStreamMessages reply at
    // once, keeping in `kept` the records the store did not refuse. False when the
    // store could not take the batch (then none of it is kept; here, one at a time,
    // those before the failed one stay stored).
    virtual bool StoreDownStreamBatch(const CBoundWriter& writer, const Kestwin::PbcReadMessage& reply,
                                      std::vector<CMessageRecord>* kept) {
        std::vector<CMessageRecord> stored;
        const int n = reply.Size("list");
        for (int i = 0; i < n; ++i) {
            CMessageRecord record;
            ParseDownStreamMessage(writer, reply.Message("list", i), &record, 0);
            if (record.messageId == -2) return false;
            if (record.messageId != -1) stored.push_back(std::move(record));
        }
        for (auto& record : stored) kept->push_back(std::move(record));
        return true;
    }
    // Hands a record to the message listener (only while one is set and connected).
    virtual void DeliverMessage(const CMessageRecord* record, int left) = 0;
    // Hands the records of a batch received for `owner` to DeliverMessage in order, each
    // with the number still to come, waiting `pauseMs` after each; `cancelled` (may be
    // null) stops it between records; `done` (may be null) runs after the batch. Here
    // on the calling thread; the engine delivers on a thread of its own, so that the
    // connection goes on reading meanwhile, and only while `owner` is signed in.
    virtual void DeliverInOrder(const std::string& /*owner*/, std::vector<CMessageRecord> records, int pauseMs,
                                std::shared_ptr<std::atomic<bool>> cancelled, std::function<void()> done) {
        const int m = static_cast<int>(records.size());
        for (int k = 0; k < m; ++k) {
            if (cancelled && cancelled->load()) break;
            DeliverMessage(&records[size_t(k)], m - 1 - k);
            Kestwin::SleepMs(Clock(), pauseMs);
        }
        if (done) done();
    }

    // ---- sync state ----
    virtual void SetSyncRunning(bool running) = 0;
    // Starts another pull when a newer notification arrived during the last one.
    virtual void DrainNotifyQueue() = 0;
    // The pull of `owner`'s followed public services ended; it counts only while that
    // user is signed in (a pull answered after a sign-out says nothing of the next user).
    virtual void SetPublicServicesPulled(const std::string& owner, bool pulled) = 0;

    // ---- chat room ----
    virtual std::string ChatRoomId() = 0;
    virtual void SetChatRoomId(const std::string& roomId) = 0;
    virtual KwMutex& ChatRoomLock() = 0;
    virtual void AddChatRoomPull(CCommand* command) = 0;
    virtual void RemoveChatRoomPull(CCommand* command) = 0;
    // Cancels every listed pull and empties the list.
    virtual void CancelChatRoomPulls() = 0;
};
