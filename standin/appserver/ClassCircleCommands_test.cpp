/*
 * Drives the class-feed commands over HTTP against the sample server and judges them by the JSON
 * replies and the picture bytes served back. Reads go through get, which adds the session token;
 * page builds on it, and post then picks one message out of a page. Uploads go through zipOf and
 * upload, which send an archive as a multipart form. The tests lean on the sample data: 15 visible
 * posts, newest first and ten to a page, so posts 1 and 2 are looked up on page index 1.
 */
#include "standin/appserver/ClassCircleCommands.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <fstream>

#include "platform/base/Json.h"
#include "platform/base/testing/TestDir.h"
#include "platform/base/zip/ZipWriter.h"
#include "standin/appserver/testing/SampleServerTest.h"

namespace standin {
namespace {

// The eight-byte PNG signature. It holds no zero byte, so it also works as a C string in the
// comparison with a served picture's first eight bytes.
const char* const kPngHead = "\x89PNG\r\n\x1a\n";

class ClassCircleCommandsTest : public SampleServerTest {
protected:
    // The command is a bare query key with no value. The extra text must start with "&" and
    // already be percent-encoded, since it is appended as it stands.
    base::Json get(const std::string& command, const std::string& extra = "") {
        auto res = client->Get("/pallido/mobile/Common.action?" + command + "&tokenId=" + token + extra);
        EXPECT_TRUE(res);
        // EXPECT_TRUE does not stop the test, so a failed request must still yield a value here;
        // it and a body that is not JSON both become a null Json.
        return res ? base::parseJson(res->body).value_or(nullptr) : nullptr;
    }

    // The index counts from 0. As the tests use them, class "0" means all of the parent's classes
    // and type "-1" means no filter.
    base::Json page(const std::string& classId, const std::string& type, int index) {
        return get("refreshClassSnsMessage", "&classId=" + classId + "&messageType=" + type +
                                                 "&pageIndex=" + std::to_string(index) + "&existMessageIdList=");
    }

    // Returns a pointer into the reply, so the reply must outlive its use. A temporary page is
    // enough within one full expression, as in (*post(page(...), "2"))["favourList"]; anything
    // kept longer needs a named reply.
    const base::Json* post(const base::Json& reply, const std::string& id) {
        for (const auto& p : reply["clsMsgInfoList"])
            if (p["messageId"] == id) return &p;
        // Null means the post is not on this page; it may still be on another one.
        return nullptr;
    }

    // The file name is a parameter so that a test can send one with path parts in it.
    base::Json upload(const std::string& zipBytes, const std::string& fileName = "/0.zip") {
        httplib::MultipartFormDataItems items{{"uploadFile", zipBytes, fileName, "application/zip"}};
        auto res = client->Post(
            "/pallido/mobile/Common.action?sendClassSnsMessage&tokenId=" + token + "&useUploadFile=1", items);
        EXPECT_TRUE(res);
        return res ? base::parseJson(res->body).value_or(nullptr) : nullptr;
    }

    std::string zipOf(const std::vector<std::pair<std::string, std::string>>& entries) {
        auto path = dir.path() / "post.zip";
        auto writer = base::ZipWriter::create(path);
        EXPECT_TRUE(writer);
        for (const auto& [name, bytes] : entries) EXPECT_TRUE(writer.value()->addBytes(name, bytes, 1.7e9));
        // A zip's directory is written at its end, so the archive must be closed before its bytes
        // are read back.
        EXPECT_TRUE(writer.value()->close());
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    base::TestDir dir;
};

TEST_F(ClassCircleCommandsTest, PagesOfTheParentsClassesNewestFirstWithFilter) {
    const base::Json first = page("0", "-1", 0);
    EXPECT_EQ(first["errorCode"], "0");
    ASSERT_EQ(first["clsMsgInfoList"].size(), 10u);
    EXPECT_EQ(first["clsMsgInfoList"][0]["messageId"], "15");
    const base::Json second = page("0", "-1", 1);
    EXPECT_EQ(second["clsMsgInfoList"].size(), 5u);  // 15 posts in the two classes
    // With 15 posts, index 0 gives ten, index 1 gives five and index 2 lies past the end.
    EXPECT_TRUE(page("0", "-1", 2)["clsMsgInfoList"].empty());
    const base::Json filtered = page("101", "2", 0);  // the loop reads into it: it must outlive the loop
    for (const auto& p : filtered["clsMsgInfoList"]) EXPECT_EQ(p["messageType"], "2");
    EXPECT_TRUE(page("201", "-1", 0)["clsMsgInfoList"].empty());  // another parent's class

    const base::Json* autumn = post(first, "15");
    ASSERT_TRUE(autumn);
    EXPECT_EQ((*autumn)["imageList"].size(), 9u) << autumn->dump();
    EXPECT_EQ((*autumn)["hasBeenFavoured"], "1");
    // Picture addresses are absolute while the client takes a path, so the server's base address
    // is cut off the front.
    auto picture =
        client->Get((*autumn)["imageList"][0]["imagePath"].get<std::string>().substr(server->baseUrl().size()));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->body.substr(0, 8), kPngHead);

    // get reads this member on each call, so every request after this point carries the stale
    // token; the check therefore comes last.
    token = "stale";
    EXPECT_EQ(page("0", "-1", 0)["errorCode"], "10005");
}

TEST_F(ClassCircleCommandsTest, LikesAndCommentsChangeThePosts) {
    EXPECT_EQ(get("favourMessage", "&messageId=2")["errorCode"], "0");
    // The page is fetched anew after each command, because a reply already held does not show
    // later changes.
    EXPECT_EQ((*post(page("0", "-1", 1), "2"))["favourList"][0]["favourUserName"], "张小明");
    EXPECT_EQ(get("unFavourMessage", "&messageId=2")["errorCode"], "0");
    EXPECT_TRUE((*post(page("0", "-1", 1), "2"))["favourList"].empty());
    EXPECT_EQ(get("favourMessage", "&messageId=16")["errorCode"], "10001");  // not this parent's class

    // The "&" and "=" inside the comment are encoded so that they don't split the query. The
    // decoded text is " a&b=c ", and its outer spaces must survive.
    const base::Json added = get("commentMessage", "&messageId=2&targetUserId=0&comment=%20a%26b%3Dc%20");
    EXPECT_EQ(added["errorCode"], "0");
    const std::string id = added["messageCommentId"];
    // The reply gets a name because the comments reference below points into it.
    const base::Json later = page("0", "-1", 1);
    const base::Json& comments = (*post(later, "2"))["commentList"];
    ASSERT_EQ(comments.size(), 1u);
    EXPECT_EQ(comments[0]["comment"], " a&b=c ");
    EXPECT_EQ(comments[0]["commentUserName"], "张小明");
    // Someone else's comment stays; one's own goes.
    EXPECT_EQ(get("deleteClsMsgComment", "&messageCommentId=1")["errorCode"], "10001");
    EXPECT_EQ(get("deleteClsMsgComment", "&messageCommentId=" + id)["errorCode"], "0");
    EXPECT_TRUE((*post(page("0", "-1", 1), "2"))["commentList"].empty());
    // Post 1 still has its single comment, so neither the refused deletion nor the successful one
    // touched it.
    EXPECT_EQ((*post(page("0", "-1", 1), "1"))["commentList"].size(), 1u);
}

TEST_F(ClassCircleCommandsTest, PostingChecksThePackageAndAddsThePost) {
    // Only the signature is real, so the accepted upload below relies on the picture check not
    // decoding the whole image.
    const std::string png = std::string(kPngHead, 8) + "rest";
    // The imageSize member is the number of pictures, sent as text, not a size in bytes.
    auto msg = [](const std::string& classId, const std::string& content, const std::string& images) {
        return base::Json{{"classId", classId}, {"type", "1"}, {"content", content}, {"imageSize", images}}.dump(2);
    };
    struct Case {
        std::vector<std::pair<std::string, std::string>> entries;
        const char* code;
    } refused[] = {
        {{{"0.png", png}}, "10001"},                                               // no msg.json
        {{{"msg.json", msg("201", "hi", "0")}}, "10001"},                          // another parent's class
        {{{"msg.json", msg("101", "", "0")}}, "10001"},                            // empty text
        {{{"msg.json", msg("101", std::string(141, 'x'), "0")}}, "10001"},         // over 140
        {{{"msg.json", msg("101", "hi", "2")}, {"0.png", png}}, "10001"},          // a picture missing
        {{{"msg.json", msg("101", "hi", "1")}, {"0.png", "not a png"}}, "10001"},  // not a picture
        {{{"msg.json", msg("101", "hi", "7")}}, "10001"},                          // over six
    };
    // The 141-character text here and the 140-character one accepted below pin the limit from both
    // sides.
    for (const Case& c : refused) EXPECT_EQ(upload(zipOf(c.entries))["errorCode"], c.code);
    EXPECT_EQ(upload("not a zip")["errorCode"], "10001");
    // Entry names that climb out are never written anywhere: only the named entries are read.
    const base::Json ok = upload(
        zipOf({{"msg.json", msg("101", std::string(140, 'y'), "3")}, {"0.png", png}, {"1.png", png}, {"2.png", png}}),
        "/../../1.zip");
    ASSERT_EQ(ok["errorCode"], "0");
    // Copies the post out of the temporary reply, so it stays valid for the checks that follow.
    const base::Json top = page("0", "-1", 0)["clsMsgInfoList"][0];
    EXPECT_EQ(top["messageId"], ok["messageId"]);
    EXPECT_EQ(top["creatorName"], "张小明");
    EXPECT_EQ(top["messageType"], "1");
    ASSERT_EQ(top["imageList"].size(), 3u);
    // Index 2 is the last of the three pictures, and its served bytes must equal the uploaded ones
    // exactly.
    auto served = client->Get(top["imageList"][2]["imagePath"].get<std::string>().substr(server->baseUrl().size()));
    ASSERT_TRUE(served);
    EXPECT_EQ(served->body, png);

    // The parent's own post shows her portrait, the new one once she uploads it.
    EXPECT_EQ(top["creatorPortraitUrl"], server->baseUrl() + "/standin/portraits/20001.png");
    httplib::MultipartFormDataItems portrait{{"uploadFile", png, "img.jpg", "image/jpeg"}};
    auto uploaded = client->Post(
        "/pallido/mobile/Common.action?submitPortraitFile&tokenId=" + token + "&useUploadFile=1", portrait);
    ASSERT_TRUE(uploaded);
    // The same post now carries a different portrait address, so the address must follow the
    // current portrait and not be frozen when the post is made.
    EXPECT_EQ(page("0", "-1", 0)["clsMsgInfoList"][0]["creatorPortraitUrl"],
              base::parseJson(uploaded->body).value()["portraitUrl"]);
}

TEST_F(ClassCircleCommandsTest, TeachersPostUnderTheirListedNamesAndPortraits) {
    // Takes a copy of the list itself, so the loop does not depend on the temporary reply.
    const base::Json first = page("0", "-1", 0)["clsMsgInfoList"];
    ASSERT_FALSE(first.empty());
    for (const auto& p : first) {
        auto teacher = server->data().find("teachers", "teacherId", p["creatorId"].get<std::string>());
        ASSERT_TRUE(teacher) << p["creatorId"];
        EXPECT_EQ(p["creatorName"], (*teacher)["teacherName"]);
        // The "t" keeps a teacher's portrait path apart from a parent's, which uses the bare user
        // id.
        EXPECT_EQ(p["creatorPortraitUrl"],
                  server->baseUrl() + "/standin/portraits/t" + p["creatorId"].get<std::string>() + ".png");
    }
}

}  // namespace
}  // namespace standin
