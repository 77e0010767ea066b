#include "library/SaveTreasuryMode.h"

#include <algorithm>

#include "frame/FrameAlerts.h"
#include "frame/Helper.h"
#include "frame/SignInGeneration.h"
#include "library/LibraryCodes.h"
#include "library/LibraryRequests.h"
#include "library/LocalCopy.h"
#include "platform/base/Json.h"
#include "platform/base/Log.h"

namespace library {

ResourceList sharedResources(std::vector<TCateLibMode> records) {
    ResourceList list;
    list.reserve(records.size());
    for (auto& r : records) list.push_back(std::make_shared<TCateLibMode>(std::move(r)));
    return list;
}

SaveTreasuryMode& SaveTreasuryMode::shareSaveTreasury() {
    static SaveTreasuryMode keeper;  // thread-safe first use
    // The lists are the signed-in parent's: after a sign-out or another sign-in they
    // start empty (the same list objects, which screens may hold), never showing the
    // parent before's until the mine page's reply refills them.
    const auto now = frame::SignInGeneration::now();
    if (keeper.signIn_ != now.value()) {
        keeper.signIn_ = now.value();
        keeper.favor_->clear();
        keeper.downloads_->clear();
        ++keeper.revision_;
    }
    return keeper;
}

bool SaveTreasuryMode::sameLibId(std::string_view a, std::string_view b) {
    return base::leadingInteger(a) == base::leadingInteger(b);
}

void SaveTreasuryMode::SaveFavor(frame::Session& session, const ResourceRef& record, bool add) {
    if (!record) return;
    const std::string libId = record->libId.value_or("");
    if (add) {
        favor_->push_back(record);
    } else {
        std::erase_if(*favor_, [&](const ResourceRef& r) { return sameLibId(r->libId.value_or(""), libId); });
    }
    ++revision_;
    LibraryRequests::get(
        session,
        LibraryRequests::command("favourLibrary")
            .query("tokenId", session.parent().token())
            .query("libId", libId)
            .query("isDeleted", add ? LibraryCodes::kFavourAdd : LibraryCodes::kFavourRemove),
        [](const base::Json& reply) { LOG_INFO("获取到的数据为：" << LibraryRequests::forLog(reply)); });
}

void SaveTreasuryMode::SaveDownLoad(const ResourceRef& record) {
    if (!record) return;
    downloads_->push_back(record);
    ++revision_;
}

bool SaveTreasuryMode::isDownLoad(const frame::Helper& parent, const TCateLibMode& record) {
    return LocalCopy::exists(parent, record);
}

void SaveTreasuryMode::setFavor(ResourceList records) {
    *favor_ = std::move(records);
    ++revision_;
}

void SaveTreasuryMode::setDownLoadArr(ResourceList records) {
    *downloads_ = std::move(records);
    ++revision_;
}

}  // namespace library
