/*
 * Places the poster and text of an album row after the base layout, keeping their sizes: a poster
 * 65 wide puts the text at 77.
 */
#include "messaging/chat/KWAlbumListCell.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

void KWAlbumListCell::layoutSubviews() {
    // Must run first, since the frames read below are the ones it sets.
    ui::TableViewCell::layoutSubviews();
    auto image = imageView();
    auto text = textLabel();
    const gfx::Rect i = image->frame();
    image->setFrame({0, 0, i.width(), i.height()});
    const gfx::Rect t = text->frame();
    text->setFrame({i.width() + kTextInset, t.minY(), t.width(), t.height()});
}
