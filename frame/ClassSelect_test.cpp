/*
 * Checks ClassSelect by feeding it replies and comparing the snapshots, alerts and notifications
 * that come out. Most tests call the reply handlers directly with JSON built here; the request
 * fixture sends real requests to a local HTTP server and runs the main run loop until the answer
 * has been taken. The base fixture installs a recorder in place of the real alerts, so what a user
 * would have seen becomes lists that can be compared. Tests that need classes start with load(),
 * since names, teachers and default ids are all looked up in the class list it fills.
 */
#include "frame/ClassSelect.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <thread>

#include "frame/testing/AppServerTestSupport.h"
#include "frame/FrameAlerts.h"
#include "platform/base/AppHome.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/testing/TestDir.h"
#include "platform/base/UserDefaults.h"

namespace frame {
namespace {

using base::Json;

// Records what would have been shown.
class RecordingAlerts : public FrameAlerts {
public:
    // Keeps the button callback with the texts, so a test can press a button later by calling
    // onButton with its index in buttons.
    struct Alert {
        std::string title, message;
        std::vector<std::string> buttons;
        std::function<void(int)> onButton;
    };
    void showAlert(frame::Session&, const std::string& title, const std::string& message,
                   const std::vector<std::string>& buttons, std::function<void(int)> onButton) override {
        alerts.push_back({title, message, buttons, std::move(onButton)});
    }
    // Progress calls go into one list with a prefix for each kind, so a test can check their order
    // as well as their texts. An unset status is recorded as "show:" with nothing after it.
    void showProgress(frame::Session&, const std::optional<std::string>& status) override {
        events.push_back("show:" + status.value_or(""));
    }
    void showProgressError(const std::string& text) override { events.push_back("error:" + text); }
    void dismissProgress() override { events.push_back("dismiss"); }
    void dismissProgressShowing(const std::string& status) override { events.push_back("dismiss:" + status); }

    std::vector<Alert> alerts;
    std::vector<std::string> events;
};

// Counts posts of one notification name while alive.
class Posts {
public:
    // The observer writes through this, so the object has to stay where it was made. count is
    // declared before token_, which means it is zero before the first post can arrive and still
    // exists while the token is being destroyed.
    explicit Posts(const std::string& name)
        : token_(base::NotificationCenter::shared().observe(name, nullptr,
                                                            [this](const base::Notification&) { ++count; })) {}
    int count = 0;

private:
    base::NotificationCenter::Token token_;
};

Json teacher(const std::string& id, const std::string& name, const std::string& classId) {
    return {{"teacherId", id}, {"teacherName", name}, {"classId", classId}, {"portraitUrl", "http://p/" + id}};
}

// A reply that is uneven on purpose: ids come both as text and as numbers, there are unknown keys,
// a string stands between the two classes, and teacher t1 belongs to both classes. The counts
// expected below (two real classes, three teachers in each) rest on it.
Json studentInfo() {
    return Json::parse(R"({
        "schoolId": 3, "schoolName": "阳光幼儿园", "schoolMotto": "m", "category": "1",
        "provinceId": "11", "cityId": "12", "regionId": "13", "unknownKey": "x",
        "classList": [
            {"classId": "12", "className": "大一班", "entranceYear": 2014, "schoolId": "3",
             "schoolName": "阳光幼儿园", "extra": true,
             "teacherList": [
                {"teacherId": "t1", "teacherName": "王老师", "classId": "12", "portraitUrl": "u1"},
                {"teacherId": "t2", "teacherName": "李老师", "classId": "12", "portraitUrl": "u2"},
                {"teacherId": "t3", "teacherName": "张老师", "classId": "12", "portraitUrl": "u3"}]},
            "not an object",
            {"classId": 15, "className": "大二班", "schoolId": "4", "schoolName": "月亮幼儿园",
             "teacherList": [
                {"teacherId": "t1", "teacherName": "王老师", "classId": "15", "portraitUrl": "u1"},
                {"teacherId": "t4", "teacherName": "赵老师", "classId": "15", "portraitUrl": "u4"},
                {"teacherId": "t5", "teacherName": "钱老师", "classId": "15", "portraitUrl": "u5"}]}
        ]})");
}

// The context is built together with the fixture, before SetUp has set the app root and the
// recorder. It is declared last, so it is destroyed before the directory and the recorder.
class ClassSelectTest : public ::testing::Test {
protected:
    void SetUp() override {
        base::AppHome::setRoot(dir.path());
        alerts = std::make_shared<RecordingAlerts>();
        FrameAlerts::setCurrent(alerts);
    }
    // Runs before the fixture's members are destroyed, so the recorder stops being the current one
    // while it still exists.
    void TearDown() override { FrameAlerts::setCurrent(nullptr); }
    // A failed ASSERT here returns from load() only; the calling test goes on and its own checks
    // then fail too.
    void load() { ASSERT_EQ(context.applyStudentInfo(studentInfo()), StudentInfoResult::Applied); }

    base::TestDir dir;
    std::shared_ptr<RecordingAlerts> alerts;
    ClassSelect context;
};

TEST_F(ClassSelectTest, StudentInfoFillsSchoolAndClassesThenAllClasses) {
    load();
    const SchoolMode school = context.schoolInf();
    EXPECT_EQ(school.schoolId, "3");
    EXPECT_EQ(school.schoolName, "阳光幼儿园");
    EXPECT_EQ(school.regionId, "13");
    auto classes = context.MyClassList();
    // Three list entries give two classes because the string among them is skipped; the
    // pseudo-class appended at the end makes three.
    ASSERT_EQ(classes->size(), 3u);
    EXPECT_EQ((*classes)[0].classId, "12");
    // The reply holds the number 2014; the model keeps it as text, as it does the numeric class id
    // 15 below.
    EXPECT_EQ((*classes)[0].entranceYear, "2014");
    EXPECT_EQ((*classes)[0].teacherList.size(), 3u);
    EXPECT_EQ((*classes)[1].classId, "15");
    EXPECT_EQ((*classes)[2].classId, kAllClasses);
    EXPECT_EQ((*classes)[2].className, kAllClasses);
    // What is stored is the raw list, so it still has the string entry and the "extra" key that
    // the models leave out.
    EXPECT_EQ(base::UserDefaults::standard().array("classList"), studentInfo()["classList"]);

    // A reply without "classList": only the pseudo-class, and the stored list goes.
    ASSERT_EQ(context.applyStudentInfo(Json{{"schoolName", "x"}}), StudentInfoResult::Applied);
    EXPECT_EQ(context.MyClassList()->size(), 1u);
    EXPECT_FALSE(base::UserDefaults::standard().contains("classList"));
}

// A reply that is no class list (half a body, no JSON, not an object, a "classList"
// of another type) is a failure that keeps what was held.
TEST_F(ClassSelectTest, StudentInfoThatIsNoClassListKeepsWhatWasHeld) {
    load();
    const std::string whole = studentInfo().dump();
    // Five ways to be no class list: an object cut in half, so its closing brace is gone; bytes
    // that are not UTF-8; an array at the top; and a "classList" that is text or an object. The
    // text "[]" counts as text even though it reads like a list.
    const AppServerReply cases[] = {
        AppServerReply::fromBody(whole.substr(0, whole.size() / 2)),
        AppServerReply::fromBody("\x93\xff garbage"),
        AppServerReply::fromJson(Json::array({1, 2})),
        AppServerReply::fromJson(Json{{"errorCode", "0"}, {"classList", "[]"}}),
        AppServerReply::fromJson(Json{{"errorCode", "0"}, {"classList", Json::object()}}),
    };
    for (const auto& reply : cases) {
        SCOPED_TRACE(reply.body.empty() ? reply.json.dump() : reply.body);
        EXPECT_EQ(context.applyStudentInfo(reply), StudentInfoResult::Malformed);
        EXPECT_EQ(context.MyClassList()->size(), 3u);
        EXPECT_EQ(context.schoolInf().schoolName, "阳光幼儿园");
        EXPECT_TRUE(base::UserDefaults::standard().contains("classList"));
    }
}

TEST_F(ClassSelectTest, StudentInfoWithAnErrorCodeKeepsWhatWasHeld) {
    load();
    // The code is held as JSON so that 10005 is tried both as text and as a number. Empty text is
    // a code other than "0" and is therefore refused, unlike a reply that has no code at all.
    const struct {
        Json code;
        StudentInfoResult result;
    } cases[] = {
        {"10005", StudentInfoResult::SignedInElsewhere},
        {10005, StudentInfoResult::SignedInElsewhere},
        {"10001", StudentInfoResult::ServerError},
        {"20000", StudentInfoResult::Refused},
        {"", StudentInfoResult::Refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code.dump());
        // The reply names another school and has no "classList", so if it were applied by mistake
        // all three checks below would notice: the list would shrink to one entry, the school name
        // would change and the stored list would go.
        EXPECT_EQ(context.applyStudentInfo(Json{{"errorCode", c.code}, {"schoolName", "other"}}), c.result);
        EXPECT_EQ(context.MyClassList()->size(), 3u);
        EXPECT_EQ(context.schoolInf().schoolName, "阳光幼儿园");
        EXPECT_TRUE(base::UserDefaults::standard().contains("classList"));
    }
    // "0", as text or number, is a success.
    EXPECT_EQ(context.applyStudentInfo(Json{{"errorCode", 0}}), StudentInfoResult::Applied);
    EXPECT_EQ(context.MyClassList()->size(), 1u);
}

TEST_F(ClassSelectTest, ChangeClassCollectsTeachersOfTheChosenClasses) {
    load();
    context.ChangeClass(std::string(kAllClasses));
    auto all = context.SelectTeacherArr();
    ASSERT_EQ(all->size(), 6u);  // the teacher of both classes is listed twice
    EXPECT_EQ((*all)[0].teacherId, "t1");
    // The teachers follow the order of the classes, so index 3 is where the three of class 15
    // begin.
    EXPECT_EQ((*all)[3].teacherId, "t1");
    EXPECT_EQ((*all)[3].classId, "15");

    context.ChangeClass(std::string("15"));
    EXPECT_EQ(context.SelClassId(), "15");
    EXPECT_EQ(context.SelectTeacherArr()->size(), 3u);

    // GetClassName reads ids as integers and would stop at the point, finding class 15; the choice
    // of teachers compares the whole text and finds none.
    context.ChangeClass(std::string("15.0"));  // compared as text
    EXPECT_TRUE(context.SelectTeacherArr()->empty());

    context.ChangeClass(std::nullopt);
    EXPECT_EQ(context.SelClassId(), std::nullopt);
    EXPECT_TRUE(context.SelectTeacherArr()->empty());
}

TEST_F(ClassSelectTest, NamesAreFoundByIdsReadAs32BitIntegers) {
    std::optional<std::string> none;
    EXPECT_EQ(context.GetClassName(std::string(kAllClasses)), "");  // before loading
    EXPECT_EQ(context.GetClassName(none), "");
    load();
    // Reading an id skips leading space, a plus sign and zeros and stops at the first character
    // that is no digit, so "12abc" is 12 and "015" is 15. Text without digits, empty text and an
    // unset id all read as 0. The pseudo-class's id has no digits either, so it reads as 0 too and
    // is what they find.
    const struct {
        std::optional<std::string> id;
        std::string name;
    } cases[] = {
        {"12", "大一班"},
        {" 12", "大一班"},
        {"12abc", "大一班"},
        {"+15", "大二班"},
        {"015", "大二班"},
        {"99", ""},
        {std::string(kAllClasses), kAllClasses},
        {none, kAllClasses},
        {"", kAllClasses},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.value_or("<unset>"));
        EXPECT_EQ(context.GetClassName(c.id), c.name);
    }
    // School 4 appears only in the second class, not as the student's own school, so the name has
    // to come from the class list.
    EXPECT_EQ(context.GetsSchoolName(std::string("4")), "月亮幼儿园");
    EXPECT_EQ(context.GetsSchoolName(std::string("9")), "");

    // Ids beyond 32 bits saturate, so any two of them compare equal.
    ClassModel big;
    // The largest 32-bit signed integer, which is the value that larger ids are clamped to.
    big.classId = "2147483647";
    big.className = "big";
    context.setMyClassList({big});
    EXPECT_EQ(context.GetClassName(std::string("99999999999")), "big");
    // This is 2^32 + 12. Keeping only the low 32 bits would give 12, while clamping gives
    // 2147483647, the id of the one class in the list.
    EXPECT_EQ(context.GetClassName(std::string("4294967308")), "big");  // not 12
}

TEST_F(ClassSelectTest, DefaultAndRequestClassIds) {
    EXPECT_EQ(context.GetDefaultClassId(), std::nullopt);  // no list yet
    EXPECT_EQ(context.GetRequestClassId(), std::nullopt);  // nothing selected: no alert
    EXPECT_TRUE(alerts->alerts.empty());

    load();
    context.ChangeClass(std::string(kAllClasses));
    // With all classes selected, the request id falls back to the default, which is the first
    // class of the list. A single selected class is sent as it is.
    EXPECT_EQ(context.GetDefaultClassId(), "12");
    EXPECT_EQ(context.GetRequestClassId(), "12");
    context.ChangeClass(std::string("15"));
    EXPECT_EQ(context.GetRequestClassId(), "15");
    EXPECT_TRUE(alerts->alerts.empty());

    // All classes selected and no real class to fall back on.
    ASSERT_EQ(context.applyStudentInfo(Json::object()), StudentInfoResult::Applied);
    context.ChangeClass(std::string(kAllClasses));
    // The list now holds the pseudo-class alone, which gives empty text; before the first load
    // there was no entry at all and the id was unset.
    EXPECT_EQ(context.GetDefaultClassId(), "");
    EXPECT_EQ(context.GetRequestClassId(), "");
    ASSERT_EQ(alerts->alerts.size(), 1u);
    EXPECT_EQ(alerts->alerts[0].title, "");
    EXPECT_EQ(alerts->alerts[0].message, "请选择选择班级");
    EXPECT_EQ(alerts->alerts[0].buttons, std::vector<std::string>{"确定"});
}

TEST_F(ClassSelectTest, TeacherListReplyReplacesContactsOnSuccessOnly) {
    Posts refreshed("refreshother");
    // The 5 between the two teachers is skipped, leaving two contacts, and the reply causes one
    // notification.
    context.handleTeacherListReply(
        Json{{"errorCode", "0"}, {"teacherList", {teacher("t1", "王老师", "12"), 5, teacher("t2", "李老师", "12")}}}
            .dump());
    auto before = context.ChatArr();
    ASSERT_EQ(before->size(), 2u);
    EXPECT_EQ((*before)[1].teacherName, "李老师");
    EXPECT_EQ(refreshed.count, 1);

    for (std::string body : {Json{{"errorCode", "10005"}}.dump(), Json{{"errorCode", "1"}}.dump(),
                             std::string("not json"), Json::array().dump()}) {
        context.handleTeacherListReply(body);
    }
    // Comparing the shared pointers compares addresses, so a rebuilt list with equal contents
    // would fail. Holding the earlier list in before also keeps its address from being used again.
    EXPECT_EQ(context.ChatArr(), before);  // the same list object: never changed in place
    EXPECT_EQ(refreshed.count, 1);
}

TEST_F(ClassSelectTest, CameraReplyBuildsCamerasWithLookedUpNames) {
    load();
    Posts loaded("getcamlistok");
    // The first camera has all its fields; the second has neither address nor name, and its class
    // id is the number 0. The names of class and school are not in the reply and are looked up in
    // the loaded classes.
    const Json reply = {
        {"canView", "1"},
        {"cameraList",
         {{{"cameraId", 7}, {"cameraUrl", "rtsp://c/7"}, {"clsId", "12"}, {"schoolId", "4"}, {"cameraName", "门口"}},
          {{"cameraId", "8"}, {"clsId", 0}, {"schoolId", "3"}}}}};
    context.handleCameraListReply(reply.dump());
    context.handleCameraListReply(reply.dump());  // a second sign-in: replaced, not appended
    auto cams = context.CamArr();
    ASSERT_EQ(cams->size(), 2u);
    EXPECT_EQ((*cams)[0].cameraId, "7");
    EXPECT_EQ((*cams)[0].clsname, "大一班");
    EXPECT_EQ((*cams)[0].schoolname, "月亮幼儿园");
    EXPECT_EQ((*cams)[0].cameraName, "门口");
    EXPECT_EQ((*cams)[1].clsname, kAllClasses);  // class id 0 finds the pseudo-class
    EXPECT_EQ((*cams)[1].cameraUrl, std::nullopt);
    // Each accepted reply posts again, even when its cameras are the same as before.
    EXPECT_EQ(loaded.count, 2);

    // Codes other than 10005/10001 still go on to "canView".
    context.handleCameraListReply(Json{{"errorCode", "3"}, {"canView", 1}, {"cameraList", Json::array()}}.dump());
    EXPECT_EQ(loaded.count, 3);
}

TEST_F(ClassSelectTest, CameraReplyWithoutViewRightsEmptiesTheList) {
    load();
    context.setCamArr({CamMode::InitW("1", "u", "12", "n", "3", "s", "c")});
    Posts loaded("getcamlistok");
    // The reply carries a camera although viewing is not allowed, which shows that "canView"
    // decides and not the length of the list. The list is emptied and no notification is posted.
    context.handleCameraListReply(
        Json{{"errorCode", "0"}, {"canView", 0}, {"cameraList", {{{"cameraId", "2"}}}}}.dump());
    EXPECT_TRUE(context.CamArr()->empty());
    EXPECT_EQ(loaded.count, 0);
}

TEST_F(ClassSelectTest, CameraReplyErrorsKeepTheListAndTellTheUser) {
    context.setCamArr({CamMode::InitW("1", "u", "12", "n", "3", "s", "c")});
    Posts logout("__logout_not");
    Posts relogin("Relogin");

    // Both error replies also say "canView" 1, so a handler that went on past the error code would
    // replace the camera held.
    context.handleCameraListReply(Json{{"errorCode", "10001"}, {"canView", 1}}.dump());
    EXPECT_EQ(alerts->events, std::vector<std::string>{"error:服务器异常"});

    context.handleCameraListReply(Json{{"errorCode", 10005}, {"canView", 1}}.dump());
    ASSERT_EQ(alerts->alerts.size(), 1u);
    // A reference into the recorder's vector: it stays good only while no further alert is
    // recorded.
    const auto& alert = alerts->alerts[0];
    EXPECT_EQ(alert.title, "提示");
    EXPECT_EQ(alert.message, "您的账号在其他终端登录,您已下线,是否重新登录！");
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"否", "是"}));
    // Index 0 is "否" and posts the log-out; index 1 is "是" and posts the new sign-in. Both are
    // pressed on the same alert to try each path.
    alert.onButton(0);
    EXPECT_EQ(logout.count, 1);
    alert.onButton(1);
    EXPECT_EQ(relogin.count, 1);
    EXPECT_EQ(context.CamArr()->size(), 1u);
}

TEST_F(ClassSelectTest, ClearForgetsEverythingOfTheAccount) {
    // Everything is filled before clear() so that the checks for emptiness mean something: load()
    // fills school, classes and the stored list, and ChangeClass the selection and its teachers.
    load();
    context.ChangeClass(std::string("12"));
    context.setChatArr({TeacherMode::fromJson(teacher("t1", "a", "12"))});
    context.setCamArr({CamMode::InitW("1", "u", "12", "n", "3", "s", "c")});
    ASSERT_TRUE(base::UserDefaults::standard().contains("classList"));
    context.clear();
    EXPECT_FALSE(base::UserDefaults::standard().contains("classList"));
    EXPECT_EQ(context.SelClassId(), std::nullopt);
    EXPECT_TRUE(context.MyClassList()->empty());
    EXPECT_TRUE(context.SelectTeacherArr()->empty());
    EXPECT_TRUE(context.ChatArr()->empty());
    EXPECT_TRUE(context.CamArr()->empty());
    EXPECT_EQ(context.schoolInf().schoolName, std::nullopt);
}

TEST_F(ClassSelectTest, ContactsReadFromAnotherThreadAreAlwaysWhole) {
    // Both are atomic because the reader thread and the test thread share them.
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!done) {
            // The reader's own shared pointer keeps this list alive while the other thread puts a
            // new one in its place. The only sizes it may see are 0, before the first reply, and
            // 50.
            auto list = context.ChatArr();
            if (!list->empty() && list->size() != 50) ++torn;
            for (const auto& t : *list)
                if (!t.teacherId) ++torn;
        }
    });
    for (int round = 0; round < 200; ++round) {
        Json list = Json::array();
        for (int i = 0; i < 50; ++i) list.push_back(teacher("t" + std::to_string(i), "n", "12"));
        context.handleTeacherListReply(Json{{"errorCode", "0"}, {"teacherList", list}}.dump());
    }
    // Has to come before join(), which would otherwise wait for ever. Nothing between the start of
    // the thread and join() may return early, since destroying a thread that is still joinable
    // ends the process.
    done = true;
    reader.join();
    EXPECT_EQ(torn, 0);
}

// The two requests against a local server.
class ClassSelectRequestTest : public ClassSelectTest {
protected:
    // Replies are handled on the main thread, which is the one the test runs on, so the test has
    // to run the main loop while it waits; simply blocking would keep the reply from being
    // handled.
    bool pump(std::function<bool()> done) { return base::RunLoop::main().runUntil(std::move(done), 10); }

    // Declared before server, which refers into it.
    LocalAppServer local;
    httplib::Server& server = local.server;
};

TEST_F(ClassSelectRequestTest, TeacherListAsksForAllClassesWithZeroAndFillsContacts) {
    std::mutex m;
    httplib::Params seen;
    server.Get("/pallido/mobile/StudentInfo.action", [&](const httplib::Request& req, httplib::Response& res) {
        {
            // The handler runs on a thread of the HTTP server, so the parameters are copied under
            // a lock that the test takes again before reading them.
            std::lock_guard lock(m);
            seen = req.params;
        }
        res.set_content(Json{{"errorCode", "0"}, {"teacherList", {teacher("t9", "孙老师", "12")}}}.dump(),
                        "application/json");
    });
    load();
    context.ChangeClass(std::string(kAllClasses));
    Posts refreshed("refreshother");
    // The token holds "&" and "=" to show that it is escaped: unescaped, it would arrive as "tok"
    // plus a fourth parameter "en".
    context.UpdateChatList("tok&en=1");
    ASSERT_TRUE(pump([&] { return refreshed.count == 1; }));
    EXPECT_EQ(context.ChatArr()->at(0).teacherId, "t9");
    // Only its own overlay: another screen's, shown meanwhile, stays up.
    EXPECT_EQ(alerts->events, (std::vector<std::string>{"show:请求老师列表", "dismiss:请求老师列表"}));
    std::lock_guard lock(m);
    EXPECT_EQ(seen.count("getUsersTeacherList"), 1u);
    EXPECT_EQ(seen.find("classId")->second, "0");
    EXPECT_EQ(seen.find("tokenId")->second, "tok&en=1");  // arrives as one value
    // Three parameters: getUsersTeacherList, classId and tokenId.
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(ClassSelectRequestTest, CameraListRequestFailureShowsTheErrorAndKeepsCameras) {
    server.Get("/pallido/mobile/Common.action", [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content("oops", "text/plain");
    });
    context.setCamArr({CamMode::InitW("1", "u", "12", "n", "3", "s", "c")});
    context.UpdateCamList("t");
    ASSERT_TRUE(pump([&] { return !alerts->events.empty(); }));
    // Finding the prefix at position 0 means "starts with", so the wording of the error is left
    // open. Being the first event also shows that no progress overlay came before it.
    EXPECT_EQ(alerts->events[0].rfind("error:", 0), 0u);
    EXPECT_EQ(context.CamArr()->size(), 1u);
}

}  // namespace
}  // namespace frame
