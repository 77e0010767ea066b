/*
 * Exercises the commands over HTTP against a running server with the sample data, using the client
 * and session token held by the fixture. Requests built by `get` carry whatever `token` holds at
 * that moment, so a test changes the member to act as another session. Chat tokens take a second
 * path: the callback given at install stores them, and tests compare that record with the replies.
 */
#include "standin/appserver/FrameCommands.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/base/Json.h"
#include "standin/appserver/AppServer.h"
#include "standin/appserver/testing/SampleServerTest.h"

namespace standin {
namespace {

// The shipped sample data, served with the frame commands; the chat tokens issued
// are collected.
class FrameCommandsTest : public SampleServerTest {
protected:
    void beforeStart() override {
        FrameCommands::install(*server, [this](const std::string& token, const std::string& userId) {
            std::lock_guard<std::mutex> hold(lock);
            issued.emplace_back(token, userId);
        });
    }

    // `actionAndCommand` already holds the question mark, so `extra` must begin with "&". A
    // request that fails, or a body that does not parse, comes back as a null Json after the
    // failure is recorded.
    base::Json get(const std::string& actionAndCommand, const std::string& extra = "") {
        auto res = client->Get("/pallido/mobile/" + actionAndCommand + "&tokenId=" + token + extra);
        EXPECT_TRUE(res);
        return res ? base::parseJson(res->body).value_or(nullptr) : nullptr;
    }

    // Guards `issued`, which the server's worker threads fill while the test runs on its own
    // thread.
    std::mutex lock;
    std::vector<std::pair<std::string, std::string>> issued;
};

TEST_F(FrameCommandsTest, StudentInfoCarriesSchoolClassesAndTeachers) {
    const base::Json info = get("StudentInfo.action?getStudentInfoV2");
    EXPECT_EQ(info["errorCode"], "0");
    EXPECT_EQ(info["schoolName"], "阳光幼儿园");
    ASSERT_EQ(info["classList"].size(), 2u);
    const base::Json& first = info["classList"][0];
    EXPECT_EQ(first["classId"], "101");
    EXPECT_EQ(first["schoolName"], "阳光幼儿园");
    ASSERT_EQ(first["teacherList"].size(), 2u);
    EXPECT_EQ(first["teacherList"][1]["teacherId"], "302");
    EXPECT_EQ(first["teacherList"][1]["classId"], "101");
}

TEST_F(FrameCommandsTest, TeacherListForOneClassOrAll) {
    EXPECT_EQ(get("StudentInfo.action?getUsersTeacherList", "&classId=102")["teacherList"].size(), 2u);
    // All classes: one entry per class and teacher, so a teacher of two classes shows twice.
    EXPECT_EQ(get("StudentInfo.action?getUsersTeacherList", "&classId=0")["teacherList"].size(), 4u);
    // Class 201 is not one of this child's two classes, so no teachers are listed.
    EXPECT_EQ(get("StudentInfo.action?getUsersTeacherList", "&classId=201")["teacherList"].size(), 0u);
}

TEST_F(FrameCommandsTest, CamerasOfTheChildsClassesAndTheWholeSchool) {
    const base::Json reply = get("Common.action?getCameraList");
    EXPECT_EQ(reply["canView"], "1");
    std::vector<std::string> ids;
    for (const auto& camera : reply["cameraList"]) ids.push_back(camera["cameraId"]);
    // Comparing vectors makes the order of the cameras part of the expectation, and an extra
    // camera fails too.
    EXPECT_EQ(ids, (std::vector<std::string>{"9001", "9002", "9003"}));
}

TEST_F(FrameCommandsTest, ChatTokenIsFreshAndReported) {
    const base::Json first = get("Common.action?getChatToken");
    const base::Json second = get("Common.action?getChatToken");
    EXPECT_NE(first["token"], second["token"]);
    std::lock_guard<std::mutex> hold(lock);
    ASSERT_EQ(issued.size(), 2u);
    EXPECT_EQ(issued[0].first, first["token"]);
    EXPECT_EQ(issued[0].second, "20001");
}

TEST_F(FrameCommandsTest, EveryCommandRefusesAStaleToken) {
    // Kept because `token` is overwritten by the next sign-in, and `get` reads only the member.
    const std::string stale = token;
    token = signIn("zhangxiaoming", "123456");  // a new sign-in retires the old token
    token = stale;
    for (const char* command :
         {"StudentInfo.action?getStudentInfoV2", "StudentInfo.action?getUsersTeacherList",
          "Common.action?getCameraList", "Common.action?getChatToken", "Common.action?bindPushClientId"}) {
        // The extra parameters go to each command, needed or not, so a missing one cannot be what
        // causes the refusal.
        EXPECT_EQ(get(command, "&clientId=c1&classId=0")["errorCode"], "10005") << command;
    }
    std::lock_guard<std::mutex> hold(lock);
    // The session check has to come before a chat token is issued, or the messaging side would
    // accept one for a retired session.
    EXPECT_TRUE(issued.empty());
}

TEST_F(FrameCommandsTest, PortraitsAreServedAsImages) {
    auto res = client->Post("/pallido/mobile/StudentLogin.action?iosLogin=&tokenId=", "account=lixiaohong&pwd=654321",
                            "application/x-www-form-urlencoded");
    ASSERT_TRUE(res);
    const std::string url = base::parseJson(res->body).value()["thumbPortraitUrl"];
    const std::string prefix = server->baseUrl();
    // `rfind` from position 0 tests for a prefix. It must hold before the cut below, since the
    // client wants the path without the server's address.
    ASSERT_EQ(url.rfind(prefix, 0), 0u) << url;
    auto image = client->Get(url.substr(prefix.size()));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->status, 200);
    EXPECT_EQ(image->get_header_value("Content-Type"), "image/png");
    // A PNG begins with a byte that is not a letter, then the letters "PNG", hence the offset of
    // 1.
    EXPECT_EQ(image->body.substr(1, 3), "PNG");
}

}  // namespace
}  // namespace standin
