// Every control takes a click wherever it is drawn, at every scale the desktop window
// shows the screen at: the whole application against the stand-ins, each control of
// a table on the screen a parent reaches it on. What a control draws is found by
// drawing the screen with and without it; a click at its drawn centre and just inside
// each drawn edge, in window pixels mapped to points as the window maps the mouse,
// must land on it. The screen is shown at each scale, and letterboxed in windows of a
// laptop's and a full HD display's size (1366x768, 1920x1080). With a display, the
// clicks are also pressed in a desktop window shown so, and the control must feel
// the press; on a display of the test's own the display's pointer presses.
#include <SDL.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "account/EditInfViewController.h"
#include "account/PersonalInfoViewController.h"
#include "app/ChatListViewController.h"
#include "homework/AsmListTableViewCell.h"
#include "homework/AssignmentListViewController.h"
#include "platform/base/RunLoop.h"
#include "platform/shell/DesktopShell.h"
#include "platform/shell/WindowScale.h"
#include "platform/shell/testing/XDesktop.h"
#include "platform/ui/Control.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/TableView.h"
#include "tests/AppWorldFixture.h"

namespace {

// The window pixels a view draws: where the window's picture changes when it is hidden.
struct Drawn {
    int minX = 0, minY = 0, maxX = -1, maxY = -1;  // inclusive
    bool empty() const { return maxX < minX; }
};

Drawn drawnPixels(ui::Window& window, ui::View& view, double scale) {
    auto copy = [](const ui::Surface& s) {
        const int h = cairo_image_surface_get_height(s.get()), stride = cairo_image_surface_get_stride(s.get());
        const unsigned char* data = cairo_image_surface_get_data(s.get());
        return std::vector<unsigned char>(data, data + size_t(h) * size_t(stride));
    };
    const ui::Surface shown = window.render(scale);
    const auto with = copy(shown);
    const int width = cairo_image_surface_get_width(shown.get()), height = cairo_image_surface_get_height(shown.get());
    const int stride = cairo_image_surface_get_stride(shown.get());
    view.setHidden(true);
    const ui::Surface hidden = window.render(scale);
    const auto without = copy(hidden);
    view.setHidden(false);
    Drawn d{width, height, -1, -1};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t at = size_t(y) * size_t(stride) + size_t(x) * 4;
            if (std::equal(with.begin() + long(at), with.begin() + long(at) + 4, without.begin() + long(at))) continue;
            d.minX = std::min(d.minX, x);
            d.minY = std::min(d.minY, y);
            d.maxX = std::max(d.maxX, x);
            d.maxY = std::max(d.maxY, y);
        }
    return d;
}

class HitAreasRoadTest : public AppWorldTest {
protected:
    void SetUp() override {
        AppWorldTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(signInHimAndChooseHisClass());
    }
    template <class Screen>
    std::shared_ptr<Screen> push(std::shared_ptr<Screen> screen) {
        nav_->pushViewController(screen, false);
        settle();
        return screen;
    }
    void settle() {
        base::RunLoop::main().runUntilIdle();
        pumpUntil([] { return net::HttpClient::shared().activeCount() == 0; });
        base::RunLoop::main().advance(1.0);
        delegate_->window()->layoutIfNeeded();
    }
    void back() {
        nav_->popToRootViewController(false);
        settle();
    }

    // Where the screen is shown: in a window opened at a scale (its picture filling
    // it), or in a window of a display's size, such as a maximised one, where the
    // screen is letterboxed, centred, at the scale the window's height allows (768 or
    // 1080 pixels for 568 points: no whole or quarter scale).
    struct Shown {
        double scale = 0;
        int width = 0, height = 0;  // a window of this size instead
    };
    static std::string nameOf(const Shown& shown) {
        return shown.width ? std::to_string(shown.width) + "x" + std::to_string(shown.height) + " window"
                           : "scale " + std::to_string(shown.scale);
    }

    // Clicks the control's drawn centre and just inside its drawn edges, shown at each
    // scale and in each window size.
    void expectTakesClicksWhereDrawn(const char* name, const std::shared_ptr<ui::View>& control) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(control);
        ui::Window& window = *delegate_->window();
        ASSERT_EQ(control->window(), &window);
        auto* asControl = dynamic_cast<ui::Control*>(control.get());
        ASSERT_TRUE(asControl);
        asControl->addTarget(ui::ControlEventTouchDown, [downs = downs_](ui::Control&) { ++*downs; });
        const gfx::Size points{window.bounds().width(), window.bounds().height()};
        for (const Shown& shown :
             {Shown{1.0}, Shown{1.25}, Shown{1.5}, Shown{2.0}, Shown{0, 1366, 768}, Shown{0, 1920, 1080}}) {
            SCOPED_TRACE(nameOf(shown));
            const shell::window_scale::Placement placement =
                shown.width ? shell::window_scale::placed(points, {double(shown.width), double(shown.height)})
                            : shell::window_scale::Placement{
                                  shown.scale, {0, 0, points.width * shown.scale, points.height * shown.scale}};
            // The window's focus brings the application to the front, which may
            // lay the screen out anew: measured once that is done.
            auto desktop = openDesktop(shown);
            for (int i = 0; desktop && i < 3; ++i) desktop->turn(0);
            settle();
            if (desktop) {
                EXPECT_EQ(desktop->window().pictureRect(), placement.picture);
                EXPECT_DOUBLE_EQ(desktop->scale(), placement.scale);
            }
            Drawn d = drawnPixels(window, *control, placement.scale);
            ASSERT_FALSE(d.empty());
            // In window pixels.
            const int left = int(placement.picture.minX()), top = int(placement.picture.minY());
            d = {d.minX + left, d.minY + top, d.maxX + left, d.maxY + top};
            const int midX = (d.minX + d.maxX) / 2, midY = (d.minY + d.maxY) / 2;
            struct Click {
                const char* where;
                int x, y;
            };
            for (const Click& c :
                 {Click{"centre", midX, midY}, Click{"top", midX, d.minY + 1}, Click{"bottom", midX, d.maxY - 1},
                  Click{"left", d.minX + 1, midY}, Click{"right", d.maxX - 1, midY}}) {
                const gfx::Point p = shell::window_scale::pointAt(placement, c.x, c.y);
                ui::View* hit = window.viewAtPoint(p);
                EXPECT_TRUE(hit && (hit == control.get() || hit->isDescendantOfView(control.get())))
                    << c.where << " pixel " << c.x << "," << c.y << " (drawn " << d.minX << "," << d.minY << " to "
                    << d.maxX << "," << d.maxY << ") is point " << p.x << "," << p.y << ", taken by "
                    << (hit ? hit->className() : "nothing");
                if (desktop) {
                    EXPECT_TRUE(pressed(*desktop, c.x, c.y)) << c.where << " pressed in the window";
                    settle();
                }
            }
        }
    }
    // A desktop window showing the application as `shown` says, or null without a
    // display.
    std::unique_ptr<shell::DesktopShell> openDesktop(const Shown& shown) {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) return nullptr;
        auto opened = shell::DesktopShell::open("hit areas", shown.width ? 1.0 : shown.scale);
        if (!opened) return nullptr;
        auto desktop = *std::move(opened);
        if (shown.width) {
            SDL_Window* window = SDL_GetWindowFromID(desktop->window().windowId());
            SDL_SetWindowPosition(window, 0, 0);
            SDL_SetWindowSize(window, shown.width, shown.height);
            for (int i = 0; i < 50 && desktop->window().pixelHeight() != shown.height; ++i) desktop->turn(10);
            if (desktop->window().pixelHeight() != shown.height) return nullptr;
        }
        desktop->redraw();
        return shown.width || desktop->scale() == shown.scale ? std::move(desktop) : nullptr;
    }
    // Whether the mouse pressed at window pixel (x, y) touches the control down; it is
    // let go far away, with no move between, so nothing acts on the press. On a
    // display of the test's own (CUBBY_TEST_POINTER=xtest: tests/hit_areas_pointer.sh)
    // the display's pointer presses, as a person's mouse does, wherever the window
    // lies on the screen; else the window is handed the press as its event.
    bool pressed(shell::DesktopShell& desktop, int x, int y) {
        *downs_ = 0;
        auto button = [&](Uint32 type, int atX, int atY) {
            SDL_Event e{};
            e.type = type;
            e.button.windowID = desktop.window().windowId();
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.x = atX;
            e.button.y = atY;
            SDL_PushEvent(&e);
        };
        // The pointer's own button as the display last reported it.
        auto pointerDown = [] { return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0; };
        const char* pointer = std::getenv("CUBBY_TEST_POINTER");
        const bool real = pointer && std::string(pointer) == "xtest" && shell::pointerTo(desktop.window(), x, y);
        if (real) {
            ++pointerClicks_;
            // With no window manager the keyboard's focus follows the pointer: the
            // window is pressed once it knows the pointer is in it and has the focus,
            // and the application has come to the front. The press comes right after
            // the focus, as the click that focuses a window does, and acts all the same.
            SDL_Window* window = SDL_GetWindowFromID(desktop.window().windowId());
            for (int i = 0; i < 200 && (SDL_GetMouseFocus() != window || SDL_GetKeyboardFocus() != window); ++i)
                desktop.turn(10);
            settle();
            shell::pointerButton(true);
            for (int i = 0; i < 200 && !pointerDown(); ++i) desktop.turn(10);
        } else {
            button(SDL_MOUSEBUTTONDOWN, x, y);
            for (int i = 0; i < 5 && *downs_ == 0; ++i) desktop.turn(0);
        }
        const bool felt = *downs_ > 0;
        button(SDL_MOUSEBUTTONUP, 0, desktop.window().pixelHeight() - 1);
        for (int i = 0; i < 3; ++i) desktop.turn(0);
        if (real) {
            // The window has let go already: the pointer's own release changes nothing.
            shell::pointerButton(false);
            for (int i = 0; i < 200 && pointerDown(); ++i) desktop.turn(10);
        }
        return felt;
    }
    std::shared_ptr<int> downs_ = std::make_shared<int>(0);
    // The clicks the display's pointer made.
    int pointerClicks_ = 0;
};

TEST_F(HitAreasRoadTest, EveryControlTakesAClickWhereverItIsDrawnAtEveryScale) {
    // The homework list: a row's download arrow.
    auto homework = push(std::make_shared<homework::AssignmentListViewController>());
    ASSERT_TRUE(pumpUntil([&] { return !homework->AsmListArr().empty(); }));
    settle();
    std::shared_ptr<ui::View> arrow;
    for (long row = 0; row < long(homework->AsmListArr().size()) && !arrow; ++row) {
        auto cell = std::dynamic_pointer_cast<homework::AsmListTableViewCell>(
            homework->AsmListTable()->cellForRowAtIndexPath({0, row}));
        if (cell && !cell->downloadBtn()->isHidden()) arrow = cell->downloadBtn();
    }
    expectTakesClicksWhereDrawn("homework row's download arrow", arrow);
    expectTakesClicksWhereDrawn("homework's back button", homework->navigationItem().leftBarButtonItem()->customView());
    back();

    // 家校联系: its "+" and its back button.
    homeScreen_->EnterSCContact();
    settle();
    auto chats = std::dynamic_pointer_cast<app::ChatListViewController>(nav_->topViewController());
    ASSERT_TRUE(chats);
    expectTakesClicksWhereDrawn("家校联系's +", chats->navigationItem().rightBarButtonItem()->customView());
    expectTakesClicksWhereDrawn("家校联系's back button", chats->navigationItem().leftBarButtonItem()->customView());
    back();

    // 个人信息's 编辑, and the editor's 保存.
    auto info = push(std::make_shared<account::PersonalInfoViewController>());
    expectTakesClicksWhereDrawn("个人信息's 编辑", info->navigationItem().rightBarButtonItem()->customView());
    info->Editinf();
    settle();
    auto editor = std::dynamic_pointer_cast<account::EditInfViewController>(nav_->topViewController());
    ASSERT_TRUE(editor);
    expectTakesClicksWhereDrawn("the editor's 保存", editor->navigationItem().rightBarButtonItem()->customView());
    back();

    const char* pointer = std::getenv("CUBBY_TEST_POINTER");
    if (pointer && std::string(pointer) == "xtest") {
        EXPECT_GT(pointerClicks_, 0) << "the display's pointer clicked nowhere";
        std::printf("hit areas: %d clicks of the display's pointer\n", pointerClicks_);
    }
}

}  // namespace
