#include "messaging/store/CStoreView.h"

#include "messaging/store/CMessageStore.h"

std::string CStoreView::UserId() const { return store_->UserId(); }

int CStoreView::GetSyncTime(int64_t* time) const { return store_->GetSyncTime(time); }

int CStoreView::GetPublicServiceStamps(std::string* digest, int64_t* latestUpdateTime) const {
    return store_->GetPublicServiceStamps(digest, latestUpdateTime);
}

void CStoreView::NoteSendResult(const std::string& owner, int64_t messageId, int64_t sendTime) const {
    store_->NoteSendResult(owner, messageId, sendTime);
}

bool CStoreView::WriteAs(const std::string& owner, const std::function<void(CStoreWriter&)>& writes) const {
    return store_->WriteAs(owner, writes);
}
