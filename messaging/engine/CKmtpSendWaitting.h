// CKmtpSendWaitting: one request waiting for its acknowledgement: the callback of
// the request that sent the frame, the callbacks of identical queries that joined it,
// its creation time, the time its frame was written (its time-out counts from then)
// and its digest text (queries only). Answering it answers the
// joined callbacks in the order they joined, then the main one. It never deletes a
// callback. Owned by the socket's waiter table; answered on one thread once it has
// been taken out of the table; AddCallback only while it is in the table, under the
// table's lock.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "messaging/wire/ICallback.h"

namespace Kestwin {

class CKmtpSendWaitting : public ICallback {
public:
    CKmtpSendWaitting(ICallback* callback, std::string text, time_t created)
        : created_(created), callback_(callback), text_(std::move(text)) {}

    void OnData(const unsigned char* data, size_t length) override;
    void OnResult(int code, const char* text) override;

    void AddCallback(ICallback* callback) { further_.push_back(callback); }
    time_t Created() const { return created_; }
    // When the frame was written; 0 while it is still on its way (queued behind
    // others, or being sent).
    time_t Written() const { return written_; }
    void SetWritten(time_t when) { written_ = when; }
    // Where the frame ends in its socket's count of queued bytes (0: not queued).
    uint64_t QueuedEnd() const { return queuedEnd_; }
    void SetQueuedEnd(uint64_t end) { queuedEnd_ = end; }
    const std::string& Text() const { return text_; }
    ICallback* Callback() const { return callback_; }
    // The most that any of its callbacks takes (0 without callbacks: nobody reads it).
    uint32_t MaxReplyLength() const override;

private:
    time_t created_;
    time_t written_ = 0;
    uint64_t queuedEnd_ = 0;
    ICallback* callback_;
    std::string text_;
    std::vector<ICallback*> further_;
};

}  // namespace Kestwin
