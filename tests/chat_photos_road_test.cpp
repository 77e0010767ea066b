// A parent picks three photos in the chat's album picker and sends them to the class
// teacher, over real sockets against the messaging, navigation and file-store
// stand-ins: each picture goes up to the file store as exactly the file the client
// keeps, and the three messages reach the teacher in the order they were marked.
#include <gtest/gtest.h>

#include <filesystem>

#include "messaging/chat/KWAlbumListViewController.h"
#include "messaging/chat/KWAssetHelper.h"
#include "messaging/chat/KWConversationViewController.h"
#include "messaging/chat/KWImagePickerViewController.h"
#include "messaging/client/KWIMClient.h"
#include "messaging/engine/ChannelApi.h"
#include "messaging/kit/KWIM.h"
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
#include "standin/filestore/FileStoreServer.h"
#include "standin/messaging/MessagingServer.h"
#include "standin/messaging/MessagingService.h"
#include "standin/navigation/NavigationServer.h"

namespace {

constexpr const char* kAppKey = "cubbykinder01";
constexpr const char* kTeacher = "301";

class ChatPhotosRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fileStore_.Start());
        service_.SetFileStore(fileStore_.HostPort());
        service_.SetUploadTokenListener([this](const std::string& token) { fileStore_.AcceptToken(token); });
        ASSERT_TRUE(messaging_.Start());
        messaging_.AddAccount(kAppKey, "parent-token", "20001");
        service_.AddTeacher(kTeacher, "王老师", "");
        navigation_.SetAppKey(kAppKey);
        navigation_.AcceptAnyToken(true);
        navigation_.SetServer("127.0.0.1:" + std::to_string(messaging_.Port()));
        navigation_.SetUploadServer(fileStore_.HostPort());
        ASSERT_TRUE(navigation_.Start());

        // The screen's timers and pauses run on the manual clock; the engine keeps real time.
        clock_ = std::make_shared<base::ManualClock>(1'790'000'000.0);
        base::setClock(clock_);
        base::RunLoop::main().reset();
        base::AppHome::setRoot(home_.path());
        ChannelResetForTesting();
        base::Config::shared().set("naviAddress", navigation_.Address());
        ASSERT_TRUE(media::PhotoLibrary::writeSampleLibrary(home_.path() / "photos"));
        media::PhotoLibrary::setAuthorizationStatus(media::PhotoLibrary::AuthorizationStatus::Authorized);
        KWAssetHelper::setLibraryForTesting(media::PhotoLibrary::open(home_.path() / "photos"));
        ui::Screen::main().reset();
        window_ = std::make_shared<ui::Window>(gfx::Rect{0, 0, 320, 568});
        window_->makeKeyAndVisible();
    }
    void TearDown() override {
        window_.reset();
        if (client_) client_->logout();
        ChannelWaitForThreads(15000);
        KWIMClient::setShared(nullptr);
        client_.reset();
        KWAssetHelper::setLibraryForTesting(nullptr);
        media::PhotoLibrary::resetAuthorizationStatus();
        base::RunLoop::main().reset();
        base::setClock(nullptr);
        base::Config::shared().resetToDefaults();
        navigation_.Stop();
        messaging_.Stop();
        fileStore_.Stop();
    }
    bool pumpUntil(const std::function<bool()>& done) { return base::RunLoop::main().runUntil(done, 15); }
    void settle(double seconds = 1) {
        base::RunLoop::main().runUntilIdle();
        base::RunLoop::main().advance(seconds);
        window_->layoutIfNeeded();
    }

    base::TestDir home_;
    std::shared_ptr<base::ManualClock> clock_;
    standin::FileStoreServer fileStore_;
    standin::MessagingServer messaging_;
    standin::MessagingService service_{messaging_};
    standin::NavigationServer navigation_;
    std::shared_ptr<KWIMClient> client_;
    std::shared_ptr<ui::Window> window_;
};

TEST_F(ChatPhotosRoadTest, ThreePickedPhotosReachTheTeacherInOrderAsTheirFiles) {
    client_ = std::make_shared<KWIMClient>();
    client_->init(kAppKey);
    KWIMClient::setShared(client_);
    KWIM::setShared(nullptr);
    std::atomic<bool> connected{false};
    client_->connectWithToken("parent-token", [&](const std::string&) { connected = true; },
                              [](int code) { ADD_FAILURE() << "connect failed " << code; },
                              [] { ADD_FAILURE() << "token refused"; });
    ASSERT_TRUE(pumpUntil([&] { return connected.load(); }));

    auto chat = std::make_shared<KWConversationViewController>(1, std::string(kTeacher));
    auto nav = std::make_shared<ui::NavigationController>(chat);
    window_->setRootViewController(nav);
    settle();

    // The plugin board's album item, then the saved photos (listed first).
    chat->pluginBoardViewClickedItemWithTag(*chat->pluginBoardView(), KWConversationViewController::kPluginAlbum);
    ASSERT_TRUE(pumpUntil([&] { return nav->presentedViewController() != nullptr; }));
    settle();
    auto stack = std::dynamic_pointer_cast<ui::NavigationController>(nav->presentedViewController());
    ASSERT_TRUE(stack);
    auto list = std::dynamic_pointer_cast<KWAlbumListViewController>(stack->topViewController());
    ASSERT_TRUE(list);
    list->didSelectRowAtIndexPath(*list->tableView(), ui::IndexPath::forRow(0, 0));
    settle();
    auto grid = std::dynamic_pointer_cast<KWImagePickerViewController>(stack->topViewController());
    ASSERT_TRUE(grid);

    // Three photos of different shapes (so their order shows), sent at full size.
    ui::TestDriver driver;
    auto cv = grid->collectionView();
    for (long item : {0, 1, 5})
        ASSERT_TRUE(driver.tap(cv->cellForItemAtIndexPath(ui::IndexPath::forItem(item, 0)).get())) << item;
    ASSERT_TRUE(driver.tap(grid->btnFullImage().get()));
    ASSERT_TRUE(driver.tap(grid->btnSend().get()));
    // Half a second apart on the screen's clock; on loopback each picture is through
    // well within that, as it would be in real time.
    auto sent = [&] {
        size_t n = 0;
        for (auto& m : chat->conversationDataRepository) n += m->sentStatus == kKWSentStatusSent;
        return n;
    };
    for (size_t i = 1; i <= 3; ++i) {
        settle(0.1);
        ASSERT_TRUE(pumpUntil([&] { return sent() == i; })) << i;
        settle(0.4);
    }

    const auto uploads = fileStore_.Uploads();
    ASSERT_EQ(uploads.size(), 3u);
    const auto inbox = service_.Inbox(kTeacher);
    std::vector<std::string> addresses;
    for (const auto& m : inbox)
        if (m.classname == "KW:ImgMsg") addresses.push_back(base::parseJson(m.content)->value("imageUri", ""));
    ASSERT_EQ(addresses.size(), 3u);
    const gfx::Size shapes[] = {{640, 480}, {600, 800}, {640, 640}};  // the marked photos fitted to the screen
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto image = std::dynamic_pointer_cast<KWImageMessage>(chat->conversationDataRepository[i]->content);
        ASSERT_TRUE(image && image->imageUrl());
        auto kept = base::readFile(*image->imageUrl());
        ASSERT_TRUE(kept);
        EXPECT_TRUE(uploads[i].accepted);
        EXPECT_TRUE(uploads[i].file == *kept) << uploads[i].file.size() << " bytes uploaded, " << kept->size() << " kept";
        EXPECT_EQ(gfx::Image::fromData(uploads[i].file)->size(), shapes[i]);
        EXPECT_EQ(addresses[i], fileStore_.UrlFor(uploads[i].key));
    }
}

}  // namespace
