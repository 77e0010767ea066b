// LoadMoreFooterView: the pull-up "load more" footer of a list. Add it to a scroll
// view (or table) with attachTo(); it sits just below the content. Dragging the
// content up past the bottom by kTriggerDistance and letting go begins refreshing:
// the footer stays shown (the bottom inset grows by its height) and tells its
// delegate, which loads the next page and calls endRefreshing() when the page (or
// its failure) is in; the delegate then hears that refreshing ended. detach()
// removes it. Owned by the scroll view; the delegate is held weakly. Main thread.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace ui {

class ScrollView;
class LoadMoreFooterView;

class LoadMoreFooterDelegate {
public:
    virtual ~LoadMoreFooterDelegate() = default;
    virtual void refreshViewBeginRefreshing(LoadMoreFooterView&) {}
    virtual void refreshViewEndRefreshing(LoadMoreFooterView&) {}
};

class LoadMoreFooterView : public View {
public:
    static constexpr double kHeight = 50;
    static constexpr double kTriggerDistance = 50;
    enum class State { Normal, Pulling, Refreshing };

    LoadMoreFooterView();
    std::string className() const override { return "LoadMoreFooterView"; }
    std::string visibleText() const override;

    static std::shared_ptr<LoadMoreFooterView> attachTo(const std::shared_ptr<ScrollView>& scrollView,
                                                        std::weak_ptr<LoadMoreFooterDelegate> delegate);
    void detach();

    State state() const { return state_; }
    bool isRefreshing() const { return state_ == State::Refreshing; }
    // Shows the footer as loading and tells the delegate, as a pull would.
    void beginRefreshing();
    void endRefreshing();

    void setDelegate(std::weak_ptr<LoadMoreFooterDelegate> d) { delegate_ = std::move(d); }
    void draw(cairo_t* cr, const gfx::Rect& rect) override;

private:
    friend class ScrollView;
    ScrollView* scrollView() const;
    void scrollViewDidScroll();
    void scrollViewDidEndDragging();
    // Below the content, or below the visible area when the content is shorter.
    void place();
    double pulledPastBottom() const;

    State state_ = State::Normal;
    std::weak_ptr<LoadMoreFooterDelegate> delegate_;
};

}  // namespace ui
