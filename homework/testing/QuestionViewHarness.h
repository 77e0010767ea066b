// QuestionViewHarness: a small screen that shows one QuestionView the way a screen
// of the application would (nothing in the application shows one), and keeps the
// attachment taps it hears. For tests; main thread only.
#pragma once

#include <memory>
#include <vector>

#include "homework/QuestionView.h"
#include "platform/base/Json.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"

namespace homework::testing {

class QuestionViewHarness : public ui::ViewController, public QuestionViewDelegate {
public:
    QuestionViewHarness(StuAsmMode record, base::Json package)
        : record_(std::move(record)), package_(std::move(package)) {}

    void viewDidLoad() override {
        const gfx::Rect screen = ui::Screen::main().bounds();
        questionView_ = QuestionView::create({0, 20, screen.size.width, screen.size.height - 20}, record_, package_);
        questionView_->setDelegate(std::static_pointer_cast<QuestionViewDelegate>(
            std::static_pointer_cast<QuestionViewHarness>(shared_from_this())));
        view()->addSubview(questionView_);
    }
    void resourceItemTap(long index) override { taps.push_back(index); }

    const std::shared_ptr<QuestionView>& questionView() const { return questionView_; }
    std::vector<long> taps;

private:
    StuAsmMode record_;
    base::Json package_;
    std::shared_ptr<QuestionView> questionView_;
};

}  // namespace homework::testing
