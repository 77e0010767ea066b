/*
 * Fills a profile from two JSON sources with different key names: a property dictionary makes a
 * new profile, and content text updates an existing one. Both set the introduction and the two
 * flags, so content applied later replaces them, clearing those whose keys it lacks.
 */
#include "messaging/client/publicservice/KWPublicServiceProfile.h"

std::shared_ptr<KWPublicServiceProfile> KWPublicServiceProfile::publicServiceWithProperties(const base::Json& d) {
    auto p = std::make_shared<KWPublicServiceProfile>();
    p->jsonDict = d;
    p->name = base::stringValue(d, "name");
    p->introduction = base::stringValue(d, "descriptions");
    p->publicServiceId = base::stringValue(d, "userID");
    p->portraitUrl = base::stringValue(d, "thumbnailUrl");
    p->owner = base::stringValue(d, "owner");
    p->ownerUrl = base::stringValue(d, "ownerUrl");
    p->publicServiceTel = base::stringValue(d, "serviceTel");
    p->histroyMsgUrl = base::stringValue(d, "histroyMsgUrl");
    p->scope = base::stringValue(d, "scope");
    p->followed = base::boolValue(d, "followed");
    p->global = base::boolValue(d, "isGlobal");
    p->location = {base::doubleValue(d, "latitude"), base::doubleValue(d, "longitude")};
    return p;
}

void KWPublicServiceProfile::initContent(const std::optional<std::string>& json) {
    if (!json) return;
    auto value = base::parseJson(*json);
    // The checks come before the first assignment, so unusable text cannot leave the profile half
    // updated.
    if (!value || !value->is_object()) return;
    introduction = base::stringValue(*value, "introduction");
    followed = base::boolValue(*value, "follow");
    global = base::boolValue(*value, "isGlobal");
    if (const auto& items = base::arrayMember(*value, "menu"); !items.empty()) {
        // A new object is made, so holders of the earlier menu pointer keep their list unchanged.
        menu = std::make_shared<KWPublicServiceMenu>();
        menu->decodeWithJsonDictionaryArray(items);
    }
}
