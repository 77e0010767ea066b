/*
 * Turns one post of a parsed feed reply into a plain value; each key is looked up on its own, so a
 * missing one leaves the rest intact.
 */
#include "classcircle/CCMessageMode.h"

namespace classcircle {

namespace {
// The array test drops null, strings and objects; an empty array passes and stays distinct from an
// absent list.
std::optional<base::Json> listOf(const base::Json& post, std::string_view key) {
    const base::Json* v = base::member(post, key);
    if (!v || !v->is_array()) return std::nullopt;
    return *v;
}
}  // namespace

CCMessageMode CCMessageMode::fromReply(const base::Json& post) {
    CCMessageMode m;
    m.CCmessageId = base::stringValue(post, "messageId");
    m.CCcontent = base::stringValue(post, "content");
    m.CCfavourList = listOf(post, "favourList");
    m.CCcreatorPortraitUrl = base::stringValue(post, "creatorPortraitUrl");
    m.CCcreatorName = base::stringValue(post, "creatorName");
    m.CCimageList = listOf(post, "imageList");
    m.CChasBeenFavoured = base::stringValue(post, "hasBeenFavoured");
    m.CCcommentList = listOf(post, "commentList");
    m.CCcreatorId = base::stringValue(post, "creatorId");
    m.CCcreateTime = base::stringValue(post, "createTime");
    m.CCmessageType = base::stringValue(post, "messageType");
    return m;
}

}  // namespace classcircle
