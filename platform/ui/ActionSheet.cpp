/*
 * Keeps a sheet's titles in one index order and derives everything else from it: rebuild() makes
 * the rows, layoutSubviews() places them, and a press reports the index. showInView() puts the
 * sheet in a shared list that holds it until it is dismissed. Button taps, taps outside the panel
 * and the test helper pressButton() all go through pressButtonAtIndex(), which tells the delegate
 * and the handler, then dismisses. Showing, pressing and dismissing use shared_from_this(), so a
 * sheet must be owned by a shared_ptr.
 */
#include "platform/ui/ActionSheet.h"

#include <algorithm>

#include "platform/graphics/Font.h"
#include "platform/ui/Application.h"
#include "platform/ui/ItemButton.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"

namespace ui {
namespace {

constexpr double kRowHeight = 44;
constexpr double kTitleHeight = 44;
constexpr double kMargin = 8;

// Never destroyed, like the window list its sheets' windows use.
std::vector<std::shared_ptr<ActionSheet>>& shownSheets() {
    // In order of showing, the latest last; topSheet() relies on that.
    static auto* list = new std::vector<std::shared_ptr<ActionSheet>>();
    return *list;
}

}  // namespace

ActionSheet::ActionSheet(std::optional<std::string> title, std::weak_ptr<ActionSheetDelegate> delegate,
                         std::optional<std::string> cancelButtonTitle,
                         std::optional<std::string> destructiveButtonTitle, std::vector<std::string> otherButtonTitles)
    : View(Screen::main().bounds()), title_(std::move(title)), delegate_(std::move(delegate)) {
    // The order of these pushes sets the indexes. With a destructive title, two others and a
    // cancel title they are 0, 1 and 2, and 3; an index left at -1 means there is no such button.
    if (destructiveButtonTitle) {
        destructiveIndex_ = 0;
        titles_.push_back(*destructiveButtonTitle);
    }
    for (auto& t : otherButtonTitles) titles_.push_back(std::move(t));
    if (cancelButtonTitle) {
        cancelIndex_ = static_cast<long>(titles_.size());
        titles_.push_back(*cancelButtonTitle);
    }
    setBackgroundColor(gfx::Color(0, 0, 0, 0.4));
    setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    panel_ = std::make_shared<View>();
    addSubview(panel_);
    rebuild();
}

ActionSheet::~ActionSheet() = default;

long ActionSheet::addButtonWithTitle(std::string title) {
    long index;
    if (cancelIndex_ >= 0) {
        // The new button takes the cancel button's index and moves that one up: with cancel at 2,
        // the new one gets 2 and cancel becomes 3. An index read earlier from cancelButtonIndex()
        // is then out of date.
        index = cancelIndex_;
        titles_.insert(titles_.begin() + cancelIndex_, std::move(title));
        ++cancelIndex_;
    } else {
        index = static_cast<long>(titles_.size());
        titles_.push_back(std::move(title));
    }
    rebuild();
    return index;
}

std::string ActionSheet::buttonTitleAtIndex(long index) const {
    if (index < 0 || index >= numberOfButtons()) return {};
    return titles_[index];
}

long ActionSheet::firstOtherButtonIndex() const {
    for (long i = 0; i < numberOfButtons(); ++i)
        if (i != cancelIndex_ && i != destructiveIndex_) return i;
    return -1;
}

// Makes every row anew, since each button's closure holds its index and an insertion shifts those
// after it. rows_ must keep the title first, if there is one, then the buttons in index order, as
// layoutSubviews() walks it that way.
void ActionSheet::rebuild() {
    for (auto& r : rows_) r->removeFromSuperview();
    rows_.clear();
    if (title_) {
        auto label = std::make_shared<Label>();
        label->setText(*title_);
        label->setFont(gfx::Font::systemFont(13));
        label->setTextColor(gfx::Color::fromRGB(143, 143, 143));
        label->setTextAlignment(gfx::TextAlignment::Center);
        label->setBackgroundColor(gfx::Color::white(0.97));
        panel_->addSubview(label);
        rows_.push_back(label);
    }
    for (long i = 0; i < numberOfButtons(); ++i) {
        // Captures a plain `this`: the sheet owns its rows, so a shared pointer here would make a
        // cycle that kept it alive.
        auto button = std::make_shared<ItemButton>(titles_[i], [this, i] { pressButtonAtIndex(i); });
        button->setBackgroundColor(gfx::Color::white(0.97));
        button->setFont(i == cancelIndex_ ? gfx::Font::boldSystemFont(20) : gfx::Font::systemFont(20));
        button->setTitleColor(i == destructiveIndex_ ? gfx::Color::fromRGB(255, 59, 48)
                                                     : gfx::Color::fromRGB(0, 122, 255));
        panel_->addSubview(button);
        rows_.push_back(button);
    }
    setNeedsLayout();
}

void ActionSheet::layoutSubviews() {
    gfx::Rect b = bounds();
    double w = b.size.width - 2 * kMargin;
    // Must add up to what the loop below steps through. With a title and three buttons, one of
    // them cancel, h is 44.5 + 3 * 44.5 + 8 = 186; the cancel row starts at 141.5 and ends at
    // 185.5, the last half being its trailing gap.
    double h =
        (title_ ? kTitleHeight + 0.5 : 0) + numberOfButtons() * (kRowHeight + 0.5) + (cancelIndex_ >= 0 ? kMargin : 0);
    panel_->setFrame({kMargin, b.maxY() - h - kMargin, w, h});
    double y = 0;
    size_t row = 0;
    if (title_) {
        rows_[row++]->setFrame({0, y, w, kTitleHeight});
        y += kTitleHeight + 0.5;
    }
    for (long i = 0; i < numberOfButtons(); ++i, ++row) {
        if (i == cancelIndex_) y += kMargin;  // the cancel button stands apart
        rows_[row]->setFrame({0, y, w, kRowHeight});
        y += kRowHeight + 0.5;
    }
}

void ActionSheet::showInView(View* view) {
    if (visible_) return;
    auto self = std::static_pointer_cast<ActionSheet>(shared_from_this());
    // Called before the sheet is marked visible or attached, so buttons the delegate adds here are
    // there when it is first laid out.
    if (auto d = delegate()) d->willPresentActionSheet(*this);
    visible_ = true;
    shownSheets().push_back(self);
    // Tries the view's window, then the key window, then the application's. With none of them the
    // sheet still counts as visible and stays listed, just not attached.
    Window* w = view ? view->window() : nullptr;
    if (!w) w = Window::keyWindow();
    if (!w) w = Application::shared().window().get();
    if (w) {
        setFrame(w->bounds());
        w->addSubviewAboveKeyboard(self);
    }
    layoutIfNeeded();
    if (auto d = delegate()) d->didPresentActionSheet(*this);
}

void ActionSheet::dismissWithClickedButtonIndex(long index, bool) {
    if (!visible_) return;
    // The list and the superview may hold the last references, and both let go below; `self` keeps
    // the sheet alive for the final delegate call.
    auto self = std::static_pointer_cast<ActionSheet>(shared_from_this());
    if (auto d = delegate()) d->actionSheetWillDismissWithButtonIndex(*this, index);
    // Cleared before the removal, so a later dismissal, including one from the did-dismiss call,
    // returns at the top without telling the delegate twice.
    visible_ = false;
    auto& list = shownSheets();
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    removeFromSuperview();
    if (auto d = delegate()) d->actionSheetDidDismissWithButtonIndex(*this, index);
}

void ActionSheet::pressButtonAtIndex(long index) {
    if (!visible_ || index < 0 || index >= numberOfButtons()) return;
    auto self = std::static_pointer_cast<ActionSheet>(shared_from_this());
    if (auto d = delegate()) d->actionSheetClickedButtonAtIndex(*this, index);
    // Runs even if the delegate has just dismissed the sheet; the dismissal below then does
    // nothing.
    if (handler_) handler_(*this, index);
    dismissWithClickedButtonIndex(index, true);
}

void ActionSheet::touchesEnded(const TouchSet&) {
    // A tap on the dimmed area outside the panel counts as cancel.
    closeOverlay();
}

// True means a sheet was up, not that it closed: without a cancel button it stays.
bool ActionSheet::closeOverlay() {
    if (!visible_) return false;
    if (cancelIndex_ >= 0) pressButtonAtIndex(cancelIndex_);
    return true;
}

std::vector<std::shared_ptr<ActionSheet>> ActionSheet::visibleSheets() { return shownSheets(); }

std::shared_ptr<ActionSheet> ActionSheet::topSheet() { return shownSheets().empty() ? nullptr : shownSheets().back(); }

bool ActionSheet::pressButton(const std::string& title) {
    auto sheet = topSheet();
    if (!sheet) return false;
    // Looks only at the top sheet, and the first of several equal titles wins.
    for (long i = 0; i < sheet->numberOfButtons(); ++i)
        if (sheet->titles_[i] == title) {
            sheet->pressButtonAtIndex(i);
            return true;
        }
    return false;
}

void ActionSheet::dismissAll() {
    // Works on a copy, which keeps the sheets alive while the shared list is already empty.
    // Neither the delegates nor the handlers are told.
    auto list = shownSheets();
    shownSheets().clear();
    for (auto& s : list) {
        s->visible_ = false;
        s->removeFromSuperview();
    }
}

}  // namespace ui
