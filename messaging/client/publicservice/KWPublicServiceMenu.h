// KWPublicServiceMenu: the menu row of a public service, its buttons left to right.
// Made by the profile from its content JSON; read by the input bar and the chat
// screen. A plain value; one thread at a time.
#pragma once

#include "messaging/client/publicservice/KWPublicServiceMenuItem.h"

class KWPublicServiceMenu {
public:
    void decodeWithJsonDictionaryArray(const base::Json& array) {
        menuItems = KWPublicServiceMenuItem::menuItemsFromJsonArray(array);
    }

    KWPublicServiceMenuItems menuItems;
};
