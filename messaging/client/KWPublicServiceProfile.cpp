/*
 * Copies a public-service account's content JSON into the profile, returning before the first
 * assignment when the text yields no dictionary.
 */
#include "messaging/client/KWPublicServiceProfile.h"

#include "messaging/client/KWDictionary.h"
#include "messaging/client/KWJSONConverter.h"

void KWPublicServiceProfile::initContent(const std::optional<std::string>& json) {
    if (!json) return;
    auto value = KWJSONConverter::jsonObject(*json);
    if (!value) return;
    auto d = KWDictionary::initWithDictionary(*value);
    if (!d) return;
    introduction = d->stringObjectForKey("introduction");
    // A missing number counts as 0, hence false.
    followed = d->doubleForKey("follow").value_or(0) != 0;
    global = d->doubleForKey("isGlobal").value_or(0) != 0;
    if (auto* m = d->objectForKey("menu"); m && m->is_array() && !m->empty()) menu = *m;
}
