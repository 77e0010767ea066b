#include "platform/ui/View.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/testing/TestDir.h"
#include "platform/ui/WindowComposer.h"
#include "platform/ui/testing/UiTestSupport.h"

namespace ui {
namespace {

using testing::UiTest;

class ViewTest : public UiTest {};

TEST_F(ViewTest, FrameBoundsCenterAndTransformStayConsistent) {
    auto v = std::make_shared<View>(gfx::Rect{10, 20, 100, 50});
    EXPECT_EQ(v->bounds(), (gfx::Rect{0, 0, 100, 50}));
    EXPECT_EQ(v->center(), (gfx::Point{60, 45}));
    v->setCenter({100, 100});
    EXPECT_EQ(v->frame(), (gfx::Rect{50, 75, 100, 50}));
    // A scale about the centre grows the frame, not the bounds.
    v->setTransform(gfx::AffineTransform::scale(2, 2));
    EXPECT_EQ(v->frame(), (gfx::Rect{0, 50, 200, 100}));
    EXPECT_EQ(v->bounds().size, (gfx::Size{100, 50}));
    v->setTransform(gfx::AffineTransform::identity());
    v->setBounds({0, 0, 40, 40});
    EXPECT_EQ(v->frame(), (gfx::Rect{80, 80, 40, 40}));
}

TEST_F(ViewTest, SubviewOrderAndMoves) {
    auto a = std::make_shared<View>(), b = std::make_shared<View>(), c = std::make_shared<View>();
    auto parent = std::make_shared<View>(), other = std::make_shared<View>();
    parent->addSubview(a);
    parent->addSubview(b);
    parent->insertSubview(c, 0);
    ASSERT_EQ(parent->subviews().size(), 3u);
    EXPECT_EQ(parent->subviews()[0], c);
    parent->bringSubviewToFront(c.get());
    EXPECT_EQ(parent->subviews().back(), c);
    parent->sendSubviewToBack(b.get());
    EXPECT_EQ(parent->subviews().front(), b);
    // Adding to another view moves it.
    other->addSubview(a);
    EXPECT_EQ(parent->subviews().size(), 2u);
    EXPECT_EQ(a->superview(), other.get());
    a->removeFromSuperview();
    EXPECT_EQ(a->superview(), nullptr);
    EXPECT_TRUE(other->subviews().empty());
    // A dying superview leaves no dangling back pointer.
    parent.reset();
    EXPECT_EQ(b->superview(), nullptr);
}

// The tree changes only on the main thread: a change from another thread stops the
// process at the call, before it can race a layout or a drawing.
TEST_F(ViewTest, TreeChangesOffTheMainThreadStopTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto parent = std::make_shared<View>(gfx::Rect{0, 0, 100, 100});
    auto child = std::make_shared<View>(gfx::Rect{0, 0, 10, 10});
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"addSubview", [&] { parent->addSubview(child); }},
        {"insertSubview", [&] { parent->insertSubview(child, 0); }},
        {"bringSubviewToFront", [&] { parent->bringSubviewToFront(child.get()); }},
        {"exchangeSubviews", [&] { parent->exchangeSubviews(0, 0); }},
        {"removeFromSuperview", [&] { child->removeFromSuperview(); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        EXPECT_DEATH(std::thread(change).join(), "runs off the main thread");
        change();  // the same change on the main thread goes through
    }
    EXPECT_TRUE(child->superview() == nullptr);
}

TEST_F(ViewTest, ViewWithTagSearchesDepthFirstIncludingSelf) {
    auto root = std::make_shared<View>(), mid = std::make_shared<View>(), leaf = std::make_shared<View>();
    root->addSubview(mid);
    mid->addSubview(leaf);
    leaf->setTag(10102);
    root->setTag(7);
    EXPECT_EQ(root->viewWithTag(10102), leaf.get());
    EXPECT_EQ(root->viewWithTag(7), root.get());
    EXPECT_EQ(root->viewWithTag(99), nullptr);
}

TEST_F(ViewTest, ConvertsPointsAndRectsThroughBoundsOriginsAndTransforms) {
    auto outer = std::make_shared<View>(gfx::Rect{10, 10, 200, 200});
    auto inner = std::make_shared<View>(gfx::Rect{20, 30, 50, 50});
    window_->addSubview(outer);
    outer->addSubview(inner);
    EXPECT_EQ(inner->convertPointToView({0, 0}, nullptr), (gfx::Point{30, 40}));
    EXPECT_EQ(inner->convertPointFromView({30, 40}, nullptr), (gfx::Point{0, 0}));
    EXPECT_EQ(inner->convertRectToView({5, 5, 10, 10}, outer.get()), (gfx::Rect{25, 35, 10, 10}));
    // Scrolling the outer view (its bounds origin) moves what is inside.
    outer->setBounds({0, 15, 200, 200});
    EXPECT_EQ(inner->convertPointToView({0, 0}, nullptr), (gfx::Point{30, 25}));
    // A scaled view: its corner moves away from its centre.
    inner->setTransform(gfx::AffineTransform::scale(2, 2));
    gfx::Point p = inner->convertPointToView({0, 0}, outer.get());
    EXPECT_DOUBLE_EQ(p.x, -5);
    EXPECT_DOUBLE_EQ(p.y, 5);
    gfx::Point back = inner->convertPointFromView(p, outer.get());
    EXPECT_NEAR(back.x, 0, 1e-9);
    EXPECT_NEAR(back.y, 0, 1e-9);
}

TEST_F(ViewTest, HitTestSkipsHiddenTransparentAndNonInteractiveViews) {
    auto base = std::make_shared<View>(gfx::Rect{0, 0, 320, 568});
    auto top = std::make_shared<View>(gfx::Rect{100, 100, 50, 50});
    window_->addSubview(base);
    window_->addSubview(top);
    EXPECT_EQ(window_->viewAtPoint({120, 120}), top.get());
    EXPECT_EQ(window_->viewAtPoint({10, 10}), base.get());
    struct Case {
        const char* what;
        std::function<void(View&)> change;
    } cases[] = {
        {"hidden", [](View& v) { v.setHidden(true); }},
        {"alpha 0", [](View& v) { v.setAlpha(0); }},
        {"alpha just under 0.01", [](View& v) { v.setAlpha(0.009); }},
        {"interaction off", [](View& v) { v.setUserInteractionEnabled(false); }},
    };
    for (auto& c : cases) {
        auto v = std::make_shared<View>(gfx::Rect{100, 100, 50, 50});
        window_->addSubview(v);
        c.change(*v);
        EXPECT_EQ(window_->viewAtPoint({120, 120}), top.get()) << c.what;
        v->removeFromSuperview();
    }
    // Subviews of a non-interactive view take no touches either.
    auto blocker = std::make_shared<View>(gfx::Rect{0, 0, 320, 568});
    auto child = std::make_shared<View>(gfx::Rect{100, 100, 50, 50});
    blocker->addSubview(child);
    blocker->setUserInteractionEnabled(false);
    window_->addSubview(blocker);
    EXPECT_EQ(window_->viewAtPoint({120, 120}), top.get());
}

// A subview takes touches wherever it is drawn: where it sticks out of a holder
// that does not clip it too, and nowhere outside a holder that clips it.
TEST_F(ViewTest, HitTestReachesSubviewsDrawnOutsideTheirSuperview) {
    auto box = std::make_shared<View>(gfx::Rect{0, 0, 100, 100});
    auto sticking = std::make_shared<View>(gfx::Rect{80, 80, 100, 100});
    auto inner = std::make_shared<View>(gfx::Rect{50, 50, 40, 40});
    sticking->addSubview(inner);
    box->addSubview(sticking);
    window_->addSubview(box);
    EXPECT_EQ(window_->viewAtPoint({90, 90}), sticking.get());
    EXPECT_EQ(window_->viewAtPoint({150, 150}), inner.get());
    EXPECT_EQ(window_->viewAtPoint({170, 120}), sticking.get());
    // Right and bottom edges are outside.
    EXPECT_EQ(window_->viewAtPoint({180, 120}), window_.get());
    // Nothing of it is drawn past a holder that clips, nor takes touches there.
    box->setClipsToBounds(true);
    EXPECT_EQ(window_->viewAtPoint({90, 90}), sticking.get());
    EXPECT_EQ(window_->viewAtPoint({150, 150}), window_.get());
    EXPECT_EQ(window_->viewAtPoint({100, 50}), window_.get());
    // A hidden holder takes nothing, nor do its subviews.
    box->setClipsToBounds(false);
    box->setHidden(true);
    EXPECT_EQ(window_->viewAtPoint({150, 150}), window_.get());
}

TEST_F(ViewTest, AutoresizingFollowsTheMask) {
    auto parent = std::make_shared<View>(gfx::Rect{0, 0, 200, 100});
    auto flexW = std::make_shared<View>(gfx::Rect{10, 10, 180, 20});
    flexW->setAutoresizingMask(AutoresizingFlexibleWidth);
    auto pinnedRight = std::make_shared<View>(gfx::Rect{150, 10, 40, 20});
    pinnedRight->setAutoresizingMask(AutoresizingFlexibleLeftMargin | AutoresizingFlexibleTopMargin);
    auto fixed = std::make_shared<View>(gfx::Rect{10, 40, 20, 20});
    auto both = std::make_shared<View>(gfx::Rect{0, 0, 200, 100});
    both->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
    for (auto& v : {flexW, pinnedRight, fixed, both}) parent->addSubview(v);
    parent->setFrame({0, 0, 300, 150});
    EXPECT_EQ(flexW->frame(), (gfx::Rect{10, 10, 280, 20}));
    EXPECT_EQ(pinnedRight->frame(), (gfx::Rect{250, 60, 40, 20}));
    EXPECT_EQ(fixed->frame(), (gfx::Rect{10, 40, 20, 20}));
    EXPECT_EQ(both->frame(), (gfx::Rect{0, 0, 300, 150}));
}

class CountingView : public View {
public:
    using View::View;
    void layoutSubviews() override {
        ++layouts;
        if (!subviews().empty()) subviews()[0]->setFrame({0, 0, bounds().width(), 10});
    }
    int layouts = 0;
};

TEST_F(ViewTest, LayoutRunsOncePerRequestAndOnResize) {
    auto v = std::make_shared<CountingView>(gfx::Rect{0, 0, 100, 100});
    v->addSubview(std::make_shared<View>());
    v->layoutIfNeeded();
    v->layoutIfNeeded();
    EXPECT_EQ(v->layouts, 1);
    EXPECT_EQ(v->subviews()[0]->frame().size.width, 100);
    v->setFrame({0, 0, 150, 100});
    v->layoutIfNeeded();
    EXPECT_EQ(v->layouts, 2);
    EXPECT_EQ(v->subviews()[0]->frame().size.width, 150);
    // Moving without resizing needs no layout.
    v->setFrame({5, 5, 150, 100});
    v->layoutIfNeeded();
    EXPECT_EQ(v->layouts, 2);
}

class MoveHooks : public View {
public:
    void didMoveToWindow() override { windows.push_back(window()); }
    std::vector<Window*> windows;
};

TEST_F(ViewTest, WindowHooksReachTheWholeSubtree) {
    auto holder = std::make_shared<View>();
    auto hooks = std::make_shared<MoveHooks>();
    holder->addSubview(hooks);
    EXPECT_TRUE(hooks->windows.empty());
    window_->addSubview(holder);
    holder->removeFromSuperview();
    ASSERT_EQ(hooks->windows.size(), 2u);
    EXPECT_EQ(hooks->windows[0], window_.get());
    EXPECT_EQ(hooks->windows[1], nullptr);
}

uint32_t pixelAt(cairo_surface_t* s, int x, int y) {
    cairo_surface_flush(s);
    auto* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    return reinterpret_cast<uint32_t*>(data + y * stride)[x];
}

TEST_F(ViewTest, RendersBackgroundsBordersCornersClippingAlphaAndTransforms) {
    window_->setBackgroundColor(gfx::Color::white());
    auto red = std::make_shared<View>(gfx::Rect{10, 10, 100, 100});
    red->setBackgroundColor(gfx::Color::red());
    red->setCornerRadius(20);
    red->setBorderWidth(4);
    red->setBorderColor(gfx::Color::blue());
    red->setClipsToBounds(true);
    auto overflow = std::make_shared<View>(gfx::Rect{80, 80, 100, 100});
    overflow->setBackgroundColor(gfx::Color::green());
    red->addSubview(overflow);
    auto faded = std::make_shared<View>(gfx::Rect{200, 10, 50, 50});
    faded->setBackgroundColor(gfx::Color::black());
    faded->setAlpha(0.5);
    auto moved = std::make_shared<View>(gfx::Rect{200, 200, 20, 20});
    moved->setBackgroundColor(gfx::Color::black());
    moved->setTransform(gfx::AffineTransform::translation(50, 0));
    for (auto& v : {red, faded, moved}) window_->addSubview(v);

    Surface s = window_->render(1);
    EXPECT_EQ(pixelAt(s.get(), 50, 50), 0xFFFF0000u);    // background
    EXPECT_EQ(pixelAt(s.get(), 12, 50), 0xFF0000FFu);    // border on top
    EXPECT_EQ(pixelAt(s.get(), 11, 11), 0xFFFFFFFFu);    // rounded corner left white
    EXPECT_EQ(pixelAt(s.get(), 100, 100), 0xFF00FF00u);  // child inside the clip
    EXPECT_EQ(pixelAt(s.get(), 150, 150), 0xFFFFFFFFu);  // child clipped away
    uint32_t grey = pixelAt(s.get(), 225, 35);
    EXPECT_NEAR(int(grey & 0xFF), 128, 2);
    EXPECT_EQ(pixelAt(s.get(), 210, 210), 0xFFFFFFFFu);  // moved away by its transform
    EXPECT_EQ(pixelAt(s.get(), 260, 210), 0xFF000000u);
    // At scale 2 the image has twice the pixels.
    Surface big = window_->render(2);
    EXPECT_EQ(cairo_image_surface_get_width(big.get()), 640);
    EXPECT_EQ(pixelAt(big.get(), 100, 100), 0xFFFF0000u);
}

// A background is left unfilled only under subviews that fill every pixel of it
// again: the screen comes out as if it had been filled whole (drawn here as a first
// subview of the background colour), with subviews that do and that do not cover it,
// under clips of whole pixels and of parts of pixels.
TEST_F(ViewTest, ABackgroundUnderOpaqueSubviewsDrawsAsIfFilledWhole) {
    struct Case {
        const char* what;
        gfx::Rect frame;
        double alpha = 1, radius = 0, colourAlpha = 1;
        bool turned = false;
        gfx::Point clipAt{0, 0};  // where a clipping view holding the whole sits
    } cases[] = {
        {"whole pixels", {0, 0, 120, 40}},
        {"half a pixel off", {10.25, 10, 50, 20}},
        {"translucent colour", {0, 0, 120, 40}, 1, 0, 0.5},
        {"translucent view", {0, 0, 120, 40}, 0.5},
        {"rounded", {0, 0, 120, 40}, 1, 8},
        {"turned", {10, 10, 60, 20}, 1, 0, 1, true},
        {"under a clip cutting pixels", {0, 0, 120, 40}, 1, 0, 1, false, {0.25, 0.25}},
    };
    auto pixels = [](const Surface& surface) {
        const auto* data = cairo_image_surface_get_data(surface.get());
        return std::vector<unsigned char>(
            data, data + cairo_image_surface_get_stride(surface.get()) * cairo_image_surface_get_height(surface.get()));
    };
    window_->setBackgroundColor(gfx::Color::white());
    for (const Case& c : cases) {
        std::vector<unsigned char> drawn[2];
        for (int backdrop = 0; backdrop < 2; ++backdrop) {
            auto clip = std::make_shared<View>(gfx::Rect{c.clipAt.x + 20, c.clipAt.y + 20, 150, 100});
            clip->setClipsToBounds(true);
            auto parent = std::make_shared<View>(gfx::Rect{-c.clipAt.x, -c.clipAt.y, 140, 90});
            const gfx::Color colour = gfx::Color(0.9, 0.2, 0.1, 1);
            if (backdrop) {
                auto fill = std::make_shared<View>(parent->bounds());
                fill->setBackgroundColor(colour);
                parent->addSubview(fill);
            } else {
                parent->setBackgroundColor(colour);
            }
            // One subview as the case says, and two that cover the rest in whole pixels.
            auto sub = std::make_shared<View>(c.frame);
            sub->setBackgroundColor(gfx::Color(0.1, 0.3, 0.8, c.colourAlpha));
            sub->setAlpha(c.alpha);
            sub->setCornerRadius(c.radius);
            if (c.turned) sub->setTransform(gfx::AffineTransform::rotation(0.3));
            auto below = std::make_shared<View>(gfx::Rect{0, 40, 140, 50});
            auto beside = std::make_shared<View>(gfx::Rect{120, 0, 20, 40});
            for (auto& v : {below, beside}) v->setBackgroundColor(gfx::Color(0.2, 0.7, 0.3, 1));
            for (auto& v : {sub, below, beside}) parent->addSubview(v);
            clip->addSubview(parent);
            window_->addSubview(clip);
            drawn[backdrop] = pixels(window_->render(2));
            clip->removeFromSuperview();
        }
        ASSERT_EQ(drawn[0].size(), drawn[1].size());
        size_t differing = 0;
        for (size_t i = 0; i < drawn[0].size(); ++i) differing += drawn[0][i] != drawn[1][i];
        EXPECT_EQ(differing, 0u) << c.what;
    }
}

// The window draws each frame into the image of the frame before once nobody holds
// that any more, and the frame comes out as one drawn into a new image: what the last
// frame drew and this one does not leaves nothing behind. A frame still held, by the
// caller or through cairo, is never drawn over, and a new size takes a new image.
TEST_F(ViewTest, AFrameReusesTheLastImageOnlyOnceItIsLetGoAndDrawsAsIntoANewOne) {
    auto pixels = [](cairo_surface_t* surface) {
        const auto* data = cairo_image_surface_get_data(surface);
        return std::vector<unsigned char>(
            data, data + cairo_image_surface_get_stride(surface) * cairo_image_surface_get_height(surface));
    };
    // No window background: pixels nothing draws stay as the image held them.
    auto box = std::make_shared<View>(gfx::Rect{10, 10, 40, 40});
    box->setBackgroundColor(gfx::Color::black());
    window_->addSubview(box);
    Surface held = window_->render(1);
    const auto heldPixels = pixels(held.get());
    ASSERT_EQ(pixelAt(held.get(), 20, 20), 0xFF000000u);

    box->setHidden(true);
    Surface next = window_->render(1);
    EXPECT_NE(next.get(), held.get());
    EXPECT_EQ(pixels(held.get()), heldPixels);  // the held frame is as it was drawn
    EXPECT_EQ(pixelAt(next.get(), 20, 20), 0u);
    const auto empty = pixels(next.get());

    // Let go, the image is drawn again: the box's pixels are cleared as a new image's.
    box->setHidden(false);
    cairo_surface_t* kept = next.get();
    next.reset();
    held.reset();
    Surface withBox = window_->render(1);
    EXPECT_EQ(withBox.get(), kept);
    EXPECT_EQ(pixels(withBox.get()), heldPixels);
    withBox.reset();
    box->setHidden(true);
    Surface again = window_->render(1);
    EXPECT_EQ(again.get(), kept);
    EXPECT_EQ(pixels(again.get()), empty);

    // Held through cairo alone (a pattern of it, say), it is not drawn over either.
    cairo_surface_t* referenced = cairo_surface_reference(again.get());
    again.reset();
    box->setHidden(false);
    Surface other = window_->render(1);
    EXPECT_NE(other.get(), referenced);
    EXPECT_EQ(pixels(referenced), empty);
    cairo_surface_destroy(referenced);
    other.reset();

    Surface big = window_->render(2);
    EXPECT_EQ(cairo_image_surface_get_width(big.get()), 640);
    EXPECT_EQ(pixelAt(big.get(), 40, 40), 0xFF000000u);
    EXPECT_EQ(pixelAt(big.get(), 120, 120), 0u);
    big.reset();

    // Over an opaque window background, on whole pixels or not, a frame drawn into
    // the kept image matches one drawn into a new image as well.
    window_->setBackgroundColor(gfx::Color::white());
    for (double scale : {2.0, 1.3}) {
        box->setHidden(false);
        window_->render(scale);
        box->setHidden(true);
        Surface reused = window_->render(scale);
        Surface fresh = window_->render(scale);  // the other still held: a new image
        ASSERT_NE(fresh.get(), reused.get());
        EXPECT_EQ(pixels(reused.get()), pixels(fresh.get())) << scale;
    }
}

// The shown windows, lowest level first, at their frames times the scale over black;
// a hidden window leaves no trace. The picture is composed anew into the same image
// while its size stays, and into a new one of the new size.
TEST_F(ViewTest, TheComposerPlacesTheShownWindowsOverBlackIntoAKeptImage) {
    window_->setBackgroundColor(gfx::Color::blue());
    Window alert({310, 10, 20, 20});  // half over the window, half beyond it
    alert.setWindowLevel(kWindowLevelAlert);
    alert.setBackgroundColor(gfx::Color::red());
    Window hidden({0, 0, 50, 50});
    hidden.setWindowLevel(kWindowLevelStatusBar);
    hidden.setBackgroundColor(gfx::Color::green());
    hidden.setHidden(true);

    WindowComposer composer;
    cairo_surface_t* picture = composer.compose(2, 700, 1200);
    EXPECT_EQ(pixelAt(picture, 4, 4), 0xFF0000FFu);
    EXPECT_EQ(pixelAt(picture, 70, 70), 0xFF0000FFu);   // not the hidden window
    EXPECT_EQ(pixelAt(picture, 630, 30), 0xFFFF0000u);  // the alert, over the window
    EXPECT_EQ(pixelAt(picture, 650, 30), 0xFFFF0000u);
    EXPECT_EQ(pixelAt(picture, 690, 30), 0xFF000000u);  // beyond the windows

    alert.setHidden(true);
    EXPECT_EQ(composer.compose(2, 700, 1200), picture);
    EXPECT_EQ(pixelAt(picture, 630, 30), 0xFF0000FFu);
    EXPECT_EQ(pixelAt(picture, 650, 30), 0xFF000000u);

    cairo_surface_t* smaller = composer.compose(1, 400, 600);
    EXPECT_EQ(cairo_image_surface_get_width(smaller), 400);
    EXPECT_EQ(cairo_image_surface_get_height(smaller), 600);
    EXPECT_EQ(pixelAt(smaller, 330, 10), 0xFF000000u);
    EXPECT_EQ(pixelAt(smaller, 310, 10), 0xFF0000FFu);
}

// A window that paints the whole picture opaque is drawn straight into it, the same
// picture as its own frame, and hides the windows under it; a window above it is still
// placed over it. Once it no longer covers the picture (a clear background, a frame
// moved off the corner) the black and the windows under it show again.
TEST_F(ViewTest, AWindowCoveringThePictureHidesWhatLiesUnderIt) {
    Window under({0, 0, 100, 100});
    under.setWindowLevel(kWindowLevelNormal - 1);
    under.setBackgroundColor(gfx::Color::green());
    window_->setBackgroundColor(gfx::Color::white());
    auto box = std::make_shared<View>(gfx::Rect{10, 10, 40, 40});
    box->setBackgroundColor(gfx::Color::blue());
    window_->addSubview(box);
    Window alert({300, 0, 20, 20});
    alert.setWindowLevel(kWindowLevelAlert);
    alert.setBackgroundColor(gfx::Color::red());

    WindowComposer composer;
    cairo_surface_t* picture = composer.compose(2, 640, 1136);
    Surface own = window_->render(2);
    for (auto [x, y] : {std::pair{5, 5}, {30, 30}, {150, 150}, {639, 1135}})
        EXPECT_EQ(pixelAt(picture, x, y), pixelAt(own.get(), x, y)) << x << "," << y;
    EXPECT_EQ(pixelAt(picture, 150, 150), 0xFFFFFFFFu);  // not the window under it
    EXPECT_EQ(pixelAt(picture, 40, 40), 0xFF0000FFu);
    EXPECT_EQ(pixelAt(picture, 620, 20), 0xFFFF0000u);  // the alert, over it

    window_->setBackgroundColor(gfx::Color::clear());
    composer.compose(2, 640, 1136);
    EXPECT_EQ(pixelAt(picture, 150, 150), 0xFF00FF00u);
    EXPECT_EQ(pixelAt(picture, 300, 300), 0xFF000000u);
    EXPECT_EQ(pixelAt(picture, 40, 40), 0xFF0000FFu);

    window_->setBackgroundColor(gfx::Color::white());
    window_->setFrame({0, 10, 320, 568});
    composer.compose(2, 640, 1136);
    EXPECT_EQ(pixelAt(picture, 150, 10), 0xFF00FF00u);
    EXPECT_EQ(pixelAt(picture, 300, 10), 0xFF000000u);
    EXPECT_EQ(pixelAt(picture, 150, 150), 0xFFFFFFFFu);
}

TEST_F(ViewTest, SavesAPng) {
    window_->setBackgroundColor(gfx::Color::white());
    base::TestDir dir;
    const auto path = dir.path() / "view.png";
    ASSERT_TRUE(window_->savePng(path));
    EXPECT_GT(std::filesystem::file_size(path), 0u);
    EXPECT_FALSE(window_->savePng("/nonexistent-folder/x.png"));
}

}  // namespace
}  // namespace ui
