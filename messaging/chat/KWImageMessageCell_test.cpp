// Picture messages in the chat: the thumbnail's shown size, the upload overlay exactly
// while a picture is sent (and a failed upload reported as failed), the caption of one
// kept nowhere on the device, and the preview:
// a local file for an own picture, a download for any other, its failure displays,
// zooming and saving.
#include "messaging/chat/KWImageMessageCell.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "messaging/chat/KWImagePreviewController.h"
#include "messaging/chat/testing/PhotoTestSupport.h"
#include "messaging/client/testing/ChatSessionForTest.h"
#include "messaging/client/KWImageMessage.h"
#include "messaging/client/KWUtilities.h"
#include "messaging/engine/Listeners.h"
#include "messaging/kit/KWKitUtility.h"
#include "messaging/store/StoreCodes.h"
#include "platform/base/AppHome.h"
#include "platform/base/Files.h"
#include "platform/base/RuntimeCopy.h"
#include "platform/base/testing/FullDisk.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TestDriver.h"

namespace {

// A flat picture of the given size, so that the expected layout can be worked out from the numbers
// in a test.
std::shared_ptr<gfx::Image> picture(double w, double h) {
    return gfx::Image::drawn(
        {w, h},
        [](cairo_t* cr) {
            cairo_set_source_rgb(cr, 0.2, 0.6, 0.3);
            cairo_paint(cr);
        },
        1.0);
}

class ImageMessageTest : public PhotoChatFixture {
protected:
    std::shared_ptr<KWImageMessageCell> imageCellAt(long i) {
        return std::dynamic_pointer_cast<KWImageMessageCell>(messageCellAt(i));
    }
    // The cell adds and removes the overlay rather than hiding it, so its parent view tells
    // whether it is up.
    bool overlaid(const KWImageMessageCell& cell) {
        return cell.progressView()->superview() == cell.pictureView().get();
    }
    // Posts a status notification straight to the cells, with any message id, without the engine
    // taking part. The pump lets the overlay work that the cells queue run before the test looks.
    void postStatus(int64_t id, const char* action, int64_t progress = 0) {
        auto info = std::make_shared<KWMessageCellNotificationModel>();
        info->messageId = id;
        info->actionName = action;
        info->progress = progress;
        base::NotificationCenter::shared().post(kKNotificationMessageBaseCellUpdateSendingStatus, info);
        pump();
    }
    // Sends a 600 x 400 picture from the open chat; gives its model.
    std::shared_ptr<KWMessageModel> sendPicture() {
        screen_->sendImageMessage(KWImageMessage::messageWithImage(picture(600, 400)), std::nullopt);
        pump();
        return screen_->conversationDataRepository.back();
    }
    // Hands out the oldest waiting upload, or null when there is none. The test then plays the
    // engine's part by calling OnProgress and OnComplete on it, at the moment it chooses.
    ImageListener* takeUpload() {
        if (engine_.uploads.empty()) return nullptr;
        auto* l = engine_.uploads.front();
        engine_.uploads.erase(engine_.uploads.begin());
        return l;
    }
    ImageListener* takeDownload() {
        if (engine_.downloads.empty()) return nullptr;
        auto* l = engine_.downloads.front();
        engine_.downloads.erase(engine_.downloads.begin());
        return l;
    }
    // Opens the preview on a hand-made model, with no chat behind it. Direction and address are
    // the two inputs that decide between reading a file and downloading, so they are the
    // parameters; the ids are arbitrary.
    std::shared_ptr<KWImagePreviewController> showPreview(uint64_t direction, const std::string& address) {
        auto content = std::make_shared<KWImageMessage>();
        content->setImageUrl(address);
        auto model = std::make_shared<KWMessageModel>();
        model->conversationType = ConversationType::kPrivate;
        model->targetId = "t1";
        model->messageId = 5;
        model->messageDirection = direction;
        model->content = content;
        auto preview = std::make_shared<KWImagePreviewController>();
        preview->messageModel = model;
        window_->setRootViewController(std::make_shared<ui::NavigationController>(preview));
        pump();
        advance(1);
        return preview;
    }
    std::string writeInCaches(const std::string& name, const std::string& bytes) {
        auto path = base::AppHome::caches() / name;
        // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(base::writeFileAtomic(path, bytes));
        return path.string();
    }
};

TEST_F(ImageMessageTest, ThumbnailsWiderThan121AreShownAtHalfSize) {
    const struct {
        double w, h, shownW, shownH;
    } cases[] = {{240, 240, 120, 120}, {121, 80, 121, 80}, {122, 90, 61, 45}, {240, 120, 120, 60}};
    for (const auto& c : cases) {
        for (uint64_t direction : {kKWMessageDirectionSend, kKWMessageDirectionReceive}) {
            SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " direction " << direction);
            auto content = std::make_shared<KWImageMessage>();
            content->setThumbnailImage(picture(c.w, c.h));
            auto model = std::make_shared<KWMessageModel>();
            model->messageDirection = direction;
            // A status other than sending, so the overlay must stay away, as checked at the end of
            // each case.
            model->sentStatus = kKWSentStatusSent;
            model->content = content;
            auto cell = std::make_shared<KWImageMessageCell>();
            cell->setFrame({0, 0, 320, 200});
            cell->setDataModel(model);
            pump();
            EXPECT_EQ(cell->pictureView()->frame(), (gfx::Rect{0, 0, c.shownW, c.shownH}));
            // For the 240 x 240 picture, shown 120 wide, an own message starts at 320 - 188 = 132
            // and a received one at 68.
            const gfx::Rect content_ = cell->messageContentView()->frame();
            EXPECT_EQ(content_.width(), c.shownW);
            // Own pictures end 12 + portrait (46) + 10 from the right edge.
            EXPECT_EQ(content_.minX(),
                      direction == kKWMessageDirectionSend ? 320 - (c.shownW + 12 + 46 + 10) : 46 + 22);
            EXPECT_FALSE(overlaid(*cell));
        }
    }
}

// Follows one picture from upload to acknowledgement, trying the same tap before and after, so
// that the only difference between the two taps is the status.
TEST_F(ImageMessageTest, TheOverlayCoversAPictureOnlyWhileItIsSent) {
    open();
    auto model = sendPicture();
    ASSERT_EQ(model->sentStatus, kKWSentStatusSending);
    // The message just sent is the last row.
    auto cell = imageCellAt(static_cast<long>(screen_->conversationDataRepository.size()) - 1);
    ASSERT_TRUE(cell);
    ASSERT_TRUE(overlaid(*cell));
    EXPECT_EQ(cell->progressView()->frame(), cell->pictureView()->bounds());
    EXPECT_EQ(cell->progressView()->label()->text(), "0%");
    EXPECT_TRUE(cell->progressView()->indicatorView()->isAnimating());
    EXPECT_TRUE(cell->messageActivityIndicatorView()->isHidden());  // the overlay replaces the spinner
    ui::TestDriver driver;
    // The thumbnail takes no touches during the upload, so this tap must open nothing.
    driver.tap(cell->pictureView().get());
    advance(1);
    EXPECT_FALSE(nav_->presentedViewController());

    // An id one higher belongs to no picture here; the cell must compare ids and leave its label
    // at 0%.
    postStatus(model->messageId + 1, kConversationCellStatusSendProgress, 50);  // another message
    EXPECT_EQ(cell->progressView()->label()->text(), "0%");
    auto* upload = takeUpload();
    ASSERT_TRUE(upload);
    upload->OnProgress(42);
    pump();
    EXPECT_EQ(cell->progressView()->label()->text(), "42%");

    // Ending the upload does not end the sending: the message itself, now with the picture's
    // address, goes to the engine next, and only its acknowledgement makes the status sent.
    upload->OnComplete(0, "http://127.0.0.1:1/files/pic.jpg");
    pump();
    ASSERT_EQ(engine_.sends.size(), 1u);
    auto* ack = engine_.sends.front();
    engine_.sends.clear();
    // Code 0 accepts the message; the base cell and the overlay then follow the new status.
    ack->OnPublishAck(0);
    pump();
    EXPECT_EQ(model->sentStatus, kKWSentStatusSent);
    EXPECT_FALSE(overlaid(*cell));
    EXPECT_TRUE(cell->pictureView()->isUserInteractionEnabled());
    ASSERT_TRUE(driver.tap(cell->pictureView().get()));
    advance(1);
    // A screen inside a navigation controller presents from it.
    auto nav = std::dynamic_pointer_cast<ui::NavigationController>(nav_->presentedViewController());
    ASSERT_TRUE(nav);
    EXPECT_TRUE(std::dynamic_pointer_cast<KWImagePreviewController>(nav->topViewController()));
}

TEST_F(ImageMessageTest, AFailedUploadIsReportedAsFailedNeverAsSent) {
    open();
    auto model = sendPicture();
    auto cell = imageCellAt(static_cast<long>(screen_->conversationDataRepository.size()) - 1);
    ASSERT_TRUE(cell);
    std::vector<std::string> actions;
    // Observing starts after the picture is sent, so the list holds only what the failed upload
    // brings about. Comparing the whole list also rules out a success posted before or after the
    // failure.
    auto token = base::NotificationCenter::shared().observe(
        kKNotificationMessageBaseCellUpdateSendingStatus, nullptr, [&](const base::Notification& n) {
            if (auto info = std::static_pointer_cast<KWMessageCellNotificationModel>(n.object))
                actions.push_back(info->actionName);
        });
    auto* upload = takeUpload();
    ASSERT_TRUE(upload);
    // A code other than 0 comes with no address, so there is nothing to put in a message and no
    // send may reach the engine.
    upload->OnComplete(30008, nullptr);
    advance(0.3);
    EXPECT_TRUE(engine_.callsOf("send").empty());
    EXPECT_EQ(actions, std::vector<std::string>{kConversationCellStatusSendFailed});
    EXPECT_EQ(model->sentStatus, kKWSentStatusFailed);
    EXPECT_FALSE(overlaid(*cell));
    EXPECT_FALSE(cell->messageFailedStatusView()->isHidden());
}

// A picture sent while her store is held is kept beside her pictures, or, where that
// disk refuses it, in the desktop session's runtime folder; where neither takes it
// (the disk full to its last byte), its bubble says it was not saved.
TEST_F(ImageMessageTest, APictureSentWhileTheStoreIsHeldAndKeptNowhereSaysSoOnItsBubble) {
    const char* was = std::getenv("XDG_RUNTIME_DIR");
    // The value is copied before setenv, which may invalidate the pointer getenv gave. The empty
    // optional remembers that the variable was not set at all, which differs from being set to
    // nothing.
    const std::optional<std::string> saved = was ? std::optional<std::string>(was) : std::nullopt;
    ASSERT_TRUE(base::makePrivateFolders(dir_.path() / "run"));
    ::setenv("XDG_RUNTIME_DIR", (dir_.path() / "run").c_str(), 1);
    // Room lets the pictures' folder take the file, HomeRefuses blocks that folder alone so the
    // runtime folder must serve, and Full leaves neither.
    enum class Disk { Room, HomeRefuses, Full };
    const struct {
        const char* name;
        Disk disk;
        bool notSaved;
    } cases[] = {
        {"kept beside her pictures", Disk::Room, false},
        {"kept in the runtime copy", Disk::HomeRefuses, false},
        {"kept nowhere", Disk::Full, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs the fixture's teardown and setup by hand, with the library folder removed
        // in between, so that no file or row of the case before can decide the result.
        TearDown();
        std::filesystem::remove_all(dir_.path() / "library");
        SetUp();
        // Her next start: her store held at its open.
        ASSERT_EQ(CMessageStore::GetInstance().Close(), 1);
        // A fresh session connects again, and the engine answers that the store is unavailable;
        // this is what puts the client in the held state checked below.
        me_ = ChatSessionForTest("me");
        client_->beginChatSession(me_);
        connect("her next token");
        engine_.ack(ResultCode::kStoreUnavailable, "me");
        pump();
        ASSERT_TRUE(client_->storeHeld());
        open();
        // A file where her pictures' folder would be: the home refuses the picture.
        const auto pictures = KWUtilities::kestImageCacheDirectory() / "me" / "KWImageCache";
        if (c.disk == Disk::HomeRefuses) {
            // The folder has to go first, because a file can't be written over a directory. With a
            // plain file at that path, nothing can be created beneath it.
            std::filesystem::remove_all(pictures);
            ASSERT_TRUE(base::makeFolders(pictures.parent_path()));
            ASSERT_TRUE(base::writeFileAtomic(pictures, "in the way"));
        }
        std::shared_ptr<KWMessageModel> model;
        {
            // The optional creates the full disk for the one case that needs it, and the end of
            // the block lifts it before the checks run.
            std::optional<base::FullDisk> full;
            if (c.disk == Disk::Full) full.emplace();
            model = sendPicture();
        }
        advance(0.5);
        // The send fails in all three cases because the store is held, so the failed mark alone
        // can't tell a kept picture from a lost one; the label does.
        EXPECT_EQ(model->sentStatus, kKWSentStatusFailed);
        const auto& rows = screen_->conversationDataRepository;
        // Finds the row by its model rather than by counting from the end.
        auto cell = imageCellAt(std::find(rows.begin(), rows.end(), model) - rows.begin());
        ASSERT_TRUE(cell);
        EXPECT_FALSE(cell->messageFailedStatusView()->isHidden());
        EXPECT_EQ(cell->notSavedLabel()->isHidden(), !c.notSaved);
        EXPECT_EQ(cell->notSavedLabel()->superview(), cell->pictureView().get());
        EXPECT_EQ(cell->notSavedLabel()->text(), "图片未能保存");
        // The label's lower edge meets the thumbnail's, whatever size the thumbnail came out.
        EXPECT_EQ(cell->notSavedLabel()->frame().maxY(), cell->pictureView()->bounds().height());
        EXPECT_TRUE(engine_.uploads.empty());
        // A picture kept nowhere has no file to read back, so the remaining checks do not apply.
        if (c.notSaved) continue;
        bool fromCopy = false;
        const auto url = std::static_pointer_cast<KWImageMessage>(model->content)->rawImageUrl();
        ASSERT_TRUE(url);
        EXPECT_TRUE(base::readKept(*url, &fromCopy));
        // readKept reports through the flag where the bytes came from: the copy in the runtime
        // folder only when the home refused them, the pictures' folder otherwise.
        EXPECT_EQ(fromCopy, c.disk == Disk::HomeRefuses);
    }
    // Puts the environment back for the tests that follow, removing the variable if it was not
    // there at the start.
    if (saved)
        ::setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

TEST_F(ImageMessageTest, AnOwnPictureIsReadFromItsFileZoomsAndSaves) {
    // An own message with a local path is read from disk, so the picture is there without any
    // download and no progress view is left up.
    auto preview = showPreview(kKWMessageDirectionSend, writeInCaches("own.jpg", *picture(200, 100)->jpegData(0.9)));
    EXPECT_TRUE(engine_.callsOf("download").empty());
    ASSERT_TRUE(preview->originalImageView()->image());
    EXPECT_FALSE(preview->kwImageProressView()->superview());
    auto scroll = preview->scrollView();
    ASSERT_TRUE(scroll);
    EXPECT_EQ(scroll->zoomScale(), 1);
    // The picture is 200 x 100, smaller than the screen, so it is not enlarged to fit but rests in
    // the middle at scale 1.
    const gfx::Point middle{scroll->bounds().width() / 2, scroll->bounds().height() / 2};
    EXPECT_EQ(preview->imageView()->center(), middle);
    // Smaller than the screen: centred while zoomed; the zoom stops at 1 and 10.
    scroll->setZoomScale(1.5);
    EXPECT_EQ(preview->imageView()->center(), middle);
    scroll->setZoomScale(20);
    EXPECT_EQ(scroll->zoomScale(), 10);
    scroll->setZoomScale(0.2);
    EXPECT_EQ(scroll->zoomScale(), 1);

    // Counted before saving, so the check is on the difference and does not depend on what the
    // album already held.
    const long before = library_->groups().back()->numberOfAssets();
    ASSERT_TRUE(ui::TestDriver().tapText("保存"));
    pump();
    auto alert = ui::AlertView::topAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "图片已保存到相册");
    EXPECT_EQ(library_->groups().back()->numberOfAssets(), before + 1);
    // Closes the alert so that a later check of the top alert can't find this one.
    ui::AlertView::dismissAll();
}

TEST_F(ImageMessageTest, OtherPicturesAreDownloadedAndFailuresSayWhy) {
    // Larger than the screen in both directions, so the case that succeeds also has to scale the
    // picture down.
    const std::string jpeg = *picture(900, 1400)->jpegData(0.9);
    const struct {
        uint64_t direction;
        const char* address;
        int code;          // 0: the download succeeds with `file`
        const char* file;  // "jpeg": a picture; else these bytes
        const char* text;  // the failure text, or null when the picture shows
        const char* image;
    } cases[] = {
        {kKWMessageDirectionReceive, "http://127.0.0.1:1/f/a.jpg", 0, "jpeg", nullptr, nullptr},
        // A received address that is not a web address is still downloaded, never read.
        {kKWMessageDirectionReceive, "/etc/hosts", 404, "", "图片已被删除", "exclamation"},
        {kKWMessageDirectionSend, "http://127.0.0.1:1/f/b.jpg", 500, "", "图片加载失败", "broken"},
        {kKWMessageDirectionReceive, "http://127.0.0.1:1/f/c.jpg", 0, "not a picture", "图片已被删除", "exclamation"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // Clears the addresses recorded for the case before; the next check expects exactly one.
        engine_.reset();
        auto preview = showPreview(c.direction, c.address);
        ASSERT_EQ(engine_.downloadUrls, std::vector<std::string>{c.address});
        auto* download = takeDownload();
        // Progress is reported before the end, so each case also shows that the progress view is
        // up first and gone afterwards.
        download->OnProgress(37);
        pump();
        EXPECT_EQ(preview->kwImageProressView()->label()->text(), "37%");
        // Written in every case but handed over only with code 0; a failed download ends with a
        // null path.
        const std::string file = writeInCaches("download", std::string(c.file) == "jpeg" ? jpeg : c.file);
        download->OnComplete(c.code, c.code == 0 ? file.c_str() : nullptr);
        pump();
        EXPECT_FALSE(preview->kwImageProressView()->superview());
        if (!c.text) {
            ASSERT_TRUE(preview->imageView());
            // Larger than the screen: fitted (900 x 1400 by its width, 2.8125 to 1).
            EXPECT_EQ(preview->imageView()->frame().size, (gfx::Size{320, 1400 / 2.8125}));
            EXPECT_FALSE(preview->failureLabel());
            continue;
        }
        // The texts follow the cause: 404 and a file that can't be decoded both say the picture
        // was deleted, while 500 says that loading failed. Each text has its own picture beside
        // it.
        ASSERT_TRUE(preview->failureLabel());
        EXPECT_EQ(preview->failureLabel()->text(), c.text);
        EXPECT_EQ(preview->failureImageView()->image(), KWKitUtility::imageNamed(c.image, "Kestwin.bundle"));
        EXPECT_FALSE(preview->scrollView());
        // With nothing loaded, Save says it failed.
        ASSERT_TRUE(ui::TestDriver().tapText("保存"));
        ASSERT_TRUE(ui::AlertView::topAlert());
        EXPECT_EQ(ui::AlertView::topAlert()->message(), "图片保存失败");
        // Dismissed in each round, so the next one can't pass on an alert left from this one.
        ui::AlertView::dismissAll();
    }
}

TEST_F(ImageMessageTest, AnOwnLocalAddressIsFollowedOnlyInsideTheApplication) {
    // The second address starts inside the application but goes down three folders and up four,
    // which ends one level above its home. Judging it by its beginning alone would not be enough.
    for (const char* address : {"/etc/hosts", "Library/Caches/Kestwin/../../../../etc/hosts"}) {
        SCOPED_TRACE(address);
        auto preview = showPreview(kKWMessageDirectionSend, address);
        // A refused path must not be tried as a download either; the preview goes straight to the
        // failure text.
        EXPECT_TRUE(engine_.callsOf("download").empty());
        ASSERT_TRUE(preview->failureLabel());
        EXPECT_EQ(preview->failureLabel()->text(), "图片已被删除");
    }
}

}  // namespace
