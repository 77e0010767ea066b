// KWAlbumListCell: one row of the album list: the album's poster at the row's top-left
// corner and its "name (count)" text 12 to the right of it. Made and reused by the
// album list's table; main thread only.
#pragma once

#include "platform/ui/TableViewCell.h"

class KWAlbumListCell : public ui::TableViewCell {
public:
    static constexpr double kTextInset = 12;

    explicit KWAlbumListCell(std::string reuseIdentifier = "")
        : ui::TableViewCell(ui::TableViewCellStyle::Default, std::move(reuseIdentifier)) {}
    std::string className() const override { return "KWAlbumListCell"; }
    void layoutSubviews() override;
};
