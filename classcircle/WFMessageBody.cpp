/*
 * Converts a post record into the body that the layout and the cell read, unpacking its JSON lists
 * and turning absent texts into empty ones. Every call builds a new body with its own lists, and
 * the likers are filled in before the user's name is looked up among them.
 */
#include "classcircle/WFMessageBody.h"

#include "platform/base/Json.h"

namespace classcircle {

namespace {
// Returns a reference, so the record must outlive its use. A value that is not an array counts as
// empty too.
const base::Json& listOrEmpty(const std::optional<base::Json>& list) {
    static const base::Json empty = base::Json::array();
    return list && list->is_array() ? *list : empty;
}
}  // namespace

std::optional<std::string> WFMessageBody::introForType(const std::optional<std::string>& type) {
    long long code = type ? base::leadingInteger(*type) : 0;
    switch (code) {
        case 0:
            return "照片";
        case 1:
            return "课程";
        case 2:
            return "食谱";
        default:
            return std::nullopt;
    }
}

std::shared_ptr<WFMessageBody> WFMessageBody::fromMessage(const CCMessageMode& m,
                                                          const std::optional<std::string>& userName) {
    auto body = std::make_shared<WFMessageBody>();
    for (const base::Json& c : listOrEmpty(m.CCcommentList)) {
        WFReplyBody r;
        r.messageCommentId = base::stringValue(c, "messageCommentId");
        r.replyUser = base::stringValue(c, "commentUserName");
        r.repliedUser = base::stringValue(c, "targetUserName");
        r.targetId = base::stringValue(c, "targetUserId");
        r.replyInfo = base::stringValue(c, "comment");
        body->posterReplies->push_back(std::move(r));
    }
    for (const base::Json& f : listOrEmpty(m.CCfavourList))
        body->posterFavour->push_back(base::stringOrEmpty(f, "favourUserName"));
    body->posterContent = m.CCcontent.value_or("");
    body->posterTime = m.CCcreateTime.value_or("");
    body->messageId = m.CCmessageId.value_or("");
    for (const base::Json& i : listOrEmpty(m.CCimageList))
        body->posterPostImage.push_back(base::stringOrEmpty(i, "imagePath"));
    // A copy, so it has to follow the loop that fills the source; later changes to one list do not
    // reach the other.
    body->posterShowImage = body->posterPostImage;
    body->posterImgstr = m.CCcreatorPortraitUrl.value_or("");
    body->posterName = m.CCcreatorName.value_or("");
    body->posterIntro = introForType(m.CCmessageType);
    // Without a user name the post stays not liked. Names are compared, not ids, so a liker with
    // the same name counts as the user.
    if (userName) {
        for (const std::string& name : *body->posterFavour)
            if (name == *userName) body->isFavour = true;
    }
    return body;
}

}  // namespace classcircle
