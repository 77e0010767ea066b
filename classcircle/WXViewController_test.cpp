/*
 * Checks rowHeight's sum for phone, pad and unspecified idioms, with folded and full texts, and
 * with and without likes.
 */
#include "classcircle/WXViewController.h"

#include <gtest/gtest.h>

#include "platform/ui/Screen.h"

namespace classcircle {
namespace {

TEST(FeedRowTest, RowHeightAddsThePostsPartsToAPhoneOrPadBase) {
    struct Case {
        ui::UserInterfaceIdiom idiom;
        bool folded, lessLimit;
        float likes;
        double height;
    } cases[] = {
        // 60 or 100 + replies 30 + pictures 93 + 5 + fold button 30 + text + 30 + likes (+ 8)
        {ui::UserInterfaceIdiom::Phone, true, false, 25, 60 + 30 + 93 + 5 + 30 + 100 + 30 + 25 + 8},
        {ui::UserInterfaceIdiom::Unspecified, true, false, 25, 381},
        {ui::UserInterfaceIdiom::Pad, true, false, 25, 421},
        {ui::UserInterfaceIdiom::Phone, false, false, 25, 431},
        {ui::UserInterfaceIdiom::Pad, true, true, 0, 100 + 30 + 93 + 5 + 100 + 30},
    };
    for (const Case& c : cases) {
        // The base height is read from the shared screen, so the idiom must be set before
        // rowHeight is called.
        ui::Screen::main().setIdiom(c.idiom);
        YMTextData m;
        m.replyHeight = 30;
        m.showImageHeight = 93;
        // The two text heights differ so that a wrong choice shows: unfolding adds 50, from 381 to
        // 431.
        m.shuoshuoHeight = 100;
        m.unFoldShuoHeight = 150;
        m.foldOrNot = c.folded;
        m.islessLimit = c.lessLimit;
        m.favourHeight = c.likes;
        EXPECT_EQ(WXViewController::rowHeight(m), c.height) << static_cast<int>(c.idiom);
    }
    // The screen is shared by the whole test program; a pad idiom left behind would reach later
    // tests.
    ui::Screen::main().reset();
}

}  // namespace
}  // namespace classcircle
