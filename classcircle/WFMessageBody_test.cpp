/*
 * Checks how one JSON post turns into a WFMessageBody: which values are carried over, which get a
 * default, and how the user's own like is found. Both tests go through bodyOf, which parses the
 * text, builds the message from the reply and then the body for a given user, so a failure may
 * come from any of those steps.
 */
#include "classcircle/WFMessageBody.h"

#include <gtest/gtest.h>

namespace classcircle {
namespace {

// json must be well formed, since the parse result is dereferenced directly. Pass std::nullopt as
// user for the signed-out case.
std::shared_ptr<WFMessageBody> bodyOf(const char* json, std::optional<std::string> user = "Ann") {
    return WFMessageBody::fromMessage(CCMessageMode::fromReply(*base::parseJson(json)), user);
}

TEST(ClassCircleRecords, PostBecomesBodyWithSharedLists) {
    auto body = bodyOf(R"({"messageId": 7, "content": "hi", "creatorName": "Bo", "createTime": "10:00",
        "creatorPortraitUrl": "http://p/1.png", "messageType": "2", "hasBeenFavoured": "0",
        "favourList": [{"favourUserName": "ann"}, {"favourUserName": "Ann"}],
        "imageList": [{"imagePath": "http://i/1.jpg"}, {"imagePath": "http://i/2.jpg"}],
        "commentList": [{"messageCommentId": "c1", "commentUserName": "Cy", "comment": "ok"},
                        {"messageCommentId": "c2", "commentUserName": "Di", "targetUserName": "Cy",
                         "targetUserId": "9", "comment": "yes"}]})");
    EXPECT_EQ(body->messageId, "7");  // a number is kept as its text
    EXPECT_EQ(body->posterIntro, "食谱");
    // hasBeenFavoured is "0", yet the post counts as liked: what decides is an exact match of the
    // user in favourList.
    EXPECT_TRUE(body->isFavour);
    EXPECT_EQ(*body->posterFavour, (std::vector<std::string>{"ann", "Ann"}));
    EXPECT_EQ(body->posterPostImage, body->posterShowImage);
    EXPECT_EQ(body->posterPostImage.size(), 2u);
    ASSERT_EQ(body->posterReplies->size(), 2u);
    EXPECT_FALSE((*body->posterReplies)[0].repliedUser);
    EXPECT_EQ((*body->posterReplies)[1].repliedUser, "Cy");
    EXPECT_EQ((*body->posterReplies)[1].messageCommentId, "c2");
}

TEST(ClassCircleRecords, MissingListsTypesAndExactLikes) {
    // Type "3" gives no intro at all, while an absent or non-numeric type falls back to "照片".
    struct Case {
        const char* json;
        std::optional<std::string> intro;
        bool liked;
    } cases[] = {
        {R"({"messageType": "3"})", std::nullopt, false},
        {R"({})", "照片", false},
        {R"({"messageType": "x"})", "照片", false},
        {R"({"messageType": "1", "hasBeenFavoured": "1", "favourList": [{"favourUserName": "ANN"}]})", "课程", false},
        {R"({"favourList": [{"favourUserName": "Ann"}]})", "照片", true},
    };
    for (const Case& c : cases) {
        auto body = bodyOf(c.json);
        EXPECT_EQ(body->posterIntro, c.intro) << c.json;
        EXPECT_EQ(body->isFavour, c.liked) << c.json;
        // Both list pointers are set even when the JSON has no such list, so readers may
        // dereference them.
        EXPECT_TRUE(body->posterReplies && body->posterFavour) << c.json;
    }
    auto none = bodyOf("{}");
    EXPECT_TRUE(none->posterPostImage.empty() && none->posterShowImage.empty());
    EXPECT_TRUE(none->posterReplies->empty() && none->posterFavour->empty());
    // Signed out: nobody is the user.
    EXPECT_FALSE(bodyOf(R"({"favourList": [{"favourUserName": ""}]})", std::nullopt)->isFavour);
}

}  // namespace
}  // namespace classcircle
