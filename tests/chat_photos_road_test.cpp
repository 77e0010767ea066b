// A parent picks three photos in the chat's album picker and sends them to the class
// teacher, or takes one with the camera, over real sockets against the messaging,
// navigation and file-store stand-ins: each picture goes up to the file store as the
// file the client keeps (or its compressed copy), and the three messages reach the
// teacher in the order they were marked, though their uploads end in another order,
// and whether or not the chat stays open. Sends still going when she leaves the chat
// end, sent or refused, in the chat she opens again.
#include <gtest/gtest.h>

#include <filesystem>

#include "messaging/chat/KWAlbumListViewController.h"
#include "messaging/chat/KWAssetHelper.h"
#include "messaging/chat/KWConversationViewController.h"
#include "messaging/chat/KWImageMessageCell.h"
#include "messaging/chat/KWImagePickerViewController.h"
#include "messaging/client/KWIMClient.h"
#include "messaging/client/KWNotificationMessages.h"
#include "messaging/client/KWTextMessage.h"
#include "messaging/client/testing/ProcessEngine.h"
#include "messaging/engine/ChannelApi.h"
#include "messaging/kit/KWIM.h"
#include "messaging/kit/KWKitUtility.h"
#include "platform/media/CameraCaptureScreen.h"
#include "platform/media/ImagePickerController.h"
#include "platform/media/SyntheticCamera.h"
#include "platform/shell/DesktopKeys.h"
#include "platform/base/AppHome.h"
#include "platform/base/Clock.h"
#include "platform/base/Config.h"
#include "platform/base/Files.h"
#include "platform/base/Json.h"
#include "platform/base/RunLoop.h"
#include "platform/base/testing/TestDir.h"
#include "platform/media/PhotoLibrary.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "tests/StandinWorldFixture.h"

namespace {

constexpr const char* kTeacher = "301";

class ChatPhotosRoadTest : public StandinWorldFixture {
protected:
    void wire() override {
        messaging_.AddAccount(kAppKey, "parent-token", "20001");
        service_.AddTeacher(kTeacher, "王老师", "");
    }

    void SetUp() override {
        StandinWorldFixture::SetUp();
        if (HasFatalFailure()) return;
        // The screen's timers and pauses run on the manual clock; the engine keeps real time.
        clock_->set(1'790'000'000.0);
        ASSERT_TRUE(media::PhotoLibrary::writeSampleLibrary(home_.path() / "photos"));
        media::PhotoLibrary::setAuthorizationStatus(media::PhotoLibrary::AuthorizationStatus::Authorized);
        KWAssetHelper::setLibraryForTesting(media::PhotoLibrary::open(home_.path() / "photos"));
        ui::Screen::main().reset();
        window_ = std::make_shared<ui::Window>(gfx::Rect{0, 0, 320, 568});
        window_->makeKeyAndVisible();
    }
    void TearDown() override {
        fileStore_.HoldUploads(false);
        chat_.reset();
        nav_.reset();
        window_.reset();
        StandinWorldFixture::TearDown();
        KWAssetHelper::setLibraryForTesting(nullptr);
        media::PhotoLibrary::resetAuthorizationStatus();
    }
    // Signs the parent in to the messaging stand-in and opens her chat with the teacher
    // (`fromList`: over a screen it goes back to, as from the conversation list).
    void openChat(bool fromList = false) {
        client_ = std::make_shared<KWIMClient>();
        client_->init(kAppKey);
        KWIMClient::setShared(client_);
        KWIM::setShared(nullptr);
        std::atomic<bool> connected{false};
        client_->beginChatSession(parent_);
        client_->connectWithToken(
            "parent-token", [&](const std::string&) { connected = true; },
            [](int code) { ADD_FAILURE() << "connect failed " << code; }, [] { ADD_FAILURE() << "token refused"; });
        ASSERT_TRUE(pumpUntil([&] { return connected.load(); }));
        chat_ = std::make_shared<KWConversationViewController>(1, std::string(kTeacher));
        chat_->setChatSession(parent_);
        if (fromList) {
            nav_ = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
            nav_->pushViewController(chat_, false);
        } else {
            nav_ = std::make_shared<ui::NavigationController>(chat_);
        }
        window_->setRootViewController(nav_);
        settle();
    }
    // The album picker, as the plugin board's album item opens it, on the grid of the
    // saved photos (listed first); its stack, or null.
    std::shared_ptr<ui::NavigationController> openSavedPhotos() {
        chat_->pluginBoardViewClickedItemWithTag(*chat_->pluginBoardView(), KWConversationViewController::kPluginAlbum);
        if (!pumpUntil([&] { return nav_->presentedViewController() != nullptr; })) return nullptr;
        settle();
        auto stack = std::dynamic_pointer_cast<ui::NavigationController>(nav_->presentedViewController());
        auto list = stack ? std::dynamic_pointer_cast<KWAlbumListViewController>(stack->topViewController()) : nullptr;
        if (!list) return nullptr;
        list->didSelectRowAtIndexPath(*list->tableView(), ui::IndexPath::forRow(0, 0));
        settle();
        return stack;
    }
    // The first of the saved photos, marked in the album picker and sent.
    void sendTheFirstSavedPhoto() {
        ui::TestDriver driver;
        auto stack = openSavedPhotos();
        ASSERT_TRUE(stack);
        auto grid = std::dynamic_pointer_cast<KWImagePickerViewController>(stack->topViewController());
        ASSERT_TRUE(grid);
        ASSERT_TRUE(driver.tap(grid->collectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(0, 0)).get()));
        ASSERT_TRUE(driver.tap(grid->btnSend().get()));
        grid.reset();
        stack.reset();
        settle();
    }
    size_t sentCount() const {
        size_t n = 0;
        for (auto& m : chat_->conversationDataRepository) n += m->sentStatus == kKWSentStatusSent;
        return n;
    }
    std::vector<std::string> teacherImageAddresses() const {
        std::vector<std::string> out;
        for (const auto& m : service_.Inbox(kTeacher))
            if (m.classname == "KW:ImgMsg") out.push_back(base::parseJson(m.content)->value("imageUri", ""));
        return out;
    }
    void settle(double seconds = 1) {
        base::RunLoop::main().runUntilIdle();
        base::RunLoop::main().advance(seconds);
        window_->layoutIfNeeded();
    }

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<KWConversationViewController> chat_;
    std::shared_ptr<ui::NavigationController> nav_;
};

TEST_F(ChatPhotosRoadTest, ThreePickedPhotosReachTheTeacherInOrderAsTheirFiles) {
    ASSERT_NO_FATAL_FAILURE(openChat());
    auto chat = chat_;
    auto stack = openSavedPhotos();
    ASSERT_TRUE(stack);
    auto grid = std::dynamic_pointer_cast<KWImagePickerViewController>(stack->topViewController());
    ASSERT_TRUE(grid);

    // Three photos of different shapes (so their order shows), sent at full size. The
    // store holds every upload's answer, so the test decides the order they end in.
    fileStore_.HoldUploads(true);
    ui::TestDriver driver;
    auto cv = grid->collectionView();
    for (long item : {0, 1, 5})
        ASSERT_TRUE(driver.tap(cv->cellForItemAtIndexPath(ui::IndexPath::forItem(item, 0)).get())) << item;
    ASSERT_TRUE(driver.tap(grid->btnFullImage().get()));
    ASSERT_TRUE(driver.tap(grid->btnSend().get()));
    // All three handed over at once: nobody waits for an upload before the next.
    settle();
    ASSERT_EQ(chat->conversationDataRepository.size(), 3u);
    ASSERT_TRUE(pumpUntil([&] { return fileStore_.Uploads().size() == 3; }));

    const gfx::Size shapes[] = {{640, 480}, {600, 800}, {640, 640}};  // the marked photos fitted to the screen
    std::string keys[3];
    for (const auto& upload : fileStore_.Uploads())
        for (size_t i = 0; i < 3; ++i)
            if (gfx::Image::fromData(upload.file)->size() == shapes[i]) keys[i] = upload.key;
    for (const auto& key : keys) ASSERT_FALSE(key.empty());

    // The last photo's upload ends first, then the second's: both wait for the first.
    fileStore_.ReleaseUpload(keys[2]);
    ASSERT_TRUE(pumpUntil([&] { return client_->imageSendOrder().held() == 1; }));
    fileStore_.ReleaseUpload(keys[1]);
    ASSERT_TRUE(pumpUntil([&] { return client_->imageSendOrder().held() == 2; }));
    EXPECT_TRUE(teacherImageAddresses().empty());
    EXPECT_EQ(sentCount(), 0u);
    fileStore_.ReleaseUpload(keys[0]);
    ASSERT_TRUE(pumpUntil([&] { return sentCount() == 3; }));

    const auto addresses = teacherImageAddresses();
    ASSERT_EQ(addresses.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(addresses[i], fileStore_.UrlFor(keys[i]));
        auto image = std::dynamic_pointer_cast<KWImageMessage>(chat->conversationDataRepository[i]->content);
        ASSERT_TRUE(image && image->imageUrl());
        auto kept = base::readFile(*image->imageUrl());
        ASSERT_TRUE(kept);
        auto upload = fileStore_.File(keys[i]);
        ASSERT_TRUE(upload);
        EXPECT_TRUE(*upload == *kept) << upload->size() << " bytes uploaded, " << kept->size() << " kept";
    }
}

// A picture file dragged from the desktop onto the open chat goes as one picked from the
// album: fitted to the screen, stored and sent. Any other file, a picture that does not
// read, or a drop while something else is in front, is not taken.
TEST_F(ChatPhotosRoadTest, APictureDroppedOnTheOpenChatIsSentAsAPickedOne) {
    const auto picture = home_.path() / "drop" / "garden.jpg";
    ASSERT_TRUE(base::makeFolders(picture.parent_path()));
    ASSERT_TRUE(
        base::writeFileAtomic(picture, *gfx::Image::colorImage(gfx::Color::green(), {800, 600})->jpegData(0.8)));
    ASSERT_TRUE(base::writeFileAtomic(home_.path() / "drop" / "notes.txt", "a list"));
    ASSERT_TRUE(base::writeFileAtomic(home_.path() / "drop" / "cut.jpg", "\xff\xd8\xff broken"));
    ASSERT_NO_FATAL_FAILURE(openChat());
    auto chat = chat_;
    for (const char* other : {"notes.txt", "cut.jpg", "missing.png"})
        EXPECT_FALSE(shell::DesktopKeys::dropFile(home_.path() / "drop" / other)) << other;
    settle();
    EXPECT_TRUE(chat->conversationDataRepository.empty());

    ASSERT_TRUE(shell::DesktopKeys::dropFile(picture));
    settle();
    ASSERT_EQ(chat->conversationDataRepository.size(), 1u);
    ASSERT_TRUE(pumpUntil([&] { return sentCount() == 1; }));
    ASSERT_EQ(teacherImageAddresses().size(), 1u);
    ASSERT_EQ(fileStore_.Uploads().size(), 1u);
    EXPECT_EQ(gfx::Image::fromData(fileStore_.Uploads()[0].file)->size(), (gfx::Size{640, 480}));

    // With the album picker over the chat, a drop does nothing.
    ASSERT_TRUE(openSavedPhotos());
    EXPECT_FALSE(shell::DesktopKeys::dropFile(picture));
    settle();
    EXPECT_EQ(chat->conversationDataRepository.size(), 1u);
}

TEST_F(ChatPhotosRoadTest, FourPickedPhotosReachTheTeacherThoughTheParentLeavesAtOnce) {
    ASSERT_NO_FATAL_FAILURE(openChat());
    auto stack = openSavedPhotos();
    ASSERT_TRUE(stack);
    auto grid = std::dynamic_pointer_cast<KWImagePickerViewController>(stack->topViewController());
    ASSERT_TRUE(grid);
    ui::TestDriver driver;
    auto cv = grid->collectionView();
    for (long item : {0, 1, 2, 5})
        ASSERT_TRUE(driver.tap(cv->cellForItemAtIndexPath(ui::IndexPath::forItem(item, 0)).get())) << item;
    ASSERT_TRUE(driver.tap(grid->btnSend().get()));
    // The parent leaves the chat straight away: the screen and its stack are gone.
    std::weak_ptr<KWConversationViewController> gone = chat_;
    grid.reset();
    stack.reset();
    window_->setRootViewController(nullptr);
    chat_.reset();
    nav_.reset();
    settle();
    EXPECT_TRUE(gone.expired());
    ASSERT_TRUE(pumpUntil([&] { return teacherImageAddresses().size() == 4; }));
    EXPECT_EQ(fileStore_.Uploads().size(), 4u);
}

// A desktop's escape closes what lies over the chat before it leaves the chat: the
// album picker opened from the plugin board (its list has no back), the board, the
// emoji board; the album's grid goes back to the list first.
TEST_F(ChatPhotosRoadTest, EscapeClosesThePickerAndTheBoardsBeforeItLeavesTheChat) {
    ASSERT_NO_FATAL_FAILURE(openChat(true));
    ui::TestDriver driver;
    auto escape = [&] {
        const bool taken = shell::DesktopKeys::press(shell::Key::Escape);
        settle();
        return taken;
    };
    auto bar = chat_->chatSessionInputBarControl();
    ASSERT_TRUE(driver.tap(bar->additionalButton().get()));
    settle();
    ASSERT_FALSE(chat_->pluginBoardView()->isHidden());
    auto stack = openSavedPhotos();
    ASSERT_TRUE(stack);
    ASSERT_EQ(stack->viewControllers().size(), 2u);

    ASSERT_TRUE(escape());  // the grid's back
    EXPECT_TRUE(std::dynamic_pointer_cast<KWAlbumListViewController>(stack->topViewController()));
    ASSERT_TRUE(escape());  // the list's 取消
    EXPECT_FALSE(nav_->presentedViewController());
    EXPECT_FALSE(chat_->pluginBoardView()->isHidden());
    ASSERT_TRUE(escape());
    EXPECT_TRUE(chat_->pluginBoardView()->isHidden());
    EXPECT_EQ(chat_->currentBottomBarStatus, 0);
    ASSERT_TRUE(driver.tap(bar->emojiButton().get()));
    settle();
    ASSERT_FALSE(chat_->emojiBoardView()->isHidden());
    ASSERT_TRUE(escape());
    EXPECT_TRUE(chat_->emojiBoardView()->isHidden());
    EXPECT_EQ(nav_->topViewController(), chat_);
    ASSERT_TRUE(escape());  // then the chat's back
    EXPECT_NE(nav_->topViewController(), chat_);
}

// She sends a photo, a text the teacher's side refuses and a text while the server
// holds its answers, leaves the chat and opens it again, where all three still send.
// There, without a third opening, each ends as it did: the photo sent (its overlay
// gone, open to taps again), the refused text failed with its red mark and the notice
// after it, the text sent.
TEST_F(ChatPhotosRoadTest, SendsGoingWhenTheChatIsLeftEndInTheChatOpenedAgain) {
    ASSERT_NO_FATAL_FAILURE(openChat(true));
    service_.RefuseSends(kTeacher, 405, 1);
    messaging_.HoldAnswers(true);  // also the photo's upload token, so it goes last
    ui::TestDriver driver;
    ASSERT_NO_FATAL_FAILURE(sendTheFirstSavedPhoto());
    ASSERT_TRUE(driver.tap(chat_->chatSessionInputBarControl()->inputTextView().get()));
    ASSERT_TRUE(driver.type("明天请假一天\n"));
    ASSERT_TRUE(driver.type("谢谢老师\n"));
    settle();
    ASSERT_EQ(chat_->conversationDataRepository.size(), 3u);
    ASSERT_TRUE(pumpUntil([&] { return !service_.Inbox(kTeacher).empty(); }));  // both texts are in

    std::weak_ptr<KWConversationViewController> left = chat_;
    nav_->popViewController(false);
    chat_ = std::make_shared<KWConversationViewController>(1, std::string(kTeacher));
    chat_->setChatSession(parent_);
    settle();
    ASSERT_TRUE(left.expired());
    nav_->pushViewController(chat_, false);
    settle();
    const auto& list = chat_->conversationDataRepository;
    ASSERT_EQ(list.size(), 3u);
    for (const auto& m : list) EXPECT_EQ(m->sentStatus, kKWSentStatusSending);

    messaging_.HoldAnswers(false);
    messaging_.ReleaseHeldAnswers();
    auto statusOf = [&](const std::string& text) -> uint64_t {
        for (const auto& m : list)
            if (auto t = std::dynamic_pointer_cast<KWTextMessage>(m->content); t && t->content == text)
                return m->sentStatus;
        return 0;
    };
    // The teacher's answers come too, so the notice is somewhere after the three.
    auto noticeShown = [&] {
        for (size_t i = 3; i < list.size(); ++i)
            if (auto tip = std::dynamic_pointer_cast<KWInformationNotificationMessage>(list[i]->content))
                return tip->message == KWKitUtility::localized("Message rejected");
        return false;
    };
    ASSERT_TRUE(pumpUntil([&] {
        base::RunLoop::main().advance(0.2);
        return list[0]->sentStatus == kKWSentStatusSent && statusOf("明天请假一天") == kKWSentStatusFailed &&
               statusOf("谢谢老师") == kKWSentStatusSent && noticeShown();
    }));
    settle();
    auto cellAt = [&](size_t i) {
        chat_->conversationMessageCollectionView()->scrollToItemAtIndexPath(
            ui::IndexPath::forItem(static_cast<long>(i), 0), ui::CollectionViewScrollPosition::Top, false);
        window_->layoutIfNeeded();
        base::RunLoop::main().runUntilIdle();
        return std::dynamic_pointer_cast<KWMessageCell>(
            chat_->conversationMessageCollectionView()->cellForItemAtIndexPath(
                ui::IndexPath::forItem(static_cast<long>(i), 0)));
    };
    auto photo = std::dynamic_pointer_cast<KWImageMessageCell>(cellAt(0));
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->progressView()->superview(), nullptr);
    EXPECT_TRUE(photo->pictureView()->isUserInteractionEnabled());
    EXPECT_TRUE(photo->messageActivityIndicatorView()->isHidden());
    auto refused = cellAt(1), text = cellAt(2);
    ASSERT_TRUE(refused && text);
    EXPECT_FALSE(refused->messageFailedStatusView()->isHidden());
    EXPECT_TRUE(refused->messageActivityIndicatorView()->isHidden());
    EXPECT_TRUE(text->messageFailedStatusView()->isHidden());
    EXPECT_TRUE(text->messageActivityIndicatorView()->isHidden());
}

// The file store does not answer: the picture she sends is failed in the chat and in
// her store, so the chat opened again shows it failed with its mark, not sending. Once
// the file store answers, the mark sends it, once.
TEST_F(ChatPhotosRoadTest, APictureTheFileStoreNeverTookIsFailedEverywhereAndGoesFromItsMark) {
    ASSERT_NO_FATAL_FAILURE(openChat(true));
    fileStore_.DropNextRequests(1000);
    ui::TestDriver driver;
    ASSERT_NO_FATAL_FAILURE(sendTheFirstSavedPhoto());
    // The pictures' statuses, in her store and in the chat.
    auto storedStatus = [&] {
        std::vector<uint32_t> out;
        const auto stored = client_->getLatestMessages(parent_, 1, std::string(kTeacher), 10);
        for (const auto& m : stored.value_or(std::vector<std::shared_ptr<KWMessage>>{}))
            if (std::dynamic_pointer_cast<KWImageMessage>(m->content)) out.push_back(m->sentStatus);
        return out;
    };
    auto shown = [&] {
        std::vector<uint64_t> out;
        for (const auto& m : chat_->conversationDataRepository)
            if (std::dynamic_pointer_cast<KWImageMessage>(m->content)) out.push_back(m->sentStatus);
        return out;
    };
    ASSERT_TRUE(pumpUntil([&] {
        base::RunLoop::main().advance(0.2);
        return shown() == std::vector<uint64_t>{kKWSentStatusFailed};
    }));
    EXPECT_EQ(storedStatus(), std::vector<uint32_t>{kKWSentStatusFailed});

    nav_->popViewController(false);
    chat_ = std::make_shared<KWConversationViewController>(1, std::string(kTeacher));
    chat_->setChatSession(parent_);
    nav_->pushViewController(chat_, false);
    settle();
    ASSERT_EQ(chat_->conversationDataRepository.size(), 1u);
    EXPECT_EQ(chat_->conversationDataRepository[0]->sentStatus, kKWSentStatusFailed);
    auto photo = std::dynamic_pointer_cast<KWImageMessageCell>(
        chat_->conversationMessageCollectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(0, 0)));
    ASSERT_TRUE(photo);
    settle();  // the marks follow the status a moment later
    EXPECT_FALSE(photo->messageFailedStatusView()->isHidden());
    EXPECT_EQ(photo->progressView()->superview(), nullptr);
    EXPECT_TRUE(teacherImageAddresses().empty());

    fileStore_.DropNextRequests(0);
    ASSERT_TRUE(driver.tap(photo->messageFailedStatusView().get()));
    ASSERT_TRUE(pumpUntil([&] {
        base::RunLoop::main().advance(0.2);
        return teacherImageAddresses().size() == 1 && shown() == std::vector<uint64_t>{kKWSentStatusSent};
    }));
    settle();
    EXPECT_EQ(storedStatus(), std::vector<uint32_t>{kKWSentStatusSent});
    EXPECT_EQ(teacherImageAddresses().size(), 1u);
}

TEST_F(ChatPhotosRoadTest, APhotoTakenWithTheCameraReachesTheTeacher) {
    media::SyntheticCamera::resetSettings();
    ASSERT_NO_FATAL_FAILURE(openChat());
    chat_->pluginBoardViewClickedItemWithTag(*chat_->pluginBoardView(), KWConversationViewController::kPluginCamera);
    settle();
    auto picker = std::dynamic_pointer_cast<media::ImagePickerController>(nav_->presentedViewController());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker, chat_->curPicker);
    auto camera = std::dynamic_pointer_cast<media::CameraCaptureScreen>(picker->topViewController());
    ASSERT_TRUE(camera && camera->hasCamera());

    ui::TestDriver driver;
    ASSERT_TRUE(driver.tapText(media::CameraCaptureScreen::kShutterTitle));
    ASSERT_TRUE(camera->still());
    const gfx::Size taken = camera->still()->size();
    ASSERT_TRUE(driver.tapText(media::CameraCaptureScreen::kUseTitle));
    settle();
    EXPECT_FALSE(nav_->presentedViewController());
    EXPECT_FALSE(chat_->curPicker);
    EXPECT_TRUE(chat_->isTakeNewPhoto);
    ASSERT_TRUE(pumpUntil([&] { return sentCount() == 1; }));

    // Not a full image: what goes up is the compressed copy of the picture taken.
    const auto uploads = fileStore_.Uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_TRUE(uploads[0].accepted);
    auto uploaded = gfx::Image::fromData(uploads[0].file);
    ASSERT_TRUE(uploaded);
    EXPECT_EQ(uploaded->size(), taken);
    EXPECT_EQ(teacherImageAddresses(), std::vector<std::string>{fileStore_.UrlFor(uploads[0].key)});
    auto image = std::dynamic_pointer_cast<KWImageMessage>(chat_->conversationDataRepository.at(0)->content);
    ASSERT_TRUE(image && image->imageUrl());
    EXPECT_EQ(gfx::Image::fromFile(*image->imageUrl())->size(), taken);
}

}  // namespace
