/*
 * Passes one reply on to all callbacks sharing a request, and works out how long a reply they
 * accept between them.
 */
#include "messaging/engine/CKmtpSendWaitting.h"

#include <algorithm>

namespace Kestwin {

void CKmtpSendWaitting::OnData(const unsigned char* data, size_t length) {
    for (ICallback* callback : further_) callback->OnData(data, length);
    // Null when a query was filed without a callback; identical queries can still join it.
    if (callback_) callback_->OnData(data, length);
}

void CKmtpSendWaitting::OnResult(int code, const char* text) {
    // A callback may delete itself in OnResult; none is touched again afterwards.
    for (ICallback* callback : further_) callback->OnResult(code, text);
    if (callback_) callback_->OnResult(code, text);
}

uint32_t CKmtpSendWaitting::MaxReplyLength() const {
    uint32_t most = callback_ ? callback_->MaxReplyLength() : 0;
    // The largest limit wins, so limits of 100 and 500 give 500 and the callback that takes more
    // still gets its reply.
    for (ICallback* callback : further_) most = std::max(most, callback->MaxReplyLength());
    return most;
}

}  // namespace Kestwin
