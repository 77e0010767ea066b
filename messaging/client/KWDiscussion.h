// KWDiscussion: an ad-hoc group chat (conversation type 2) as the engine reports it.
// A plain value; one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct KWDiscussion {
    std::optional<std::string> discussionId;
    std::optional<std::string> discussionName;
    std::optional<std::string> creatorId;
    int32_t conversationType = 0;
    std::vector<std::string> memberIdList;
    int32_t inviteStatus = 0;
    int32_t pushMessageNotificationStatus = 0;
};
