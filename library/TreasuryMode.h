// TreasuryMode: one category entry of the library, at the second level (from the
// category reply's "cate2List", carrying its level-3 entries as received) or the
// third (from one of those entries). Selected is the tab screen's choice, never
// read from a reply. A plain value owned by the list that holds it; one thread at
// a time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "frame/Record.h"
#include "platform/base/Json.h"

namespace library {

struct TreasuryMode : frame::RecordOf<TreasuryMode> {
    std::optional<std::string> TCateId;
    std::optional<std::string> TCateIdName;
    // The level-3 dictionaries as the reply gave them (an array; empty at level 3).
    base::Json TCateListArr = base::Json::array();
    bool Selected = false;

    static const frame::RecordTable<TreasuryMode>& table();
    // The two levels name their keys differently ("cate2Id" / "cate3Id", ...).
    static TreasuryMode fromLevel2Json(const base::Json& element);
    static TreasuryMode fromLevel3Json(const base::Json& element);
    // The reply's "cate2List", in order, with the first entry selected.
    static std::vector<TreasuryMode> level2ListFromReply(const base::Json& reply);
    // The level-3 entries of this entry, in order, none selected.
    std::vector<TreasuryMode> level3List() const;
};

}  // namespace library
