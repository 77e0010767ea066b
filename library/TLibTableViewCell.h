// TLibTableViewCell: the resource row every library list shows: position, title,
// album name, play count, size, the favourite toggle and, by the state of the
// resource's local copy, the download button, the circular download indicator or
// the disclosure arrow. It keeps no record: the list passes one in at each fill and
// hears the taps through TLibDownloadDelegate (held weakly). Owned by its table;
// main thread only.
#pragma once

#include <memory>
#include <string>

#include "frame/Session.h"
#include "library/TCateLibMode.h"
#include "platform/ui/Button.h"
#include "platform/ui/CircularProgressView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

namespace library {

class TLibDownloadDelegate {
public:
    virtual ~TLibDownloadDelegate() = default;
    // The favourite button's tag (the row) and its state after the tap.
    virtual void CollectionLib(long row, bool favoured) = 0;
    virtual void DownLoadLib(long row) = 0;
};

class TLibTableViewCell : public ui::TableViewCell {
public:
    enum class State { NotDownloaded, Downloading, Downloaded };

    // `session` is the session of the screen that made it.
    TLibTableViewCell(frame::Session& session, ui::TableViewCellStyle style, const std::string& reuseIdentifier,
                      const gfx::Rect& frame, std::weak_ptr<TLibDownloadDelegate> delegate);
    std::string className() const override { return "TLibTableViewCell"; }

    // The normal fill: tags, texts, favourite state, then the local copy's state
    // (stored in the record's isDown); the indicator is left as it is.
    void SetShowWithMode(TCateLibMode& record, const std::string& position, long tag);
    // A running download wins; otherwise the local copy decides.
    void SetCellDownStatus(TCateLibMode& record);
    void SetCellDown(bool downloading);
    void SetDownExpecteToRead(float expected, float read);

    State state() const;
    // The id of the resource of the last fill (progress reports check it).
    const std::string& shownLibId() const { return shownLibId_; }
    const std::shared_ptr<ui::Label>& TLNum() const { return num_; }
    const std::shared_ptr<ui::Label>& TLTitle() const { return title_; }
    const std::shared_ptr<ui::Label>& TLCateName() const { return cateName_; }
    const std::shared_ptr<ui::Label>& TLOpenTimes() const { return openTimes_; }
    const std::shared_ptr<ui::Label>& TLSize() const { return size_; }
    const std::shared_ptr<ui::Button>& TLFavor() const { return favor_; }
    const std::shared_ptr<ui::Button>& TLDownLoad() const { return download_; }
    const std::shared_ptr<ui::CircularProgressView>& TLDownloadInd() const { return indicator_; }

private:
    void fitTexts(double width, double height);
    void showLocalState(bool downloaded);

    frame::HeldSession session_;  // the session of the screen that made it: whose copies it shows
    std::shared_ptr<ui::Label> num_, title_, cateName_, openTimes_, size_;
    std::shared_ptr<ui::Button> favor_, download_;
    std::shared_ptr<ui::CircularProgressView> indicator_;
    std::weak_ptr<TLibDownloadDelegate> delegate_;
    std::string shownLibId_;
};

}  // namespace library
