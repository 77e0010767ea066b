/*
 * Turns menu JSON into a tree of items. The array function decodes elements through the object
 * function, which calls the array function again for a group's children, so the recursion follows
 * the nesting of the JSON.
 */
#include "messaging/client/publicservice/KWPublicServiceMenuItem.h"

#include "platform/base/Json.h"
#include "platform/base/Log.h"

std::shared_ptr<const KWPublicServiceMenuItem> KWPublicServiceMenuItem::menuItemFromJsonDic(const base::Json& dict) {
    if (!dict.is_object()) return nullptr;
    auto item = std::make_shared<KWPublicServiceMenuItem>();
    item->id = base::stringValue(dict, "id");
    item->name = base::stringValue(dict, "name");
    item->type = static_cast<uint32_t>(base::intValue(dict, "type"));
    item->url = base::stringValue(dict, "url");
    // A group without children gets an empty list, not an absent one.
    if (item->type == Group) item->subMenuItems = menuItemsFromJsonArray(base::arrayMember(dict, "children"));
    return item;
}

KWPublicServiceMenuItems KWPublicServiceMenuItem::menuItemsFromJsonArray(const base::Json& array) {
    KWPublicServiceMenuItems items;
    if (!array.is_array()) return items;
    for (const auto& element : array) {
        auto item = menuItemFromJsonDic(element);
        if (!item) {
            LOG_WARN("decode public service menu failed with message "
                     << "not a menu item: " << element.dump());
            // Items before the bad element are kept. Inside a group only that group's list is cut.
            break;
        }
        items.push_back(std::move(item));
    }
    return items;
}
