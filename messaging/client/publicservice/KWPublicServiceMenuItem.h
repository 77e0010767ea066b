// KWPublicServiceMenuItem: one button of a public service's menu row or of one of its
// pop-ups, decoded from the account's content JSON. A group (type 0) carries its
// sub-items, nested to any depth; a view item (1) names a page; a click item (2) has
// the id its command carries. Immutable once decoded; safe to share between threads.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/JsonFwd.h"

class KWPublicServiceMenuItem;
using KWPublicServiceMenuItems = std::vector<std::shared_ptr<const KWPublicServiceMenuItem>>;

class KWPublicServiceMenuItem {
public:
    enum Type : uint32_t { Group = 0, View = 1, Click = 2 };

    // The item of one JSON object; nullptr when the value is not an object.
    static std::shared_ptr<const KWPublicServiceMenuItem> menuItemFromJsonDic(const base::Json& dict);
    // The items of the array's elements in order. Decoding stops at the first element
    // that is not an item (logged); a missing or non-array value gives no items.
    static KWPublicServiceMenuItems menuItemsFromJsonArray(const base::Json& array);

    std::optional<std::string> id;
    std::optional<std::string> name;
    std::optional<std::string> url;
    uint32_t type = 0;
    // Set for groups only (possibly empty); absent for every other type.
    std::optional<KWPublicServiceMenuItems> subMenuItems;
};
