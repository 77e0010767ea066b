/*
 * These tests feed the answer description and the reply rules with plain values, then run the JSON
 * and zip steps on real files under a temporary app home. The small builders below supply one
 * record and one package of two questions that the cases share. In the package tests the media
 * files are laid out first, then the JSON is written, then the folder is zipped, because the zip
 * is expected to hold that JSON. The upload is not run here.
 */
#include "homework/ComitTask.h"

#include <gtest/gtest.h>

#include <set>

#include "frame/StringHelper.h"
#include "homework/AsmDownloads.h"
#include "platform/base/AppHome.h"
#include "platform/base/Files.h"
#include "platform/base/testing/TestDir.h"
#include "platform/base/zip/ZipReader.h"

namespace homework {
namespace {

// A `messageType` of 1 makes an own item, and 0 a row the answer must leave out. `index` comes
// back as "answerNum" and, for media with no content, names the file.
ChartMessage taskItem(int messageType, int contentType, int index, std::string content = "") {
    ChartMessage m;
    m.messageType = messageType;
    m.contentType = contentType;
    m.resourceIndex = index;
    m.content = std::move(content);
    m.time = "1765100000";
    return m;
}

// `endSubmitTime` stays unset on purpose, as one test checks that an unset field gives no key. An
// empty `finish` makes a record without a deadline.
AsmMode assignment(std::optional<std::string> finish) {
    AsmMode r;
    r.assignmentId = "77";
    r.classId = "101";
    r.studentScore = "0";
    r.beginAnswerTime = "1765000000";
    r.finishTime = std::move(finish);
    return r;
}

// Two questions, yet the answers are expected under the first one only, q7.
const base::Json kPackage = {{"questionList", base::Json::array({{{"questionId", "q7"}}, {{"questionId", "q8"}}})}};

TEST(AnswerJsonTest, OwnItemsOnlyWithTheirPathsAndTypes) {
    const std::vector<ChartMessage> items = {
        taskItem(0, 0, 0),  // a time row
        taskItem(1, 1, 1, "我们读了三遍"),
        taskItem(1, 2, 2),
        taskItem(0, 1, 3, "老师的话"),
        taskItem(1, 3, 4),
        taskItem(1, 4, 5, "q7/5.cmvid"),
        taskItem(1, 9, 6),
    };
    const base::Json json = ComitTask::answerJson(items, kPackage, assignment("0"), "20001", 1765200000.4);
    EXPECT_EQ(json["assignmentId"], "77");
    EXPECT_EQ(json["studentId"], "20001");
    EXPECT_FALSE(json.contains("endSubmitTime"));  // null in the record: left out
    ASSERT_EQ(json["answerList"].size(), 1u);
    const auto& question = json["answerList"][0];
    EXPECT_EQ(question["questionId"], "q7");
    const auto& list = question["answerItemList"];
    // Seven items go in; the two with `messageType` 0 drop out and the other five keep their
    // order.
    ASSERT_EQ(list.size(), 5u);
    // Text travels as its own content. The picture and the sound have none, so their paths are
    // built from question id, index and type: type 2 at index 2 in q7 gives "q7/2.cmimg".
    const std::pair<const char*, const char*> expected[] = {
        {"1", "我们读了三遍"}, {"2", "q7/2.cmimg"}, {"3", "q7/4.cmaud"}, {"4", "q7/5.cmvid"}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(list[i]["answerType"], expected[i].first);
        EXPECT_EQ(list[i]["answerItem"], expected[i].second);
        EXPECT_EQ(list[i]["isPiGai"], "0");
        EXPECT_EQ(list[i]["cycleNum"], "0");
    }
    // Content type 9 is unknown: the item keeps its place and number, but gets neither a type nor
    // a path.
    EXPECT_EQ(list[4]["answerNum"], "6");
    EXPECT_FALSE(list[4].contains("answerType"));
    EXPECT_FALSE(list[4].contains("answerItem"));
}

TEST(AnswerJsonTest, SubmissionTimeIsTheDeadlineOnlyOnceItPassed) {
    struct Case {
        std::optional<std::string> finish;
        std::string submitted;
    };
    // Now is 1765200000. A finish of 1765100000 has passed and replaces it; 1765300000 is still
    // ahead, so now stays. "0" and an absent finish both count as no deadline.
    const Case cases[] = {
        {"0", "1765200000"}, {"1765100000", "1765100000"}, {"1765300000", "1765200000"}, {std::nullopt, "1765200000"}};
    for (const auto& c : cases) {
        const base::Json json = ComitTask::answerJson({}, kPackage, assignment(c.finish), "1", 1765200000.0);
        EXPECT_EQ(json["beginSubmitTime"], c.submitted);
        EXPECT_EQ(json["endAnswerTime"], c.submitted);
        // Without items the question is still listed, with an empty array.
        EXPECT_TRUE(json["answerList"][0]["answerItemList"].empty());
    }
}

TEST(AnswerReplyTest, OnlyStringZeroAndOneIsAccepted) {
    struct Case {
        const char* body;
        ComitTask::Verdict verdict;
    };
    // The third body has the accepted values as numbers and is refused, which pins the comparison
    // to strings. The array checks that a reply that is no object is refused too.
    const Case cases[] = {
        {R"({"errorCode":"0","resultCode":"1"})", ComitTask::Verdict::Accepted},
        {R"({"errorCode":"0","resultCode":"0"})", ComitTask::Verdict::Refused},
        {R"({"errorCode":0,"resultCode":1})", ComitTask::Verdict::Refused},
        {R"({"errorCode":"10005"})", ComitTask::Verdict::SignedInElsewhere},
        {R"(["0","1"])", ComitTask::Verdict::Refused},
        {R"({"errorCode":"10001"})", ComitTask::Verdict::Refused},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ComitTask::readReply(base::parseJson(c.body).value()), c.verdict) << c.body;
    }
}

class AnswerPackageTest : public ::testing::Test {
protected:
    // The root must move before a test asks for a path, as the answer folder is resolved under it.
    void SetUp() override { base::AppHome::setRoot(dir.path()); }
    base::TestDir dir;
};

TEST_F(AnswerPackageTest, ZipHoldsTwoLevelsWithoutPlaybackCopiesAndUnpacksBack) {
    auto task = std::make_shared<ComitTask>(frame::Session::current());
    task->assignmentMode = std::make_shared<AsmMode>(assignment("0"));
    const std::filesystem::path folder =
        frame::StringHelper::getTaskZipToFilePath(frame::Session::current().parent(), "77");
    ASSERT_TRUE(base::writeFileAtomic(folder / "q7" / "2.cmimg", "png"));
    ASSERT_TRUE(base::writeFileAtomic(folder / "q7" / "3.cmvid", "movie"));
    // The same name as the video with ".mp4" is what `HomeworkCommon::ensurePlayableCopy` leaves
    // beside an answer; it must not be sent.
    ASSERT_TRUE(base::writeFileAtomic(folder / "q7" / "3.mp4", "copy"));
    ASSERT_TRUE(base::writeFileAtomic(folder / "q7" / ".DS_Store", "x"));
    // One level too deep: only the folder's own files and those of its question folders belong in
    // the package.
    ASSERT_TRUE(base::writeFileAtomic(folder / "q7" / "deeper" / "x.cmimg", "deep"));
    ASSERT_TRUE(base::writeFileAtomic(folder / ".DS_Store", "x"));
    ASSERT_TRUE(task->createJsonFile({taskItem(1, 2, 2)}, kPackage));
    ASSERT_TRUE(task->zipTask());

    const std::filesystem::path zip = folder.string() + ".zip";
    auto reader = base::ZipReader::open(zip);
    ASSERT_TRUE(reader);
    std::set<std::string> names;
    for (const auto& e : (*reader)->entries()) names.insert(e.name);
    // Entries from a question folder start with a slash while the JSON at the top does not. The
    // unpacking below must therefore put "/q7/3.cmvid" under the target folder, not at the file
    // system's root.
    EXPECT_EQ(names, (std::set<std::string>{"77.json", "/q7/2.cmimg", "/q7/3.cmvid"}));

    // The package unpacks as the download would read it back.
    const std::filesystem::path back = dir.path() / "back";
    ASSERT_TRUE(AsmDownloads::unzipFile(zip, back));
    EXPECT_EQ(base::readFile(back / "q7" / "3.cmvid"), "movie");
    EXPECT_TRUE(base::exists(back / "77.json"));
}

TEST_F(AnswerPackageTest, AnUnwritableAnswerFolderIsAFailure) {
    auto task = std::make_shared<ComitTask>(frame::Session::current());
    task->assignmentMode = std::make_shared<AsmMode>(assignment("0"));
    const std::filesystem::path folder =
        frame::StringHelper::getTaskZipToFilePath(frame::Session::current().parent(), "77");
    // A plain file at this path keeps the folder from being made, whatever rights the test runs
    // with.
    ASSERT_TRUE(base::writeFileAtomic(folder, "not a folder"));  // a file where the folder goes
    EXPECT_FALSE(task->createJsonFile({}, kPackage));
    // The failed step must leave what was there untouched.
    EXPECT_EQ(base::readFile(folder), "not a folder");
}

}  // namespace
}  // namespace homework
