// WFReplyBody: one comment of a post as the layout model and the cell read it. A
// comment added on the spot has no messageCommentId until the next reload. A plain
// value; main thread.
#pragma once

#include <optional>
#include <string>

namespace classcircle {

struct WFReplyBody {
    std::optional<std::string> replyUser;
    std::optional<std::string> messageCommentId;
    std::optional<std::string> repliedUser;
    std::optional<std::string> targetId;
    std::optional<std::string> replyInfo;
};

}  // namespace classcircle
