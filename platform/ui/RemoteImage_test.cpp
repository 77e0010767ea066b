// Remote images in image views against a local server: the placeholder while loading
// and after a failure, and a late result dropped once the view has another address.
#include "platform/ui/RemoteImage.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "platform/base/Json.h"
#include "platform/base/RunLoop.h"
#include "platform/base/testing/TestDir.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/RemoteImageView.h"
#include "standin/appserver/AppServer.h"

namespace ui {
namespace {

std::string remotePngBytes(const gfx::Color& color, gfx::Size size) {
    return *gfx::Image::colorImage(color, size)->pngData();
}

class RemoteImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<standin::AppServer>(standin::SampleData::fromJson(base::Json::object()));
        server->handlePath("/img/fast.png", [](const standin::AppRequest&) {
            return standin::AppReply::bytes(remotePngBytes(gfx::Color::white(), {5, 5}), "image/png");
        });
        // Answers only once the test lets it.
        server->handlePath("/img/slow.png", [this](const standin::AppRequest&) {
            std::unique_lock<std::mutex> lock(mutex);
            cv.wait_for(lock, std::chrono::seconds(20), [&] { return released; });
            return standin::AppReply::bytes(remotePngBytes(gfx::Color::black(), {7, 7}), "image/png");
        });
        ASSERT_TRUE(server->start()) << server->error();
        client = std::make_unique<net::HttpClient>();
        cache = std::make_unique<ImageCache>(dir.path() / "images", *client);
    }

    void TearDown() override {
        release();
        cache.reset();
        client.reset();
        server.reset();
        base::RunLoop::main().runUntilIdle();
    }

    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        cv.notify_all();
    }

    // Waits until the load of `address` under way has called back: a second load of it
    // joins that one and is called after it.
    bool settled(const std::string& address) {
        bool done = false;
        cache->load(address, [&](auto) { done = true; });
        return base::RunLoop::main().runUntil([&] { return done; }, 20);
    }

    std::string url(const std::string& path) const { return server->baseUrl() + path; }

    base::TestDir dir;
    std::unique_ptr<standin::AppServer> server;
    std::unique_ptr<net::HttpClient> client;
    std::unique_ptr<ImageCache> cache;
    std::mutex mutex;
    std::condition_variable cv;
    bool released = false;
    std::shared_ptr<gfx::Image> placeholder = gfx::Image::colorImage(gfx::Color::black(), {1, 1});
};

TEST_F(RemoteImageTest, PlaceholderWhileLoadingThenTheImageAndAtOnceFromMemory) {
    auto view = std::make_shared<ImageView>();
    RemoteImage::setImage(view, url("/img/fast.png"), placeholder, *cache);
    EXPECT_EQ(view->image(), placeholder);
    ASSERT_TRUE(settled(url("/img/fast.png")));
    ASSERT_NE(view->image(), placeholder);
    EXPECT_EQ(view->image()->pixelWidth(), 5);

    auto other = std::make_shared<ImageView>();
    RemoteImage::setImage(other, url("/img/fast.png"), placeholder, *cache);
    EXPECT_EQ(other->image(), view->image());  // no placeholder flash for a held image
}

TEST_F(RemoteImageTest, EmptyAddressAndFailuresKeepThePlaceholder) {
    auto view = std::make_shared<ImageView>();
    for (const std::string& address : {std::string(), url("/img/missing.png")}) {
        RemoteImage::setImage(view, address, placeholder, *cache);
        ASSERT_TRUE(settled(address));
        EXPECT_EQ(view->image(), placeholder) << address;
        EXPECT_EQ(RemoteImage::addressOf(*view), address);
    }
}

TEST_F(RemoteImageTest, LateResultForAnEarlierAddressIsDropped) {
    auto view = std::make_shared<ImageView>();
    RemoteImage::setImage(view, url("/img/slow.png"), placeholder, *cache);
    RemoteImage::setImage(view, url("/img/fast.png"), placeholder, *cache);
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return view->image() != placeholder; }, 20));
    EXPECT_EQ(view->image()->pixelWidth(), 5);
    release();  // the slow image arrives after the view moved on
    ASSERT_TRUE(settled(url("/img/slow.png")));
    ASSERT_NE(cache->cachedImage(url("/img/slow.png")), nullptr);  // it did arrive
    EXPECT_EQ(view->image()->pixelWidth(), 5);

    // A view that has gone is left alone too.
    auto gone = std::make_shared<ImageView>();
    cache->clearMemory();
    RemoteImage::setImage(gone, url("/img/fast.png"), placeholder, *cache);
    gone.reset();
    ASSERT_TRUE(settled(url("/img/fast.png")));
}

TEST_F(RemoteImageTest, RemoteImageViewShowsItsPlaceholderThenTheImage) {
    auto view = std::make_shared<RemoteImageView>(gfx::Rect{0, 0, 40, 40});
    view->setPlaceholderImage(placeholder);
    view->setImageURL(url("/img/fast.png"), *cache);
    EXPECT_EQ(view->image(), placeholder);
    EXPECT_EQ(view->imageURL(), url("/img/fast.png"));
    ASSERT_TRUE(settled(url("/img/fast.png")));
    ASSERT_NE(view->image(), placeholder);
    EXPECT_EQ(view->image()->size().width, 5);

    // The slow picture for an old address loses to the one asked for after it.
    view->setImageURL(url("/img/slow.png"), *cache);
    view->setImageURL(url("/img/fast.png"), *cache);
    release();
    ASSERT_TRUE(settled(url("/img/slow.png")));
    EXPECT_EQ(view->image()->size().width, 5);
}

}  // namespace
}  // namespace ui
