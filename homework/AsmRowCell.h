// AsmRowCell: what the two assignment rows have in common: the type icon, the name,
// the deadline, the creation date, the status word in its colour, the package size,
// up to five flowers for the score, and at the right the download button over a
// hidden circular download indicator, or the disclosure indicator once the package
// description is on the device. The homework list's row (AsmListTableViewCell) and
// the row built from the older student-assignment record (AsmTableViewCell) lay these
// out alike and bind them from one summary of their record; each adds its own.
//
// Times that are absent or 0 are left out: no deadline, no creation date, never a
// date of 1970. A row bound again shows nothing of the row before: a status outside
// the table shows no word, and more than five flowers show all five.
//
// Owned by its table; main thread only.
#pragma once

#include <memory>
#include <string>

#include "frame/Session.h"
#include "platform/ui/Button.h"
#include "platform/ui/CircularProgressView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

namespace homework {

class AsmRowCell : public ui::TableViewCell {
public:
    const std::shared_ptr<ui::ImageView>& typeImageV() const { return typeImageV_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Label>& endTimeLabel() const { return endTimeLabel_; }
    const std::shared_ptr<ui::Label>& timeDateLabel() const { return timeDateLabel_; }
    const std::shared_ptr<ui::Label>& statusLabel() const { return statusLabel_; }
    const std::shared_ptr<ui::Label>& taskSize() const { return taskSize_; }
    const std::shared_ptr<ui::View>& loadV() const { return loadV_; }
    const std::shared_ptr<ui::Button>& downloadBtn() const { return downloadBtn_; }
    const std::shared_ptr<ui::CircularProgressView>& downloadIndicator() const { return downloadIndicator_; }

    // Shows the last `score` flowers (0 to 5); a higher score changes nothing.
    void setScore(int score);
    // Whether flower position 0..4 shows its picture.
    bool flowerShown(int position) const;

    // The score row, which the question's title shares: five 12-point flowers tagged
    // 100 to 104, of which a score of 0 to 5 shows the last ones (a higher one
    // changes nothing).
    static void setScore(ui::View& scoreView, int score);
    // The platform's system red: a new homework's word.
    static gfx::Color systemRed() { return {1.0, 0.23, 0.19}; }

protected:
    frame::HeldSession session_;  // the session of the screen that made it: whose downloads it shows
    // What a row shows of its record. Times are seconds since 1970, 0 for none.
    struct Summary {
        int type = 0;
        std::string name;
        double finish = 0;
        double created = 0;
        std::string statusId;
        int score = 0;
        std::string zipSize;
        std::string assignmentId;
    };

    // Takes the frame (x, y, w, h) and the units of the main screen: s = W / 360,
    // k = W / 500 above 500 points (else s), F = 20 on a pad (else 15).
    // `session` is the session of the screen that made it.
    AsmRowCell(frame::Session& session, ui::TableViewCellStyle style, const std::string& reuseIdentifier,
               const gfx::Rect& frame);

    // The views are made in the order the rows lay them out, since each frame
    // refers to those made before it: first the icon (its centre at `middle`) and
    // the name; then what a row puts below the name, which is its own (it must set
    // endTimeLabel_); then the rest, the button centred at `middle` too and the
    // status word in `statusColor` until a record is bound.
    void buildIconAndName(double middle);
    void buildRest(double middle, const gfx::Color& statusColor);

    // Fills every shared view for the record; `otherYear` is the deadline's format
    // for a finish time outside the current year.
    void bind(const Summary& row, const char* otherYear);
    void showDownloadImages();
    // A tap's answer on the download button: it fades to 0.1 over 0.1 s and is back
    // at 1 once the fade ends.
    void flashDownloadButton();

    static std::shared_ptr<ui::Label> label(const gfx::Rect& frame, const gfx::Font& font, const gfx::Color& color,
                                            gfx::TextAlignment alignment);

    double s_ = 1, k_ = 1, F_ = 15;
    std::shared_ptr<ui::ImageView> typeImageV_;
    std::shared_ptr<ui::Label> nameLabel_, endTimeLabel_, timeDateLabel_, statusLabel_, taskSize_;
    std::shared_ptr<ui::View> loadV_;
    std::shared_ptr<ui::Button> downloadBtn_;
    std::shared_ptr<ui::CircularProgressView> downloadIndicator_;
};

}  // namespace homework
