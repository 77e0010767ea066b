// Window: the root of a view tree. It turns touches (from the desktop window, the
// test driver or a test) into hit tests, gesture-recogniser input and touch calls,
// draws its tree into a cairo image, and shows the keyboard stand-in above its views
// while a text input is first responder.
//
// Windows are owned by whoever makes them (the application object holds the main
// one); the list of live windows and the key window are process-wide. Main thread
// only.
#pragma once

#include <cairo.h>

#include <filesystem>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Touch.h"
#include "platform/ui/View.h"

namespace ui {

class ViewController;

// Window levels: later-made windows of the same level are on top.
inline constexpr double kWindowLevelNormal = 0;
inline constexpr double kWindowLevelStatusBar = 1000;
inline constexpr double kWindowLevelAlert = 2000;

// A cairo image surface owned by a shared_ptr (destroyed with the last owner).
using Surface = std::shared_ptr<cairo_surface_t>;

class Window : public View {
public:
    explicit Window(const gfx::Rect& frame);
    ~Window() override;
    std::string className() const override { return "Window"; }

    // --- windows ---------------------------------------------------------------
    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const { return keyWindow_ == this; }
    static Window* keyWindow() { return keyWindow_; }
    // Live windows, lowest level first.
    static std::vector<Window*> windows();
    double windowLevel() const { return windowLevel_; }
    void setWindowLevel(double level) { windowLevel_ = level; }

    // The root controller's view fills the window. Defined with ViewController
    // (it runs the controller's appearance calls).
    std::shared_ptr<ViewController> rootViewController() const { return rootViewController_; }
    void setRootViewController(std::shared_ptr<ViewController> controller);

    // --- touches ---------------------------------------------------------------
    // One finger at a time, identified by `id`; points are in window coordinates.
    // A touch that begins where no view takes it is dropped (its later phases too).
    void touchBegan(int id, gfx::Point p);
    void touchMoved(int id, gfx::Point p);
    void touchEnded(int id, gfx::Point p);
    void touchCancelled(int id);
    // Touch-down then lift-off at one point (no time passes).
    void tapAt(gfx::Point p);
    // A desktop's right click: the long press of the view under `p` (or of the
    // nearest ancestor that has one) at once, its menu without the hold; no tap.
    // False, touching nothing, where no long press would be taken.
    bool pressAt(gfx::Point p);
    // The view that would receive a touch at `p` (window coordinates), or null.
    View* viewAtPoint(gfx::Point p);
    // Whether a touch at `p` lands on a view or on the keyboard's keys.
    bool takesTouchAt(gfx::Point p);
    size_t activeTouchCount() const { return touches_.size(); }

    // --- drawing ---------------------------------------------------------------
    // Lays the tree out and draws it (plus the keyboard stand-in) into an ARGB image
    // of the window's size times `scale`. The window keeps the image and draws the
    // next frame into it again once the caller has let it go (a frame still held is
    // never drawn over), so frames after the first touch no new memory; a new size
    // makes a new image.
    Surface render(double scale = 1.0);
    // Draws the same picture into `target`, the window's top left corner at pixel
    // (x, y) of it, over what the target holds.
    void drawInto(cairo_surface_t* target, double scale, double x, double y);
    // Whether the window, placed at its frame times `scale` in an image of `width` x
    // `height` pixels, paints every pixel of it opaque: nothing under it shows.
    bool coversImage(double scale, int width, int height) const;
    // Renders and writes a PNG; false when the file could not be written.
    bool savePng(const std::filesystem::path& path, double scale = 1.0);

    // Called by the keyboard stand-in when it shows or hides: places or removes the
    // input accessory view above the keyboard.
    void keyboardChanged();
    // Adds a view on top of the window that also stands above the keyboard
    // stand-in (action sheets, alerts): drawn after the keyboard and taking the
    // touches where it lies, the keyboard's area and the accessory included.
    void addSubviewAboveKeyboard(std::shared_ptr<View> view);
    // Whether `view` lies in one of those views, drawn over the keyboard.
    bool isAboveKeyboard(const View& view);

protected:
    void layoutSubviews() override;

private:
    friend class GestureRecognizer;
    void deliver(Touch::Phase phase, const std::shared_ptr<Touch>& touch);
    void recognizerStateChanged(GestureRecognizer& recognizer);
    void finishTouch(const std::shared_ptr<Touch>& touch);

    // Whether drawing the window at `scale` into an image of `width` x `height` pixels
    // paints each of them opaque (a plain opaque background over whole pixels), so that
    // nothing the image held before shows.
    bool paintsWholeImage(double scale, int width, int height) const;
    // The image of the last frame (render), cleared for the next one (unless
    // `paintedWhole`) when nobody else holds it and its size is still right; else a
    // new one.
    Surface frameSurface(int width, int height, bool paintedWhole);
    Surface frame_;

    static Window* keyWindow_;
    double windowLevel_ = kWindowLevelNormal;
    std::shared_ptr<ViewController> rootViewController_;
    std::map<int, std::shared_ptr<Touch>> touches_;
    std::shared_ptr<View> accessoryHost_;
    std::vector<std::weak_ptr<View>> aboveKeyboard_;
    // The views above the keyboard still on this window and shown, lowest first.
    std::vector<View*> viewsAboveKeyboard();
    // A finger on the keyboard's keys: its id and the key it went down on.
    std::optional<std::pair<int, std::string>> keyTouch_;
    uint64_t order_ = 0;
    // Consecutive taps close in time and place count up (Touch::tapCount).
    double lastTapTime_ = -1e9;
    gfx::Point lastTapPoint_;
    int lastTapCount_ = 0;
};

}  // namespace ui
