// KWLocalNotification: posts the kit's local notification for a message received in
// the background: from `sender`, saying `text`, in the thread of its conversation
// (threadOf(userInfo)), which its next message replaces. Posts are moved to the main queue, where the application presents
// them, so that calls from several threads never overlap. defaultCenter() lives for
// the process; any thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/JsonFwd.h"

class KWLocalNotification {
public:
    static KWLocalNotification& defaultCenter();
    void postLocalNotification(const std::string& sender, const std::string& text, const base::Json& userInfo);
    // The thread of a notification's conversation ("PR:301"), from its user info; empty
    // when it names none.
    static std::string threadOf(const base::Json& userInfo);
    // The thread of a conversation, by the kit's conversation type.
    static std::string threadOf(uint32_t conversationType, const std::string& targetId);
};
