// SaveTreasuryMode: the process-wide keeper of the signed-in user's favourite and
// downloaded resources (emptied when another sign-in or a sign-out begins). Both lists are shared objects, so the favourites and downloads screens
// show the keeper's list itself; the records in them are the screens' own records.
// revision() moves on every change, so a screen showing a list can tell that its
// rows must be redrawn. Made once on first use; main thread only (the HTTP client
// answers there).
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "library/TCateLibMode.h"
#include "frame/Session.h"

namespace library {

using ResourceRef = std::shared_ptr<TCateLibMode>;
using ResourceList = std::vector<ResourceRef>;

// Shared records from the values of a reply, in order.
ResourceList sharedResources(std::vector<TCateLibMode> records);

class SaveTreasuryMode {
public:
    static SaveTreasuryMode& shareSaveTreasury();

    // Two ids name the same resource when their leading integers are equal
    // ("07" and "7").
    static bool sameLibId(std::string_view a, std::string_view b);

    // Adds (appends, duplicates kept) or removes every record of the same id, then
    // tells the server; a failure shows the overlay error and keeps the change.
    // The server hears of it as work of `session` (the asking screen's).
    // Until the server has answered, the change is also made again over every refill
    // (a list the server sent may have been made before the change reached it).
    void SaveFavor(frame::Session& session, const ResourceRef& record, bool add);
    void SaveDownLoad(const ResourceRef& record);
    static bool isDownLoad(const frame::Helper& parent, const TCateLibMode& record);

    const std::shared_ptr<ResourceList>& Favor() const { return favor_; }
    const std::shared_ptr<ResourceList>& DownLoadArr() const { return downloads_; }
    // The mine page's refill: the list object stays, its contents are replaced (the
    // favourites' changes the server has not answered yet made over them).
    void setFavor(ResourceList records);
    void setDownLoadArr(ResourceList records);

    unsigned long revision() const { return revision_; }

private:
    SaveTreasuryMode() = default;

    std::shared_ptr<ResourceList> favor_ = std::make_shared<ResourceList>();
    std::shared_ptr<ResourceList> downloads_ = std::make_shared<ResourceList>();
    // Favourites' changes told to the server and not answered yet, in order.
    struct Change {
        uint64_t number;
        ResourceRef record;
        bool add;
    };
    std::vector<Change> unanswered_;
    uint64_t changes_ = 0;
    unsigned long revision_ = 0;
    uint64_t signIn_ = 0;  // the sign-in generation the lists belong to
};

}  // namespace library
