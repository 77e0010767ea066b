/*
 * Forwards each read to the store behind the view, so the results and failure codes are the
 * store's own.
 */
#include "messaging/store/CStoreView.h"

#include "messaging/store/CMessageStore.h"

std::string CStoreView::UserId() const { return store_->UserId(); }

int CStoreView::GetSyncTime(int64_t* time) const { return store_->GetSyncTime(time); }

int CStoreView::GetPublicServiceStamps(std::string* digest, int64_t* latestUpdateTime) const {
    return store_->GetPublicServiceStamps(digest, latestUpdateTime);
}
