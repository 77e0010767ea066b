// Test support for the chat's photos: the chat fixture with a photo library of its
// own (the sample set, written once per run, plus `extra` pictures filed into the
// saved photos), installed as the kit's library.
#pragma once

#include <filesystem>
#include <memory>

#include "messaging/chat/KWAssetHelper.h"
#include "messaging/chat/testing/ChatTestSupport.h"
#include "platform/base/testing/TestDir.h"
#include "platform/media/PhotoLibrary.h"

class PhotoChatFixture : public ChatFixture {
public:
    static void SetUpTestSuite() {
        sample_ = new base::TestDir;
        ASSERT_TRUE(media::PhotoLibrary::writeSampleLibrary(sample_->path()));
    }
    static void TearDownTestSuite() {
        delete sample_;
        sample_ = nullptr;
    }
    void SetUp() override {
        ChatFixture::SetUp();
        media::PhotoLibrary::setAuthorizationStatus(media::PhotoLibrary::AuthorizationStatus::Authorized);
        std::filesystem::copy(sample_->path(), dir_.path() / "library", std::filesystem::copy_options::recursive);
        library_ = media::PhotoLibrary::open(dir_.path() / "library");
        KWAssetHelper::setLibraryForTesting(library_);
    }
    void TearDown() override {
        KWAssetHelper::setLibraryForTesting(nullptr);
        media::PhotoLibrary::resetAuthorizationStatus();
        ChatFixture::TearDown();
    }
    // Files `count` plain pictures into the saved photos.
    void addPictures(int count) {
        for (int i = 0; i < count; ++i) {
            auto picture = gfx::Image::colorImage(gfx::Color::fromRGB(20 * i, 90, 160), {400, 300}, 1.0);
            library_->writeImageToSavedPhotosAlbum(picture, [](base::Result<std::string>) {});
        }
        pump();
    }

    static inline base::TestDir* sample_ = nullptr;
    std::shared_ptr<media::PhotoLibrary> library_;
};
