/*
 * Lays out and fills a strip that sums up one homework. The constructor works out all positions
 * once from the frame it is given and adds the subviews, which start without content. SetAsmDeTail
 * then pours a record into them in one pass: icon by type, title, the two times, teacher, status
 * word, and last the flowers. Values the record lacks fall back to empty text or a default branch,
 * so a sparse record still fills the strip.
 */
#include "homework/AsmDetailView.h"

#include "frame/views/Common.h"
#include "homework/HomeworkCommon.h"
#include "platform/base/DateFormat.h"

namespace homework {
namespace {

std::shared_ptr<ui::Label> detailLabel(const gfx::Rect& frame, double size, gfx::TextAlignment alignment,
                                       const gfx::Color& color) {
    auto l = std::make_shared<ui::Label>(frame);
    l->setFont(gfx::Font::systemFont(size));
    l->setTextAlignment(alignment);
    l->setTextColor(color);
    return l;
}

}  // namespace

// The layout hangs on `a`, the frame height less 10 above and 10 below. A frame of 320 by 110
// gives a = 90: the picture is 90 by 90, the text column starts at x 105, and its three rows, 30
// high, begin at y 10, 40 and 70.
AsmDetailView::AsmDetailView(const gfx::Rect& frame, std::weak_ptr<AsmDetailDelegate> delegate)
    : ui::View(frame), delegate_(std::move(delegate)) {
    setBackgroundColor(gfx::Color::white());
    const double w = frame.size.width, a = frame.size.height - 20;
    ImagePic_ = std::make_shared<ui::ImageView>(gfx::Rect{10, 10, a, a});
    AnserStatus_ = detailLabel({w - 80, 5, 70, a / 2}, 16, gfx::TextAlignment::Right, gfx::Color::black());
    AsmTitle_ = detailLabel({a + 15, 10, w - a - 20 - a / 2, a / 3}, 16, gfx::TextAlignment::Left, gfx::Color::black());
    AsmStatus_ = detailLabel({a + 15, 10 + a / 3, w - a - 25, a / 3}, 14, gfx::TextAlignment::Left,
                             gfx::Color::fromRGB(143, 195, 31));
    Creator_ =
        detailLabel({a + 15, 10 + 2 * a / 3, w - a - 25, a / 3}, 14, gfx::TextAlignment::Left, gfx::Color::lightGray());
    // Shares the third row with Creator_: both end 10 short of the right edge, so the flowers lie
    // over the right end of the teacher's line.
    ScoreView_ = std::make_shared<ui::View>(gfx::Rect{w - 110, 10 + 2 * a / 3, 100, a / 3});
    // The element type is spelled out because the members are pointers to three different classes
    // and would not deduce to a common one.
    for (const auto& v : std::initializer_list<std::shared_ptr<ui::View>>{ImagePic_, AsmTitle_, AsmStatus_, Creator_,
                                                                          AnserStatus_, ScoreView_})
        addSubview(v);
}

void AsmDetailView::SetAsmDeTail(const AsmMode& record) {
    switch (record.type()) {
        case 5:
            ImagePic_->setImage(gfx::Image::named("zuoye_icon.png"));
            break;
        case 4:
            ImagePic_->setImage(gfx::Image::named("guangbo_icon.png"));
            break;
        case 6:
            ImagePic_->setImage(gfx::Image::named("zuoye_icon2.png"));
            break;
        // A type without an icon here keeps whatever picture the view already has.
        default:
            break;
    }
    const double start = double(intOf(record.startTime)), finish = double(intOf(record.finishTime));
    const int publishYear = intOf(frame::Common::getTimeStringFrom(start, "yyyy", "beijing"));
    const int thisYear = intOf(frame::Common::getLocalTimeWithTimeFormat("yyyy", "beijing"));
    const char* format = publishYear > thisYear ? "yyyy-MM-dd" : "MM-dd HH:mm";

    AsmTitle_->setText(record.assignmentName.value_or(""));

    // An absent time (0) is left out with its word; the publish part is grey, the
    // deadline keeps the label's green.
    const std::string published = start != 0 ? "发布:" + base::DateFormat::format(start, format) : "";
    const std::string deadline = finish != 0 ? "截止:" + base::DateFormat::format(finish, format) : "";
    gfx::TextAttributes green;
    green.font = gfx::Font::systemFont(14);
    green.color = AsmStatus_->textColor();
    gfx::TextAttributes grey = green;
    grey.color = gfx::Color::lightGray();
    gfx::AttributedString attributed(published, grey);
    // The space goes in just when both parts exist, so a lone deadline does not begin with one.
    attributed.append(gfx::AttributedString((!published.empty() && !deadline.empty() ? " " : "") + deadline, green));
    AsmStatus_->setAttributedText(attributed);

    const auto teacher = HomeworkCommon::GetTeacherInfFrom(record);
    // Without a teacher, or without a name, the label shows the bare prefix.
    Creator_->setText("发布者:" + (teacher ? teacher->teacherName.value_or("") : std::string()));

    const std::string status = record.statusId.value_or("");
    if (status == "10") {
        AnserStatus_->setText("完成");
        AnserStatus_->setTextColor({0.0, 0.69, 0.31});
    } else if (status == "4" || status == "5") {
        AnserStatus_->setText("已提交");
        AnserStatus_->setTextColor({0.65, 0.67, 0.67});
    } else if (status == "1") {
        AnserStatus_->setText("新到");
        AnserStatus_->setTextColor({1.0, 0.0, 0.0});
    } else {
        // Also taken when the record has no status at all, since that was turned into an empty
        // string above.
        AnserStatus_->setText("进行中");
        AnserStatus_->setTextColor({0.97, 0.59, 0.27});
    }

    const int score = record.score();
    // Flowers run from the right edge leftwards, 21 apart for a width of 20: in the 100 wide
    // ScoreView_ the first sits at x 79, the second at 58. A score of zero or less adds none.
    for (int i = 1; i <= score; ++i) {
        auto flower = std::make_shared<ui::Button>();
        flower->setFrame({ScoreView_->frame().size.width - 21.0 * i, 0, 20, 20});
        flower->setImage(gfx::Image::named("flower.png"));
        flower->setUserInteractionEnabled(false);
        ScoreView_->addSubview(flower);
    }
}

}  // namespace homework
