#include "messaging/store/CBoundWriter.h"

#include "messaging/store/CMessageStore.h"

bool CBoundWriter::Write(const std::function<void(CStoreWriter&)>& writes) const {
    return store_ && store_->Write(owner_, writes);
}

void CBoundWriter::NoteSendResult(int64_t messageId, int64_t sendTime) const {
    if (store_) store_->NoteSendResult(owner_, messageId, sendTime);
}
