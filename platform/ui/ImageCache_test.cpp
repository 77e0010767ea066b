// The image cache against a local server: memory and disk hits, one fetch for
// concurrent loads of an address, failures, and file names that never come from
// the address.
#include "platform/ui/ImageCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

#include "platform/base/Files.h"
#include "platform/base/Json.h"
#include "platform/base/RunLoop.h"
#include "platform/base/testing/TestDir.h"
#include "platform/net/HttpClient.h"
#include "standin/appserver/AppServer.h"

namespace {

using ui::ImageCache;

// The sides differ, 4 by 3, so a test can tell width from height.
std::string pngBytes(const gfx::Color& color) { return *gfx::Image::colorImage(color, {4, 3})->pngData(); }

// Gives each test its own server, client, folder and cache, with real requests between them. The
// tests run the main loop themselves, since completions are delivered only there.
class ImageCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<standin::AppServer>(standin::SampleData::fromJson(base::Json::object()));
        server->handlePath("/img/a.png", [this](const standin::AppRequest&) {
            // Counts requests that reach the server, which is how the tests tell a fetch from a
            // memory or disk hit.
            ++fetches;
            return standin::AppReply::bytes(pngBytes(gfx::Color::white()), "image/png");
        });
        // The content type claims a PNG but the body is text, so the failure has to come from
        // decoding.
        server->handlePath("/img/not-image.png", [](const standin::AppRequest&) {
            return standin::AppReply::bytes("plain words", "image/png");
        });
        ASSERT_TRUE(server->start()) << server->error();
        client = std::make_unique<net::HttpClient>();
        cache = std::make_unique<ImageCache>(dir.path() / "images", *client);
    }

    void TearDown() override {
        // The cache goes before the client it refers to. The loop is drained last so that blocks
        // queued by this test do not run in the next one.
        cache.reset();
        client.reset();
        server.reset();
        base::RunLoop::main().runUntilIdle();
    }

    std::string url(const std::string& path) const { return server->baseUrl() + path; }

    // Loads and waits; nullopt when no completion came.
    std::optional<std::shared_ptr<gfx::Image>> loadAndWait(const std::string& address) {
        // The outer optional tells whether a completion came, the inner pointer whether it brought
        // an image. A failed load is therefore a value holding nullptr, not nullopt.
        std::optional<std::shared_ptr<gfx::Image>> result;
        // True only while load() is on the stack, so a completion run from inside it is caught.
        bool inside = true;
        cache->load(address, [&](std::shared_ptr<gfx::Image> image) {
            EXPECT_FALSE(inside) << "completion ran inside load()";
            result = std::move(image);
        });
        inside = false;
        base::RunLoop::main().runUntil([&] { return result.has_value(); }, 20);
        return result;
    }

    base::TestDir dir;
    std::unique_ptr<standin::AppServer> server;
    std::unique_ptr<net::HttpClient> client;
    std::unique_ptr<ImageCache> cache;
    std::atomic<int> fetches{0};
};

TEST_F(ImageCacheTest, MemoryThenDiskAfterRestartWithoutRefetching) {
    const auto address = url("/img/a.png");
    auto first = loadAndWait(address);
    ASSERT_TRUE(first && *first);
    EXPECT_EQ((*first)->pixelWidth(), 4);
    EXPECT_EQ(fetches, 1);
    // Compares pointers: memory hands back the very object the completion received.
    EXPECT_EQ(cache->cachedImage(address), *first);
    EXPECT_TRUE(base::exists(cache->fileFor(address)));
    // Only the finished file is in the folder: no temporary left behind.
    EXPECT_EQ(base::listFolder(dir.path() / "images"), std::vector<std::string>{ImageCache::fileNameFor(address)});

    auto again = loadAndWait(address);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *first);  // the same object from memory

    // A new cache over the same folder (the next run) reads the file.
    cache = std::make_unique<ImageCache>(dir.path() / "images", *client);
    // Memory starts empty in the new cache, so the image loaded next must come from the file. The
    // fetch count staying at 1 confirms it.
    EXPECT_EQ(cache->cachedImage(address), nullptr);
    auto fromDisk = loadAndWait(address);
    ASSERT_TRUE(fromDisk && *fromDisk);
    EXPECT_EQ((*fromDisk)->pixelHeight(), 3);
    EXPECT_EQ(fetches, 1);
}

TEST_F(ImageCacheTest, ConcurrentLoadsOfOneAddressShareOneFetch) {
    const auto address = url("/img/a.png");
    std::vector<std::shared_ptr<gfx::Image>> results;
    // All three calls are made before the loop runs, so they queue under the address before the
    // posted start gets its turn.
    for (int i = 0; i < 3; ++i) cache->load(address, [&](auto image) { results.push_back(image); });
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return results.size() == 3; }, 20));
    EXPECT_EQ(fetches, 1);
    ASSERT_TRUE(results[0]);
    // Equal pointers show that the picture was also decoded once, not once for each caller.
    EXPECT_EQ(results[1], results[0]);
    EXPECT_EQ(results[2], results[0]);
}

TEST_F(ImageCacheTest, FailuresGiveNullAndLeaveNoFile) {
    server->handlePath("/img/flaky.png", [this](const standin::AppRequest&) {
        // The counter starts at 0 in each test and no case below requests a.png, so the first
        // request here makes it 1 and gets the 404; the second makes it 2 and gets the picture.
        return ++fetches == 1 ? standin::AppReply::text(404, "gone")
                              : standin::AppReply::bytes(pngBytes(gfx::Color::black()), "image/png");
    });
    struct Case {
        std::string address;
        const char* what;
    };
    // The cases fail at different stages: the reply's status, decoding, connecting, and the check
    // for an empty address before any request is made. They must look the same to the caller.
    const std::vector<Case> cases = {
        {url("/img/missing.png"), "404"},
        {url("/img/not-image.png"), "body that does not decode"},
        {"http://127.0.0.1:1/x.png", "refused connection"},
        {"", "empty address"},
    };
    for (const auto& c : cases) {
        auto result = loadAndWait(c.address);
        // Checks that a completion came at all; the next line checks that it carried no image.
        ASSERT_TRUE(result) << c.what;
        EXPECT_EQ(*result, nullptr) << c.what;
        EXPECT_FALSE(base::exists(cache->fileFor(c.address))) << c.what;
        EXPECT_EQ(cache->cachedImage(c.address), nullptr) << c.what;
    }
    // A failure is not remembered: the next load fetches again.
    const auto flaky = url("/img/flaky.png");
    auto failed = loadAndWait(flaky);
    ASSERT_TRUE(failed);
    EXPECT_EQ(*failed, nullptr);
    // Succeeds only if the failed load left neither a pending entry nor a remembered result
    // behind; a leftover entry would make this load wait for a fetch that is already over.
    auto retried = loadAndWait(flaky);
    ASSERT_TRUE(retried);
    EXPECT_NE(*retried, nullptr);
}

TEST_F(ImageCacheTest, FileNamesAreHashesOfTheAddress) {
    EXPECT_EQ(ImageCache::fileNameFor(""), "d41d8cd98f00b204e9800998ecf8427e");
    const std::string hostile = "http://h/../../etc/passwd";
    // The dots and slashes are hashed with the rest, so the file stays directly inside the folder.
    EXPECT_EQ(cache->fileFor(hostile).parent_path(), dir.path() / "images");
    EXPECT_EQ(ImageCache::fileNameFor(hostile).size(), 32u);
}

TEST_F(ImageCacheTest, DestroyedCacheDropsPendingCompletions) {
    bool called = false;
    cache->load(url("/img/a.png"), [&](auto) { called = true; });
    // The loop has not run since load(), so the posted start is still queued. When it runs, its
    // weak pointer has expired and no download begins.
    cache.reset();
    base::RunLoop::main().runUntil([&] { return client->activeCount() == 0; }, 20);
    // Runs whatever is still queued, so a late completion would show up before the check.
    base::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(called);
}

}  // namespace
