// What one parent started on the phone, the next parent never meets, over real sockets
// against the stand-ins wired as one world: a photo of his still going up when he
// signs out is neither published nor in her way, and her chat, her photos and her texts
// go as if he had never been signed in. And the teachers' list, opened while her chat
// still connects, gains the school's account once it has.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "messaging/client/KWImageMessage.h"
#include "messaging/client/KWTextMessage.h"
#include "messaging/kit/KWIM.h"
#include "platform/graphics/Image.h"
#include "tests/AppWorldFixture.h"

namespace {

struct Parent {
    const char* account;
    const char* password;
    const char* userId;
};
constexpr Parent kHim{"zhangxiaoming", "123456", "20001"};
constexpr Parent kHer{"lixiaohong", "654321", "20002"};
constexpr const char* kHerTeacher = "304";  // 赵敏老师, her class's teacher

class NextParentRoadTest : public AppWorldTest {
protected:
    void TearDown() override {
        fileStore_.HoldUploads(false);
        AppWorldTest::TearDown();
    }
    void signInAndWaitForChat(const Parent& parent) {
        ASSERT_NO_FATAL_FAILURE(signIn(parent.account, parent.password, false));
        ASSERT_TRUE(pumpUntil([&] { return chatConnectedAs(parent.userId); })) << chatUser();
    }
    // The image messages the teacher has been sent by one sender.
    size_t photosFrom(const std::string& sender) const {
        size_t n = 0;
        for (const auto& m : service_.Inbox(kHerTeacher)) n += m.classname == "KW:ImgMsg" && m.fromUserId == sender;
        return n;
    }
    // Sends a picture to the teacher as the parent signed in; `ended` gets its outcome
    // (0 once sent, else the error code).
    void sendPhoto(std::shared_ptr<std::atomic<int>> ended) {
        auto photo = KWImageMessage::messageWithImage(gfx::Image::colorImage(gfx::Color(1, 0.5, 0, 1), {320, 240}));
        *ended = -1;
        KWIMClient::sharedKWIMClient()->sendImageMessage(
            parentChat(), 1, std::string(kHerTeacher), photo, std::nullopt, std::nullopt, {},
            [ended](int64_t) { *ended = 0; }, [ended](int code, int64_t) { *ended = code; });
    }
};

// He sends a photo to 赵敏老师 and signs out while the file store still holds it: his
// sign-out ends it. She signs in, sends a photo to the same teacher, and a text. Hers
// goes up and out without waiting for his; his publishes nothing, also once the file
// store answers it; and her connection hears nothing of his ended one, so her text
// goes without a reconnect.
// Walked again with her first and him next.
TEST_F(NextParentRoadTest, AnEndedSessionsPhotoNeitherGoesOutNorHoldsUpTheNextParent) {
    struct Walk {
        const char* what;
        Parent first, next;
    };
    const Walk walks[] = {{"he first, she next", kHim, kHer}, {"she first, he next", kHer, kHim}};
    fileStore_.HoldUploads(true);
    for (const Walk& w : walks) {
        SCOPED_TRACE(w.what);
        const size_t uploads = fileStore_.Uploads().size();
        const size_t hisBefore = photosFrom(w.first.userId), hersBefore = photosFrom(w.next.userId);
        ASSERT_NO_FATAL_FAILURE(signInAndWaitForChat(w.first));
        auto hisPhoto = std::make_shared<std::atomic<int>>();
        sendPhoto(hisPhoto);
        ASSERT_TRUE(pumpUntil([&] { return fileStore_.Uploads().size() == uploads + 1; }));
        const std::string hisKey = fileStore_.Uploads().back().key;
        ASSERT_NO_FATAL_FAILURE(signOut());
        // His sign-out ends it there and then, though the file store still holds it.
        ASSERT_TRUE(pumpUntil([&] { return *hisPhoto != -1; }));
        EXPECT_NE(*hisPhoto, 0);

        ASSERT_NO_FATAL_FAILURE(signInAndWaitForChat(w.next));
        std::vector<int> statuses;  // her connection, from now on
        const auto followed = base::NotificationCenter::shared().observe(
            kKWKitDispatchConnectionStatusChangedNotification, nullptr, [&](const base::Notification&) {
                statuses.push_back(KWIMClient::sharedKWIMClient()->getConnectionStatus());
            });

        // Her photo goes up and out while his is still held.
        auto herPhoto = std::make_shared<std::atomic<int>>();
        sendPhoto(herPhoto);
        ASSERT_TRUE(pumpUntil([&] { return fileStore_.Uploads().size() == uploads + 2; }));
        fileStore_.ReleaseUpload(fileStore_.Uploads().back().key);
        ASSERT_TRUE(pumpUntil([&] { return *herPhoto != -1; }));
        EXPECT_EQ(*herPhoto, 0);

        // The file store answers his late: it goes nowhere still.
        fileStore_.ReleaseUpload(hisKey);

        // Her text goes on the connection she had all along.
        std::atomic<int> text{-1};
        KWIMClient::sharedKWIMClient()->sendMessage(
            parentChat(), 1, std::string(kHerTeacher), KWTextMessage::messageWithContent("老师好，明天请假一天。"),
            std::nullopt, std::nullopt, [&](int64_t) { text = 0; }, [&](int code, int64_t) { text = code; });
        ASSERT_TRUE(pumpUntil([&] { return text != -1; }));
        EXPECT_EQ(text, 0);
        base::RunLoop::main().runUntilIdle();
        EXPECT_EQ(statuses, std::vector<int>{});
        EXPECT_TRUE(chatConnectedAs(w.next.userId));
        EXPECT_EQ(linkedUsers(), Strings{w.next.userId});
        EXPECT_EQ(photosFrom(w.first.userId), hisBefore);
        EXPECT_EQ(photosFrom(w.next.userId), hersBefore + 1);

        ASSERT_NO_FATAL_FAILURE(signOut());
    }
}

// A chat of his, still held open past his sign-out, deletes and sends after she signed
// in: what it does is his, and his session is over, so nothing of it reaches her store
// or her teacher. Store ids are per store: the row his screen deletes has the id of a
// row of hers, which stays.
TEST_F(NextParentRoadTest, TheLastParentsChatWritesNothingIntoTheNextParentsStore) {
    ASSERT_NO_FATAL_FAILURE(signInAndWaitForChat(kHim));
    chooseFirstClass();
    auto talkers = openTeachersList();
    ASSERT_TRUE(talkers && pumpUntil([&] { return talkers->tableView()->numberOfRowsInSection(0) > 0; }));
    auto his = openChatToType(*talkers, 0);
    ASSERT_NE(his, nullptr);
    his->sendMessage(KWTextMessage::messageWithContent("他走之前的"), std::nullopt);
    ASSERT_TRUE(pumpUntil([&] { return sendersOf("他走之前的") == Strings{kHim.userId}; }));
    ASSERT_NO_FATAL_FAILURE(signOut());

    ASSERT_NO_FATAL_FAILURE(signInAndWaitForChat(kHer));
    std::atomic<int> sent{-1};
    auto hers = KWIMClient::sharedKWIMClient()->sendMessage(
        parentChat(), 1, std::string(kHerTeacher), KWTextMessage::messageWithContent("她的一条"), std::nullopt,
        std::nullopt, [&](int64_t) { sent = 0; }, [&](int code, int64_t) { sent = code; });
    ASSERT_TRUE(hers && hers->messageId > 0);
    ASSERT_TRUE(pumpUntil([&] { return sent != -1; }));

    std::shared_ptr<KWMessageModel> model;
    for (const auto& m : his->conversationDataRepository)
        if (auto text = std::dynamic_pointer_cast<KWTextMessage>(m->content); text && text->content == "他走之前的")
            model = m;
    ASSERT_NE(model, nullptr);
    model->messageId = hers->messageId;
    his->deleteMessage(model);
    his->sendMessage(KWTextMessage::messageWithContent("他走之后的"), std::nullopt);
    base::RunLoop::main().advance(1.0);
    base::RunLoop::main().runUntilIdle();

    EXPECT_EQ(storedWith(kHer.userId, "她的一条"), 1);
    EXPECT_EQ(storedWith(kHer.userId, "他走"), 0);
    EXPECT_EQ(sendersOf("他走之后的"), Strings{});
    EXPECT_EQ(storedWith(kHim.userId, "他走之后的"), 0);
    EXPECT_TRUE(chatConnectedAs(kHer.userId));
}

// The teachers' list, opened while the chat still waits for its token, has no school
// account to show; once the chat connects, the account is there without leaving the
// list. Walked by him, then by her after he signs out.
TEST_F(NextParentRoadTest, ATeachersListOpenedBeforeTheChatConnectsGainsTheSchoolsAccount) {
    for (const Parent& parent : {kHim, kHer}) {
        SCOPED_TRACE(parent.account);
        standin::Fault late;
        late.delaySeconds = 120;  // until released
        late.times = 1;
        app_->faults().set("getChatToken", late);
        ASSERT_NO_FATAL_FAILURE(signIn(parent.account, parent.password, false));
        ASSERT_TRUE(pumpUntil([&] { return app_->faults().heldCount() == 1 && classes().size() > 1; }));
        chooseFirstClass();
        auto talkers = openTeachersList();
        ASSERT_NE(talkers, nullptr);
        base::RunLoop::main().advance(1.0);
        EXPECT_TRUE(talkers->publicServices().empty());

        app_->faults().releaseHeld();
        ASSERT_TRUE(pumpUntil([&] { return !talkers->publicServices().empty(); }));
        EXPECT_TRUE(chatConnectedAs(parent.userId));
        EXPECT_EQ(talkers->publicServices().front()->publicServiceId, standin::kSchoolServiceId);
        EXPECT_EQ(talkers->tableView()->numberOfSections(), 2);
        EXPECT_EQ(nav_->topViewController(), talkers);

        nav_->popToRootViewController(false);
        base::RunLoop::main().runUntilIdle();
        ASSERT_NO_FATAL_FAILURE(signOut());
    }
}

}  // namespace
