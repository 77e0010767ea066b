/*
 * Checks the homework commands through real HTTP requests, including the zips they send and
 * accept. The fixture adds only request helpers and installs nothing itself, so the commands have
 * to be registered by the base fixture. The submission test follows a round trip: it downloads a
 * prepared answer package, submits it, then looks at both the kept bytes and the stored status.
 */
#include "standin/appserver/HomeworkCommands.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>

#include "platform/base/Json.h"
#include "platform/base/zip/ZipReader.h"
#include "standin/appserver/testing/SampleServerTest.h"

namespace standin {
namespace {

class HomeworkCommandsTest : public SampleServerTest {
protected:
    // `token` is read at the time of the call, so a test can set it to "stale" first. `extra` is
    // empty or begins with "&".
    httplib::Result get(const std::string& command, const std::string& extra) {
        return client->Get("/pallido/mobile/StudentAssignment.action?" + command + "&tokenId=" + token + extra);
    }
    httplib::Result submit(const std::string& id, const std::string& zip) {
        // Each item is name, content, file name and content type; an empty file name marks an
        // ordinary form field. The class is fixed at 101 even for a homework of class 102, as the
        // command does not look at it.
        httplib::MultipartFormDataItems items = {{"tokenId", token, "", ""},
                                                 {"classId", "101", "", ""},
                                                 {"assignmentId", id, "", ""},
                                                 {"uploadFile", zip, id + "_a.zip", "application/zip"}};
        return client->Post("/pallido/mobile/StudentAssignment.action?submitAnswerZip=", items);
    }
};

TEST_F(HomeworkCommandsTest, ListsOnlyTheChildsHomeworkAsTextJson) {
    auto res = get("getAssignList=", "&classId=0&subjectId=0&statusType=0&startTime=0&endTime=0");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/json");
    const auto reply = base::parseJson(res->body).value_or(nullptr);
    EXPECT_EQ(reply["errorCode"], "0");
    // A set ignores repeats, so the comparison below asks for each of the six statuses at least
    // once and for no other.
    std::set<std::string> statuses;
    for (const auto& entry : reply["assignList"]) {
        // In the sample data this child's homework ids begin with 1, while the other child's, such
        // as 2001, begin with 2.
        EXPECT_EQ(base::stringOrEmpty(entry, "assignmentId").substr(0, 1), "1");
        EXPECT_FALSE(entry.contains("account"));
        statuses.insert(base::stringOrEmpty(entry, "statusId"));
    }
    EXPECT_EQ(statuses, (std::set<std::string>{"0", "1", "2", "4", "8", "10"}));

    token = "stale";
    auto refused = get("getAssignList=", "");
    EXPECT_EQ(base::parseJson(refused->body).value_or(nullptr)["errorCode"], "10005");
}

TEST_F(HomeworkCommandsTest, ARefusedListIsTextJsonTooAndOtherRefusalsStayJson) {
    token = "stale";
    auto list = get("getAssignList=", "");
    ASSERT_TRUE(list);
    EXPECT_EQ(list->get_header_value("Content-Type"), "text/json");
    EXPECT_EQ(base::parseJson(list->body).value_or(nullptr)["errorCode"], "10005");
    // The same stale token on a command registered without a content type shows that "text/json"
    // belongs to the list alone.
    auto questions = get("downloadQuestionZip", "&assignmentId=1001&classId=101");
    ASSERT_TRUE(questions);
    EXPECT_NE(questions->get_header_value("Content-Type"), "text/json");
    EXPECT_EQ(base::parseJson(questions->body).value_or(nullptr)["errorCode"], "10005");
}

TEST_F(HomeworkCommandsTest, QuestionPackagesAreRealZipsWithTheirMedia) {
    auto res = get("downloadQuestionZip", "&assignmentId=1001&classId=101");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200);
    // A stated length lets a client show progress.
    EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(res->body.size()));
    auto zip = base::ZipReader::openBytes(res->body);
    ASSERT_TRUE(zip);
    std::set<std::string> names;
    for (const auto& e : (*zip)->entries()) names.insert(e.name);
    // Equality of the sets means a stray file in the package fails as surely as a missing one.
    EXPECT_EQ(names, (std::set<std::string>{"1001.json", "q1001/q1001.html", "res/picture.png", "res/sound.mp3",
                                            "res/clip.mp4", "res/reading.pdf"}));
    auto description = base::parseJson((*zip)->read("1001.json").value());
    EXPECT_EQ((*description)["questionList"][0]["questionId"], "q1001");

    // Another child's homework is not served.
    auto other = get("downloadQuestionZip", "&assignmentId=2001&classId=201");
    EXPECT_EQ(base::parseJson(other->body).value_or(nullptr)["errorCode"], "10001");
}

TEST_F(HomeworkCommandsTest, SubmittedPackagesAreCheckedKeptAndReturned) {
    // Fails at opening, before an id is looked for.
    auto bad = submit("1003", "not a zip");
    EXPECT_EQ(base::parseJson(bad->body).value_or(nullptr)["resultCode"], "0");

    // The sent-back homework's own package, submitted again, is a valid package
    // for its id.
    auto sentBack = get("downloadAnswerZip", "&assignmentId=1005&classId=102&getFull=1");
    ASSERT_EQ(sentBack->status, 200);
    // The package is sound but holds "1005.json", so it is refused when offered for 1003.
    auto wrongId = submit("1003", sentBack->body);
    EXPECT_EQ(base::parseJson(wrongId->body).value_or(nullptr)["resultCode"], "0");
    auto ok = submit("1005", sentBack->body);
    const auto reply = base::parseJson(ok->body).value_or(nullptr);
    EXPECT_EQ(reply["errorCode"], "0");
    EXPECT_EQ(reply["resultCode"], "1");
    // Compares the whole zip byte for byte; an empty optional, meaning nothing kept, would also
    // fail.
    EXPECT_EQ(HomeworkCommands::submittedPackage(*server, "zhangxiaoming", "1005"), sentBack->body);
    // Looks in the server's own collection, since the reply alone does not show that the homework
    // changed.
    EXPECT_EQ(server->data().find("homework", "assignmentId", "1005")->at("statusId"), "4");

    // Nothing has been submitted for 1001 and it has no prepared answers, so both sources come up
    // empty.
    auto none = get("downloadAnswerZip", "&assignmentId=1001&classId=101&getFull=1");
    EXPECT_EQ(none->status, 404);
}

}  // namespace
}  // namespace standin
