/*
 * Holds the signed-in parent's favourites and downloads as shared lists that change at once when
 * she taps. A favourite tap is also sent to the server and kept in unanswered_ until the request
 * ends, so a list arriving meanwhile through setFavor does not undo it. The methods that change a
 * list also raise revision_. Reach the keeper through shareSaveTreasury(), which empties it when
 * the sign-in changes.
 */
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

// Each record gets one shared object, so a flag set through one holder is seen by all who hold the
// same reference.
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
        // Otherwise setFavor would replay the former parent's taps onto the new parent's list.
        keeper.unanswered_.clear();
        ++keeper.revision_;
    }
    return keeper;
}

// Compares the numbers read from the ids, not their text.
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
    // The sign-in reset leaves this counter alone, so a late answer from an earlier sign-in cannot
    // match a newer change.
    const uint64_t number = ++changes_;
    unanswered_.push_back({number, record, add});
    LibraryRequests::get(
        session,
        LibraryRequests::command("favourLibrary")
            .query("tokenId", session.parent().token())
            .query("libId", libId)
            .query("isDeleted", add ? LibraryCodes::kFavourAdd : LibraryCodes::kFavourRemove),
        [](const base::Json& reply) { LOG_INFO("获取到的数据为：" << LibraryRequests::forLog(reply)); },
        [number] {
            // Answered (or failed): the server's lists from now on are the truth.
            auto& keeper = shareSaveTreasury();
            std::erase_if(keeper.unanswered_, [number](const Change& c) { return c.number == number; });
        });
}

void SaveTreasuryMode::SaveDownLoad(const ResourceRef& record) {
    if (!record) return;
    downloads_->push_back(record);
    ++revision_;
}

// Goes by the file on disk, not by downloads_, which gains a record as soon as SaveDownLoad is
// called.
bool SaveTreasuryMode::isDownLoad(const frame::Helper& parent, const TCateLibMode& record) {
    return LocalCopy::exists(parent, record);
}

void SaveTreasuryMode::setFavor(ResourceList records) {
    *favor_ = std::move(records);
    // Replays the open taps in the order they were made. If the server sends 1 and 2 while "add 3"
    // and "remove 1" are open, the list becomes 2 and 3. An add already in the reply is not
    // repeated.
    for (const Change& change : unanswered_) {
        const std::string libId = change.record->libId.value_or("");
        const auto same = [&](const ResourceRef& r) { return sameLibId(r->libId.value_or(""), libId); };
        if (!change.add) {
            std::erase_if(*favor_, same);
        } else if (std::none_of(favor_->begin(), favor_->end(), same)) {
            favor_->push_back(change.record);
        }
    }
    ++revision_;
}

// Replaces the whole list without a replay, as unanswered_ records favourite changes only.
void SaveTreasuryMode::setDownLoadArr(ResourceList records) {
    *downloads_ = std::move(records);
    ++revision_;
}

}  // namespace library
