// WFMessageBody: the body of one post as the layout model and the cell read it.
// The likers and the comments are shared lists: the feed changes them in place (a
// like, a comment) and the post's layout model sees the change. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "classcircle/CCMessageMode.h"
#include "classcircle/WFReplyBody.h"

namespace classcircle {

struct WFMessageBody {
    std::string messageId;
    std::string posterImgstr;
    std::string posterName;
    std::optional<std::string> posterIntro;  // "照片", "课程", "食谱"; absent for other types
    std::string posterContent;
    std::string posterTime;
    std::vector<std::string> posterPostImage;
    std::vector<std::string> posterShowImage;
    std::shared_ptr<std::vector<std::string>> posterFavour = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<std::vector<WFReplyBody>> posterReplies = std::make_shared<std::vector<WFReplyBody>>();
    bool isFavour = false;

    // The body of a post record for the signed-in `userName` (liked when a liker's
    // name equals it exactly). Absent lists give empty ones.
    static std::shared_ptr<WFMessageBody> fromMessage(const CCMessageMode& message,
                                                      const std::optional<std::string>& userName);
    // The type's word: 0 (also missing or not a number) "照片", 1 "课程", 2 "食谱".
    static std::optional<std::string> introForType(const std::optional<std::string>& type);
};

}  // namespace classcircle
