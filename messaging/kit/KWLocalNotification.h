// KWLocalNotification: posts the kit's local notification for a message received in
// the background. Posts are moved to the main queue, where the application presents
// them, so that calls from several threads never overlap. defaultCenter() lives for
// the process; any thread.
#pragma once

#include <string>

#include "platform/base/JsonFwd.h"

class KWLocalNotification {
public:
    static KWLocalNotification& defaultCenter();
    void postLocalNotification(const std::string& text, const base::Json& userInfo);
};
