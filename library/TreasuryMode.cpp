/*
 * Turns the category reply into two levels of entries. The second level is read at once and keeps
 * its children as raw JSON; level3List() converts those children when asked, so it needs no
 * further reply.
 */
#include "library/TreasuryMode.h"

#include "platform/base/Json.h"

namespace library {

// Built once, on the first call, and shared afterwards. TCateListArr has no entry here, so code
// working through the table does not see the children.
const frame::RecordTable<TreasuryMode>& TreasuryMode::table() {
    static const frame::RecordTable<TreasuryMode> t = frame::RecordTable<TreasuryMode>()
                                                          .string("TCateId", &TreasuryMode::TCateId)
                                                          .string("TCateIdName", &TreasuryMode::TCateIdName)
                                                          .boolean("Selected", &TreasuryMode::Selected);
    return t;
}

TreasuryMode TreasuryMode::fromLevel2Json(const base::Json& element) {
    TreasuryMode record;
    record.TCateId = base::stringValue(element, "cate2Id");
    record.TCateIdName = base::stringValue(element, "cate2Name");
    record.TCateListArr = base::arrayMember(element, "cate3List");
    return record;
}

// TCateListArr keeps its default empty array, so level3List() on such an entry gives an empty
// list.
TreasuryMode TreasuryMode::fromLevel3Json(const base::Json& element) {
    TreasuryMode record;
    record.TCateId = base::stringValue(element, "cate3Id");
    record.TCateIdName = base::stringValue(element, "cate3Name");
    return record;
}

std::vector<TreasuryMode> TreasuryMode::level2ListFromReply(const base::Json& reply) {
    std::vector<TreasuryMode> list;
    for (const auto& element : base::arrayMember(reply, "cate2List")) list.push_back(fromLevel2Json(element));
    // front() on an empty vector is undefined, so a reply without categories must skip this and
    // return an empty list.
    if (!list.empty()) list.front().Selected = true;
    return list;
}

std::vector<TreasuryMode> TreasuryMode::level3List() const {
    std::vector<TreasuryMode> list;
    // The member is public and can hold another kind of JSON; such a value counts as having no
    // children.
    if (!TCateListArr.is_array()) return list;
    for (const auto& element : TCateListArr) list.push_back(fromLevel3Json(element));
    return list;
}

}  // namespace library
