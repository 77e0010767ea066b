/*
 * Drives controllers through navigation pushes and pops, modal presentation, tab selection and an
 * edge swipe, and compares the life-cycle calls they receive with the expected order. Screens made
 * by the fixture append to its single log, so a check sees how the calls of several controllers
 * interleave, not just one controller's own sequence. A typical test installs a root controller in
 * window_, acts, and then takes the log, which empties it for the next step. Animated steps are
 * checked in two halves: the "will" calls right after the action, and the "did" calls once
 * advance() has moved the clock by the transition's duration.
 */
#include "platform/ui/ViewController.h"

#include <gtest/gtest.h>

#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ItemButton.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewController.h"
#include "platform/ui/testing/UiTestSupport.h"

namespace ui {
namespace {

using Log = std::vector<std::string>;

// Writes "<name>.<event>" for each life-cycle call into a shared log.
class Screen : public ViewController {
public:
    // The title is set from the member, since the parameter has already been moved from. It equals
    // the log name, so a bar's title label can be compared with the same short string.
    Screen(std::string name, Log* log) : name_(std::move(name)), log_(log) { setTitle(name_); }
    void viewDidLoad() override { log_->push_back(name_ + ".load"); }
    void viewWillAppear(bool) override { log_->push_back(name_ + ".willAppear"); }
    void viewDidAppear(bool) override { log_->push_back(name_ + ".didAppear"); }
    void viewWillDisappear(bool) override { log_->push_back(name_ + ".willDisappear"); }
    void viewDidDisappear(bool) override { log_->push_back(name_ + ".didDisappear"); }

private:
    std::string name_;
    // Not owned: the log must outlive every call that reaches this screen.
    Log* log_;
};

class ViewControllerTest : public testing::UiTest {
protected:
    std::shared_ptr<Screen> make(const std::string& name) { return std::make_shared<Screen>(name, &log_); }
    // Swapping leaves log_ empty, so each check sees only what happened since the last take().
    // Tests also call it and drop the result, to discard the events of their setup.
    Log take() {
        Log out;
        out.swap(log_);
        return out;
    }
    Log log_;
};

TEST_F(ViewControllerTest, NavigationRunsTheLifeCycleInOrder) {
    auto a = make("A"), b = make("B"), c = make("C");
    auto nav = std::make_shared<NavigationController>(a);
    window_->setRootViewController(nav);
    // Installing a root is not animated, so did-appear is expected without moving the clock. The
    // navigation controller is not a Screen and leaves no entries of its own.
    EXPECT_EQ(take(), (Log{"A.load", "A.willAppear", "A.didAppear"}));
    EXPECT_EQ(a->navigationController(), nav);

    nav->pushViewController(b, true);
    // The new view is loaded before the old screen hears that it will disappear. Neither "did"
    // call may show up yet, as the clock has not moved.
    EXPECT_EQ(take(), (Log{"B.load", "A.willDisappear", "B.willAppear"}));
    EXPECT_EQ(nav->topViewController(), b);
    EXPECT_TRUE(nav->isTransitioning());
    advance(NavigationController::kTransitionDuration);
    EXPECT_EQ(take(), (Log{"A.didDisappear", "B.didAppear"}));
    EXPECT_FALSE(a->view()->superview());  // a covered screen leaves the window
    EXPECT_EQ(nav->navigationBar()->titleLabel()->text(), "B");
    ASSERT_TRUE(nav->navigationBar()->backButton());

    // A push while a push is running finishes the first one first.
    nav->pushViewController(c, true);
    // The clock has not moved since C's push, so the pop has to complete that push first. The
    // first five events below belong to the push, including its late B.didDisappear and
    // C.didAppear; the last four are the unanimated pop.
    nav->popViewController(false);
    EXPECT_EQ(take(), (Log{"C.load", "B.willDisappear", "C.willAppear", "B.didDisappear", "C.didAppear",
                           "C.willDisappear", "B.willAppear", "C.didDisappear", "B.didAppear"}));
    EXPECT_EQ(nav->viewControllers().size(), 2u);
    // Once popped, C has no parent left through which a navigation controller could be found.
    EXPECT_FALSE(c->navigationController());

    // The back button pops.
    nav->navigationBar()->backButton()->press();
    advance(NavigationController::kTransitionDuration);
    EXPECT_EQ(take(), (Log{"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear"}));
    EXPECT_EQ(nav->topViewController(), a);
    EXPECT_FALSE(nav->popViewController(true));  // the root stays
}

TEST_F(ViewControllerTest, PopToRootAndToAControllerSkipTheMiddle) {
    auto a = make("A"), b = make("B"), c = make("C"), d = make("D");
    auto nav = std::make_shared<NavigationController>(a);
    window_->setRootViewController(nav);
    nav->pushViewController(b, false);
    nav->pushViewController(c, false);
    nav->pushViewController(d, false);
    take();
    // The stack is A, B, C, D. The popped controllers come back in stack order, C before D, and C
    // logs nothing because D already covered it: only the old top and the new top change.
    auto popped = nav->popToViewController(b.get(), false);
    EXPECT_EQ(popped, (std::vector<std::shared_ptr<ViewController>>{c, d}));
    EXPECT_EQ(take(), (Log{"D.willDisappear", "B.willAppear", "D.didDisappear", "B.didAppear"}));
    nav->pushViewController(c, false);
    take();
    // The stack is A, B, C again, so two controllers are popped, while only C and A log events.
    EXPECT_EQ(nav->popToRootViewController(false).size(), 2u);
    EXPECT_EQ(take(), (Log{"C.willDisappear", "A.willAppear", "C.didDisappear", "A.didAppear"}));
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(ViewControllerTest, ModalPresentationCoversThePresenterAndCompletesAfterTheAnimation) {
    auto a = make("A"), m = make("M");
    auto nav = std::make_shared<NavigationController>(a);
    window_->setRootViewController(nav);
    take();
    bool presented = false;
    a->presentViewController(m, true, [&] { presented = true; });
    // A is told to disappear even though its navigation controller is the one that ends up
    // presenting: the container passes the transition on to its top screen.
    EXPECT_EQ(take(), (Log{"M.load", "A.willDisappear", "M.willAppear"}));
    EXPECT_FALSE(presented);
    EXPECT_EQ(m->view()->superview(), window_.get());
    advance(ViewController::kPresentationDuration);
    EXPECT_TRUE(presented);
    EXPECT_EQ(take(), (Log{"A.didDisappear", "M.didAppear"}));
    // Presentation goes through the navigation controller, the root of the chain.
    EXPECT_EQ(m->presentingViewController(), nav);
    EXPECT_EQ(nav->presentedViewController(), m);
    EXPECT_EQ(nav->visibleViewController(), m);

    bool dismissed = false;
    m->dismissViewController(true, [&] { dismissed = true; });
    EXPECT_FALSE(dismissed);
    EXPECT_EQ(take(), (Log{"M.willDisappear", "A.willAppear"}));
    advance(ViewController::kPresentationDuration);
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(take(), (Log{"M.didDisappear", "A.didAppear"}));
    EXPECT_FALSE(m->view()->superview());
    EXPECT_FALSE(nav->presentedViewController());
}

TEST_F(ViewControllerTest, DismissingTheBottomOfAStackOfModalsDismissesAll) {
    auto a = make("A"), m1 = make("M1"), m2 = make("M2");
    window_->setRootViewController(a);
    a->presentViewController(m1, false);
    m1->presentViewController(m2, false);
    take();
    int completions = 0;
    // A presents M1, which presents M2. One call on A must unwind both levels and still run the
    // completion once.
    a->dismissViewController(false, [&] { ++completions; });
    EXPECT_EQ(completions, 1);
    // M1 was already covered by M2, so only M2 and A change.
    EXPECT_EQ(take(), (Log{"M2.willDisappear", "A.willAppear", "M2.didDisappear", "A.didAppear"}));
    EXPECT_FALSE(a->presentedViewController());
    EXPECT_FALSE(m1->presentedViewController());
}

TEST_F(ViewControllerTest, TabsLoadTheirViewTheFirstTimeTheyAreShown) {
    auto a = make("A"), b = make("B");
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({a, b});
    window_->setRootViewController(tabs);
    EXPECT_TRUE(a->isViewLoaded());
    EXPECT_FALSE(b->isViewLoaded());
    take();
    tabs->setSelectedIndex(1);
    // Unlike a push, a tab switch loads the new view after the old screen's will-disappear. Both
    // "did" calls follow without any advance() of the clock.
    EXPECT_EQ(take(), (Log{"A.willDisappear", "B.load", "B.willAppear", "A.didDisappear", "B.didAppear"}));
    EXPECT_EQ(b->tabBarController(), tabs);
    // Tapping a tab button selects it.
    window_->layoutIfNeeded();
    auto button = tabs->tabBar()->buttons()[0];
    // Converting to a null view gives window coordinates, which viewAtPoint() and tapAt() take.
    // The hit test comes first, so a covered button is told apart from a tap that fails to select.
    gfx::Rect r = button->convertRectToView(button->bounds(), nullptr);
    EXPECT_EQ(window_->viewAtPoint({r.midX(), r.midY()}), button.get());
    window_->tapAt({r.midX(), r.midY()});
    EXPECT_EQ(tabs->selectedIndex(), 0);
}

TEST_F(ViewControllerTest, APushedScreenCanHideTheTabBar) {
    auto a = make("A"), b = make("B");
    // Set before the push, which is when the tab bar is expected to hide; popping back to A, which
    // leaves the flag off, shows it again.
    b->setHidesBottomBarWhenPushed(true);
    auto nav = std::make_shared<NavigationController>(a);
    auto tabs = std::make_shared<TabBarController>();
    tabs->setViewControllers({nav, make("C")});
    window_->setRootViewController(tabs);
    EXPECT_FALSE(tabs->tabBar()->isHidden());
    nav->pushViewController(b, false);
    EXPECT_TRUE(tabs->tabBar()->isHidden());
    nav->popViewController(false);
    EXPECT_FALSE(tabs->tabBar()->isHidden());
}

TEST_F(ViewControllerTest, BarShowsItemsAndAppearance) {
    NavigationBar::appearance().titleTextAttributes.foregroundColor = gfx::Color::white();
    auto a = make("A");
    auto nav = std::make_shared<NavigationController>(a);
    // The bar was created while the shared appearance was white and must keep that colour after
    // the reset. Resetting here also keeps the white out of bars that later tests create.
    NavigationBar::appearance() = {};
    window_->setRootViewController(nav);
    int taps = 0;
    a->navigationItem().setRightBarButtonItem(
        BarButtonItem::withTitle("完成", BarButtonItemStyle::Done, [&](BarButtonItem&) { ++taps; }));
    auto custom = std::make_shared<View>(gfx::Rect{0, 0, 30, 30});
    a->navigationItem().setLeftBarButtonItem(BarButtonItem::withCustomView(custom));
    auto bar = nav->navigationBar();
    EXPECT_EQ(bar->titleLabel()->textColor(), gfx::Color::white());
    ASSERT_EQ(bar->rightViews().size(), 1u);
    EXPECT_EQ(bar->leftViews()[0], custom);
    gfx::Rect r = bar->rightViews()[0]->convertRectToView(bar->rightViews()[0]->bounds(), nullptr);
    EXPECT_EQ(r.maxY(), 64);  // the bar ends 64 points down
    window_->tapAt({r.midX(), r.midY()});
    EXPECT_EQ(taps, 1);
    nav->setNavigationBarHidden(true);
    EXPECT_TRUE(bar->isHidden());
}

TEST_F(ViewControllerTest, ADestroyedNavigationControllerLeavesItsBarPointingAtNothing) {
    std::shared_ptr<NavigationBar> bar;
    std::shared_ptr<View> view;
    {
        auto nav = std::make_shared<NavigationController>(make("A"));
        window_->setRootViewController(nav);
        nav->pushViewController(make("B"), false);
        bar = nav->navigationBar();
        view = nav->view();
        // Shows that the bar did point at an item, so the null checked after the scope means
        // something.
        ASSERT_NE(bar->topItem(), nullptr);
        // Releases the window's hold on the controller; the local nav goes at the end of the
        // scope. Only the bar and the view are kept past that point.
        window_->setRootViewController(nullptr);
    }
    // The controllers and their items are gone; whatever still holds the bar must not
    // reach them, and letting the bar go writes into nothing freed.
    EXPECT_EQ(bar->topItem(), nullptr);
    EXPECT_EQ(bar->backItem(), nullptr);
    view.reset();
    bar.reset();
}

class Names : public TableViewController {
public:
    int asked = 0;
    long numberOfRowsInSection(TableView&, long) override {
        ++asked;
        return 3;
    }
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView&, const IndexPath&) override {
        return std::make_shared<TableViewCell>();
    }
};

TEST_F(ViewControllerTest, TableControllerServesItsTableAndClearsTheSelectionOnReturn) {
    auto names = std::make_shared<Names>();
    auto nav = std::make_shared<NavigationController>(names);
    window_->setRootViewController(nav);
    EXPECT_EQ(names->tableView()->numberOfRowsInSection(0), 3);
    EXPECT_EQ(names->tableView()->visibleCells().size(), 3u);
    names->tableView()->userSelectRow({0, 1});
    nav->pushViewController(make("B"), false);
    // The selection must survive being covered by B and be cleared only on the way back, so it is
    // checked on both sides of the pop.
    EXPECT_TRUE(names->tableView()->indexPathForSelectedRow());
    nav->popViewController(false);
    EXPECT_FALSE(names->tableView()->indexPathForSelectedRow());
}

// Answers the recognizer's question with a switchable flag and counts how often it was asked.
class Refuse : public GestureRecognizerDelegate {
public:
    bool allow = true;
    int asked = 0;
    bool gestureRecognizerShouldBegin(GestureRecognizer&) override {
        ++asked;
        return allow;
    }
};

TEST_F(ViewControllerTest, EdgeSwipePopsWhenTheGestureDelegateAllowsIt) {
    auto a = make("A"), b = make("B");
    auto nav = std::make_shared<NavigationController>(a);
    window_->setRootViewController(nav);
    nav->pushViewController(b, false);
    auto refuse = std::make_shared<Refuse>();
    refuse->allow = false;
    nav->interactivePopGestureRecognizer()->setDelegate(refuse);
    // Drags one finger 200 points to the right in ten moves of 20 points, 0.01 seconds apart: from
    // 5 the moves go 25, 45, up to 205. The final advance lets a pop started by the swipe finish
    // before the stack is checked.
    auto swipe = [&](double fromX) {
        window_->touchBegan(7, {fromX, 300});
        for (double x = fromX + 20; x <= fromX + 200; x += 20) {
            advance(0.01);
            window_->touchMoved(7, {x, 300});
        }
        window_->touchEnded(7, {fromX + 200, 300});
        advance(NavigationController::kTransitionDuration);
    };
    swipe(5);
    // Proves that the swipe got as far as asking the delegate, so B staying on top is due to the
    // refusal and not to an unrecognized drag. The exact number of questions is left open.
    EXPECT_GE(refuse->asked, 1);
    EXPECT_EQ(nav->topViewController(), b);
    refuse->allow = true;
    // The same 200 points of travel, now with permission, so the starting position alone must keep
    // B on top.
    swipe(100);  // not from the edge
    EXPECT_EQ(nav->topViewController(), b);
    swipe(5);
    EXPECT_EQ(nav->topViewController(), a);
}

}  // namespace
}  // namespace ui
