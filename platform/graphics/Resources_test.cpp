#include "platform/graphics/Resources.h"

#include <gtest/gtest.h>

#include "platform/base/PropertyList.h"
#include "platform/base/testing/TestDir.h"

namespace gfx {
namespace {

TEST(ResourcesTest, ShippedKitTextsAndEmojiListAreFound) {
    EXPECT_EQ(Resources::localizedString("Cancel", "KestwinKit"), "取消");
    EXPECT_EQ(Resources::localizedString("PublicNum", "KestwinKit"), "公众号：%@");
    EXPECT_EQ(Resources::localizedString("NotAKey", "KestwinKit"), "NotAKey");
    auto emoji = base::readPlistStringArray(Resources::folder() / "Emoji.plist");
    ASSERT_TRUE(emoji);
    EXPECT_GT(emoji->size(), 20u);
}

TEST(ResourcesTest, AMissingTableGivesEveryKeyItselfAndFollowsTheFolder) {
    const auto saved = Resources::folder();
    base::TestDir dir;
    Resources::setFolder(dir.path());
    EXPECT_EQ(Resources::localizedString("Cancel", "KestwinKit"), "Cancel");
    Resources::setFolder(saved);
    EXPECT_EQ(Resources::localizedString("Cancel", "KestwinKit"), "取消");
}

}  // namespace
}  // namespace gfx
