// The chat's album picker driven through the window: the album list in its order, the
// grid's four columns and nine marks, the full-image switch, the long-press preview,
// Cancel, refused access, and the pictures picked all stored and sent in order even
// when the chat closes at once; and
// the plugin board's camera: the picture taken is sent, a cancel sends nothing.
#include "messaging/chat/KWAlbumListViewController.h"
#include "messaging/chat/KWImagePickerCollectionViewCell.h"
#include "messaging/chat/KWImagePickerViewController.h"
#include "messaging/chat/testing/PhotoTestSupport.h"
#include "messaging/kit/KWKitUtility.h"
#include "platform/base/Files.h"
#include "platform/media/CameraCaptureScreen.h"
#include "platform/media/SyntheticCamera.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TestDriver.h"

namespace {

class PhotoPickerTest : public PhotoChatFixture {
protected:
    // Opens the chat and the album picker from the plugin board.
    std::shared_ptr<KWAlbumListViewController> openAlbums() {
        open();
        screen_->pluginBoardViewClickedItemWithTag(*screen_->pluginBoardView(),
                                                   KWConversationViewController::kPluginAlbum);
        pump();
        advance(1);
        auto stack = std::dynamic_pointer_cast<ui::NavigationController>(nav_->presentedViewController());
        if (!stack) return nullptr;
        return std::dynamic_pointer_cast<KWAlbumListViewController>(stack->viewControllers().front());
    }
    std::vector<std::string> rows(KWAlbumListViewController& list) {
        std::vector<std::string> out;
        auto table = list.tableView();
        table->reloadData();
        window_->layoutIfNeeded();
        for (long i = 0; i < list.numberOfRowsInSection(*table, 0); ++i)
            out.push_back(table->cellForRowAtIndexPath(ui::IndexPath::forRow(i, 0))->textLabel()->text());
        return out;
    }
    std::shared_ptr<KWImagePickerViewController> openAlbum(KWAlbumListViewController& list, long row) {
        list.tableView()->selectRowAtIndexPath(ui::IndexPath::forRow(row, 0), false, ui::TableViewScrollPosition::None);
        list.didSelectRowAtIndexPath(*list.tableView(), ui::IndexPath::forRow(row, 0));
        pump();
        advance(1);
        window_->layoutIfNeeded();
        return std::dynamic_pointer_cast<KWImagePickerViewController>(list.navigationController()->topViewController());
    }
    bool tapItem(KWImagePickerViewController& grid, long item) {
        auto cv = grid.collectionView();
        cv->scrollToItemAtIndexPath(ui::IndexPath::forItem(item, 0),
                                    ui::CollectionViewScrollPosition::CenteredVertically, false);
        window_->layoutIfNeeded();
        auto cell = cv->cellForItemAtIndexPath(ui::IndexPath::forItem(item, 0));
        return cell && ui::TestDriver().tap(cell.get());
    }
    long marked(KWImagePickerViewController& grid) {
        return static_cast<long>(grid.collectionView()->indexPathsForSelectedItems().size());
    }
};

TEST_F(PhotoPickerTest, AlbumsComeNewestFirstAndCountThePhotosTheirGridsShow) {
    auto list = openAlbums();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->title(), "相册");
    // The library lists the saved photos last; the picker shows them first.
    // Each row counts the photos its grid offers; the movies among them are not shown.
    EXPECT_EQ(rows(*list), (std::vector<std::string>{"相机胶卷 (6)", "家庭 (2)", "班级活动 (3)"}));
    EXPECT_EQ(*list->heightForRowAtIndexPath(*list->tableView(), ui::IndexPath::forRow(0, 0)), 65);

    // The family album holds a movie: its grid shows the two photos its row counted.
    auto grid = openAlbum(*list, 1);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->title(), "家庭");
    EXPECT_EQ(grid->photos().size(), 2u);
    list->navigationController()->popViewController(false);
    pump();
    EXPECT_EQ(rows(*list)[1], "家庭 (2)");

    // An album whose photos-only list is empty opens nothing.
    std::shared_ptr<media::AssetsGroup> movies;
    library_->addAssetsGroupAlbum(
        "Movies", [&](auto g) { movies = g; }, nullptr);
    pump();
    ASSERT_TRUE(movies);
    for (auto& a : library_->groups().back()->assets())
        if (a->type() == media::AssetType::Video) movies->addAsset(a);
    list->libraryList.insert(list->libraryList.begin(), movies);
    list->didSelectRowAtIndexPath(*list->tableView(), ui::IndexPath::forRow(0, 0));
    pump();
    advance(1);
    EXPECT_EQ(list->navigationController()->topViewController(), list);
}

TEST_F(PhotoPickerTest, TheGridHasFourColumnsAndRefusesATenthMark) {
    addPictures(5);  // 11 photos in the saved photos
    auto list = openAlbums();
    ASSERT_TRUE(list);
    auto grid = openAlbum(*list, 0);
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->photos().size(), 11u);
    auto cv = grid->collectionView();
    // 320 wide: (320 - 25) / 4 = 73.75.
    EXPECT_EQ(*grid->sizeForItemAtIndexPath(*cv, ui::IndexPath::forItem(0, 0)), (gfx::Size{73.75, 73.75}));
    EXPECT_EQ(cv->cellForItemAtIndexPath(ui::IndexPath::forItem(1, 0))->frame().minX(), 5 + 73.75 + 5);
    EXPECT_EQ(grid->toolBar()->frame().height(), 40);

    for (long i = 0; i < 9; ++i) ASSERT_TRUE(tapItem(*grid, i)) << i;
    EXPECT_EQ(marked(*grid), 9);
    EXPECT_FALSE(ui::AlertView::topAlert());
    auto mark = std::static_pointer_cast<KWImagePickerCollectionViewCell>(
        cv->cellForItemAtIndexPath(ui::IndexPath::forItem(8, 0)));
    EXPECT_EQ(mark->selectImage()->image(), KWKitUtility::imageNamed("selected", "Kestwin.bundle"));

    ASSERT_TRUE(tapItem(*grid, 9));
    auto alert = ui::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "最多只能选择9张图片");
    EXPECT_TRUE(ui::AlertView::pressButton("确定"));
    EXPECT_EQ(marked(*grid), 9);
    auto refused = std::static_pointer_cast<KWImagePickerCollectionViewCell>(
        cv->cellForItemAtIndexPath(ui::IndexPath::forItem(9, 0)));
    EXPECT_EQ(refused->selectImage()->image(), KWKitUtility::imageNamed("deselect", "Kestwin.bundle"));

    // Taking one mark away makes room for another.
    ASSERT_TRUE(tapItem(*grid, 3));
    ASSERT_TRUE(tapItem(*grid, 10));
    EXPECT_EQ(marked(*grid), 9);
    EXPECT_FALSE(ui::AlertView::topAlert());
}

TEST_F(PhotoPickerTest, SendHandsTheFullScreenPicturesAndTheSwitchToTheChat) {
    // Switch pressed 0, 1 and 2 times: off, on, off.
    for (int presses : {0, 1, 2}) {
        SCOPED_TRACE(presses);
        engine_.reset();
        auto list = openAlbums();
        ASSERT_TRUE(list);
        auto grid = openAlbum(*list, 0);
        ASSERT_TRUE(grid);
        ASSERT_TRUE(tapItem(*grid, 0));
        ASSERT_TRUE(tapItem(*grid, 5));
        for (int i = 0; i < presses; ++i) ASSERT_TRUE(ui::TestDriver().tap(grid->btnFullImage().get()));
        ASSERT_TRUE(ui::TestDriver().tap(grid->btnSend().get()));
        pump();
        // The whole stack goes; both pictures are on their way at once.
        EXPECT_EQ(engine_.uploaded.size(), 2u);
        advance(1);
        EXPECT_FALSE(nav_->presentedViewController());
        ASSERT_EQ(engine_.uploaded.size(), 2u);
        const bool full = presses == 1;
        auto first = gfx::Image::fromData(engine_.uploaded[0]);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->size(), (gfx::Size{640, 480}));  // the 800 x 600 photo fitted to the screen
        auto second = std::dynamic_pointer_cast<KWImageMessage>(screen_->conversationDataRepository.back()->content);
        ASSERT_TRUE(second);
        EXPECT_EQ(second->isFull(), full);
        // A full picture goes up as the kept quality-1.0 copy itself.
        auto kept = base::readFile(*second->imageUrl());
        ASSERT_TRUE(kept);
        EXPECT_EQ(engine_.uploaded[1] == *kept, full);
        screen_.reset();
        nav_.reset();
    }
}

TEST_F(PhotoPickerTest, PicturesPickedAllReachTheTeacherThoughTheChatClosesAtOnce) {
    auto list = openAlbums();
    ASSERT_TRUE(list);
    auto grid = openAlbum(*list, 0);
    ASSERT_TRUE(grid);
    for (long i : {0, 1, 2, 3}) ASSERT_TRUE(tapItem(*grid, i));
    ASSERT_TRUE(ui::TestDriver().tap(grid->btnSend().get()));
    // The parent leaves the chat straight away.
    grid.reset();
    list.reset();
    screen_.reset();
    nav_.reset();
    window_->setRootViewController(nullptr);
    pump();
    advance(2);

    // All four were stored the moment they were picked, and all four are going up.
    auto stored = client_->getLatestMessages(me_, 1, std::string("t1"), 10);
    ASSERT_EQ(stored->size(), 4u);
    ASSERT_EQ(engine_.uploads.size(), 4u);

    // Three uploads end; each goes out to the teacher, in the order picked.
    for (int i = 0; i < 3; ++i)
        engine_.uploads[i]->OnComplete(0, ("http://127.0.0.1:1/files/p" + std::to_string(i) + ".jpg").c_str());
    pump();
    ASSERT_EQ(engine_.callsOf("send").size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(base::parseJson(engine_.sentContents[i])->at("imageUri"),
                  "http://127.0.0.1:1/files/p" + std::to_string(i) + ".jpg");
    for (auto* ack : engine_.sends) ack->OnPublishAck(0);
    engine_.sends.clear();

    // The app stops before the fourth is out: back in the chat after the next start,
    // it carries the resend mark.
    engine_.uploads[3]->OnComplete(30008, nullptr);
    engine_.uploads.clear();  // each answered listener is gone
    pump();
    ASSERT_EQ(CMessageStore::GetInstance().Close(), 1);
    openStore();
    open();
    ASSERT_EQ(screen_->conversationDataRepository.size(), 4u);
    EXPECT_EQ(screen_->conversationDataRepository[3]->sentStatus, kKWSentStatusFailed);
    auto cell = messageCellAt(3);
    ASSERT_NE(cell, nullptr);
    EXPECT_FALSE(cell->messageFailedStatusView()->isHidden());
}

TEST_F(PhotoPickerTest, ALongPressShowsThePhotoOverTheWholeScreenUntilATap) {
    auto list = openAlbums();
    ASSERT_TRUE(list);
    auto grid = openAlbum(*list, 0);
    ASSERT_TRUE(grid);
    auto preview = grid->ivPreview();
    EXPECT_EQ(preview->alpha(), 0);
    EXPECT_EQ(preview->superview(), list->navigationController()->view().get());
    EXPECT_EQ(preview->frame(), list->navigationController()->view()->bounds());

    auto cv = grid->collectionView();
    auto cell = cv->cellForItemAtIndexPath(ui::IndexPath::forItem(2, 0));
    ASSERT_TRUE(cell);
    ui::TestDriver driver;
    ASSERT_TRUE(driver.longPress(cell.get(), 0.2));
    EXPECT_EQ(preview->alpha(), 1);
    ASSERT_TRUE(preview->image());
    EXPECT_EQ(preview->image()->size(), grid->photos()[2]->fullScreenImage()->size());
    EXPECT_EQ(marked(*grid), 0);
    ASSERT_TRUE(driver.tap(preview.get()));
    EXPECT_EQ(preview->alpha(), 0);

    // Below the last row there is no photo to show.
    ASSERT_TRUE(driver.longPress(cv.get(), 0.2));
    EXPECT_EQ(preview->alpha(), 0);
}

TEST_F(PhotoPickerTest, CancelOnTheGridClosesTheAlbumListToo) {
    auto list = openAlbums();
    ASSERT_TRUE(list);
    auto grid = openAlbum(*list, 0);
    ASSERT_TRUE(grid);
    ASSERT_TRUE(ui::TestDriver().tapText("取消"));
    advance(1);
    EXPECT_FALSE(nav_->presentedViewController());
    EXPECT_TRUE(engine_.uploaded.empty());
}

TEST_F(PhotoPickerTest, RefusedAccessShowsTheAlertAndNoPicker) {
    media::PhotoLibrary::setAuthorizationStatus(media::PhotoLibrary::AuthorizationStatus::Denied);
    EXPECT_FALSE(openAlbums());
    auto alert = ui::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "无法访问相册");
    EXPECT_EQ(alert->message(), "请在设置中允许访问照片");
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "取消");
    ui::AlertView::dismissAll();
}

TEST_F(PhotoPickerTest, TheCameraItemSendsThePictureTakenAndNothingOnCancel) {
    struct Case {
        const char* name;
        bool camera;
        bool use;  // else cancel
    } cases[] = {{"cancelled", true, false}, {"no camera", false, false}, {"taken and used", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine_.reset();
        media::SyntheticCamera::Settings settings;
        settings.present = c.camera;
        media::SyntheticCamera::setSettings(settings);
        open();
        screen_->pluginBoardViewClickedItemWithTag(*screen_->pluginBoardView(),
                                                   KWConversationViewController::kPluginCamera);
        advance(1);
        window_->layoutIfNeeded();
        // The camera picker comes even without a camera; it says so itself then.
        auto picker = std::dynamic_pointer_cast<media::ImagePickerController>(nav_->presentedViewController());
        ASSERT_TRUE(picker);
        EXPECT_EQ(picker->sourceType(), media::ImagePickerController::SourceType::Camera);
        EXPECT_EQ(screen_->curPicker, picker);
        auto camera = std::dynamic_pointer_cast<media::CameraCaptureScreen>(picker->topViewController());
        ASSERT_TRUE(camera);
        ui::TestDriver driver;
        EXPECT_EQ(driver.findByText(media::SyntheticCamera::kNoCamera) != nullptr, !c.camera);
        gfx::Size taken;
        if (c.use) {
            ASSERT_TRUE(driver.tapText(media::CameraCaptureScreen::kShutterTitle));
            taken = camera->still()->size();
            ASSERT_TRUE(driver.tapText(media::CameraCaptureScreen::kUseTitle));
        } else {
            ASSERT_TRUE(driver.tapText(media::CameraCaptureScreen::kCancelTitle));
        }
        pump();
        advance(1);
        EXPECT_FALSE(nav_->presentedViewController());
        EXPECT_FALSE(screen_->curPicker);
        EXPECT_EQ(screen_->isTakeNewPhoto, c.use);
        if (c.use) {
            // One image message, not full size: its compressed copy goes up.
            ASSERT_EQ(engine_.uploaded.size(), 1u);
            auto uploaded = gfx::Image::fromData(engine_.uploaded[0]);
            ASSERT_TRUE(uploaded);
            EXPECT_EQ(uploaded->size(), taken);
            ASSERT_EQ(screen_->conversationDataRepository.size(), 1u);
            auto image = std::dynamic_pointer_cast<KWImageMessage>(screen_->conversationDataRepository[0]->content);
            ASSERT_TRUE(image);
            EXPECT_FALSE(image->isFull());
        } else {
            EXPECT_TRUE(engine_.uploaded.empty());
            EXPECT_TRUE(screen_->conversationDataRepository.empty());
        }
        screen_.reset();
        nav_.reset();
    }
    media::SyntheticCamera::resetSettings();
}

}  // namespace
