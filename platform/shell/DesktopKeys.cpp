#include "platform/shell/DesktopKeys.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/AlertView.h"
#include "platform/ui/Control.h"
#include "platform/ui/ItemButton.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Responder.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Window.h"

namespace shell {
namespace {

constexpr std::pair<std::string_view, Key> kNames[] = {
    {"Escape", Key::Escape},    {"Return", Key::Return},       {"shift+Return", Key::NewLine},
    {"Tab", Key::Tab},          {"BackSpace", Key::Backspace}, {"Delete", Key::Delete},
    {"Left", Key::Left},        {"Right", Key::Right},         {"Up", Key::Up},
    {"Down", Key::Down},        {"Home", Key::Home},           {"End", Key::End},
    {"ctrl+a", Key::SelectAll}, {"ctrl+c", Key::Copy},         {"ctrl+x", Key::Cut},
    {"ctrl+v", Key::Paste},
};

bool shown(const ui::View& v) { return !v.isHidden() && v.alpha() >= 0.01; }

// The top-most shown overlay of the tree closes: subviews are drawn over their
// superview, and later siblings over earlier ones.
bool closeTopOverlay(ui::View& view) {
    if (!shown(view)) return false;
    const auto subviews = view.subviews();  // closing changes the list
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        if (closeTopOverlay(**it)) return true;
    return view.closeOverlay();
}

bool closeTopOverlay() {
    auto windows = ui::Window::windows();  // lowest level first
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (closeTopOverlay(**it)) return true;
    return false;
}

// The navigation controller of the screen in front: through presented screens, the
// top of navigation stacks and the chosen tab.
ui::NavigationController* frontNavigation(const std::shared_ptr<ui::ViewController>& vc) {
    if (!vc) return nullptr;
    if (auto presented = vc->presentedViewController()) return frontNavigation(presented);
    if (auto* tabs = dynamic_cast<ui::TabBarController*>(vc.get()))
        return frontNavigation(tabs->selectedViewController());
    auto* nav = dynamic_cast<ui::NavigationController*>(vc.get());
    if (!nav) return nullptr;
    auto top = nav->topViewController();
    if (top && top->presentedViewController()) return frontNavigation(top->presentedViewController());
    if (top && top != vc) {
        auto* inner = frontNavigation(top);
        if (inner && inner->viewControllers().size() > 1) return inner;
    }
    return nav;
}

// The screen in front: through presented screens, the top of navigation stacks and
// the chosen tab, down to a screen that contains none of those.
std::shared_ptr<ui::ViewController> frontScreen(const std::shared_ptr<ui::ViewController>& vc) {
    if (!vc) return nullptr;
    if (auto presented = vc->presentedViewController()) return frontScreen(presented);
    if (auto* tabs = dynamic_cast<ui::TabBarController*>(vc.get()))
        if (auto chosen = tabs->selectedViewController()) return frontScreen(chosen);
    if (auto* nav = dynamic_cast<ui::NavigationController*>(vc.get()))
        if (auto top = nav->topViewController()) return frontScreen(top);
    return vc;
}

// The screen in front, then each container it sits in, closes what it has open.
bool closeFrontScreensOverlay() {
    ui::Window* w = ui::Window::keyWindow();
    for (auto vc = w ? frontScreen(w->rootViewController()) : nullptr; vc; vc = vc->parentViewController())
        if (vc->closeOverlay()) return true;
    return false;
}

ui::Control* firstControl(ui::View& view) {
    if (!shown(view)) return nullptr;
    if (auto* control = dynamic_cast<ui::Control*>(&view)) return control;
    for (const auto& sub : view.subviews())
        if (auto* control = firstControl(*sub)) return control;
    return nullptr;
}

// The back button a parent sees: the left-most button of the bar in front, on a
// screen that has somewhere to go back to (one below it, or one that presented it).
ui::Control* visibleBackButton() {
    ui::Window* w = ui::Window::keyWindow();
    ui::NavigationController* nav = w ? frontNavigation(w->rootViewController()) : nullptr;
    if (!nav || nav->isNavigationBarHidden() || !nav->navigationBar()) return nullptr;
    if (nav->viewControllers().size() < 2 && !nav->presentingViewController()) return nullptr;
    for (const ui::View* v = nav->navigationBar().get(); v; v = v->superview())
        if (!shown(*v)) return nullptr;
    ui::NavigationBar& bar = *nav->navigationBar();
    if (!bar.leftViews().empty()) return firstControl(*bar.leftViews().front());
    return bar.backButton() && shown(*bar.backButton()) ? bar.backButton().get() : nullptr;
}

// `keysShown`: the on-screen keys were up when escape was pressed.
bool escape(bool keysShown) {
    if (closeTopOverlay()) return true;
    ui::Responder* r = ui::Responder::currentFirstResponder();
    bool caretTaken = false;
    if (r && r->isTextInput()) {
        // Ending the editing shows something (the keys slide away, a composition or a
        // selection goes): that is all. A caret alone goes with what follows.
        const bool caretOnly = !keysShown && r->markedText().empty() && r->selectedText().empty();
        caretTaken = r->resignFirstResponder();
        if (!caretOnly || !caretTaken) return caretTaken;
    }
    if (closeFrontScreensOverlay()) return true;
    ui::Control* back = visibleBackButton();
    if (!back || !back->isEnabled()) return caretTaken;
    // The back action may take the bar (and the button) down.
    auto keep = back->shared_from_this();
    back->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    return true;
}

// Presses the alert's default button; false when it has none.
bool answerWithDefault(ui::AlertView& alert) {
    long index = alert.firstOtherButtonIndex();
    if (index < 0) index = alert.cancelButtonIndex();
    if (index < 0) return false;
    alert.pressButtonAtIndex(index);
    return true;
}

// The text inputs shown in a window, in reading order (top to bottom, then left to right).
void collectTextInputs(ui::View* view, ui::Window* window, std::vector<std::pair<gfx::Rect, ui::View*>>& out) {
    if (!shown(*view)) return;
    if (view->isTextInput() && view->canBecomeFirstResponder())
        out.emplace_back(view->convertRectToView(view->bounds(), window), view);
    for (const auto& sub : view->subviews()) collectTextInputs(sub.get(), window, out);
}

bool focusNextTextInput(ui::Responder* current) {
    ui::Window* w = ui::Window::keyWindow();
    if (!w) return false;
    std::vector<std::pair<gfx::Rect, ui::View*>> inputs;
    collectTextInputs(w, w, inputs);
    if (inputs.empty()) return false;
    std::stable_sort(inputs.begin(), inputs.end(), [](const auto& a, const auto& b) {
        if (a.first.minY() != b.first.minY()) return a.first.minY() < b.first.minY();
        return a.first.minX() < b.first.minX();
    });
    auto at = std::find_if(inputs.begin(), inputs.end(), [&](const auto& i) { return i.second == current; });
    size_t next = at == inputs.end() ? 0 : (at - inputs.begin() + 1) % inputs.size();
    return inputs[next].second->becomeFirstResponder();
}

// The Delete key outside text: the front-most table that has a row singled out (the
// one showing its delete button, else the selected one) deletes it, when its data
// source lets it.
bool deleteRowInFront(ui::View& view) {
    if (!shown(view)) return false;
    const auto subviews = view.subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        if (deleteRowInFront(**it)) return true;
    auto* table = dynamic_cast<ui::TableView*>(&view);
    return table && table->deleteSelectedRow();
}

std::optional<ui::ArrowKey> arrowOf(Key key) {
    switch (key) {
        case Key::Left:
            return ui::ArrowKey::Left;
        case Key::Right:
            return ui::ArrowKey::Right;
        case Key::Up:
            return ui::ArrowKey::Up;
        case Key::Down:
            return ui::ArrowKey::Down;
        default:
            return std::nullopt;
    }
}

// The top-most shown view that is either the first responder's text, which the arrow
// edits (`editing` is set), or a view that turns by the arrow and takes it.
bool arrowInFront(ui::View& view, ui::ArrowKey arrow, ui::Responder* first, bool* editing) {
    if (!shown(view)) return false;
    const auto subviews = view.subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        if (arrowInFront(**it, arrow, first, editing)) return true;
    if (&view == first && view.isTextInput()) return *editing = true;
    return view.arrowKey(arrow);
}

bool edit(ui::Responder& r, Key key) {
    auto& pasteboard = ui::Pasteboard::general();
    switch (key) {
        case Key::Backspace:
            r.deleteBackward();
            return true;
        case Key::Return:
            r.insertText("\n");
            return true;
        case Key::NewLine:
            r.insertLineBreak();
            return true;
        case Key::Left:
            r.editingKey(ui::EditingKey::Left);
            return true;
        case Key::Right:
            r.editingKey(ui::EditingKey::Right);
            return true;
        case Key::Home:
            r.editingKey(ui::EditingKey::Home);
            return true;
        case Key::End:
            r.editingKey(ui::EditingKey::End);
            return true;
        case Key::Delete:
            r.editingKey(ui::EditingKey::DeleteForward);
            return true;
        case Key::SelectAll:
            r.selectAll();
            return true;
        case Key::Copy:
        case Key::Cut: {
            std::string picked = r.selectedText();
            if (picked.empty()) return false;
            pasteboard.setString(picked);
            // With a selection, a forward delete takes exactly the selection.
            if (key == Key::Cut) r.editingKey(ui::EditingKey::DeleteForward);
            return true;
        }
        case Key::Paste:
            if (auto text = pasteboard.string(); text && !text->empty()) {
                r.insertText(*text);
                return true;
            }
            return false;
        case Key::Escape:
        case Key::Tab:
        case Key::Up:
        case Key::Down:
            return false;
    }
    return false;
}

}  // namespace

std::optional<Key> DesktopKeys::named(std::string_view name) {
    for (const auto& [n, key] : kNames) {
        const bool sameCase = n == name;
        const bool ctrl =
            n.substr(0, 5) == "ctrl+" && name.size() == n.size() &&
            std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            });
        if (sameCase || ctrl) return key;
    }
    return std::nullopt;
}

const char* DesktopKeys::knownNames() {
    static const std::string names = [] {
        std::string joined;
        for (const auto& [name, key] : kNames) joined += (joined.empty() ? "" : ", ") + std::string(name);
        return joined;
    }();
    return names.c_str();
}

bool DesktopKeys::dropFile(const std::filesystem::path& file) {
    ui::Window* w = ui::Window::keyWindow();
    auto front = w ? frontScreen(w->rootViewController()) : nullptr;
    return front && front->fileDropped(file);
}

bool DesktopKeys::press(Key key) {
    const bool keysShown = ui::Keyboard::shared().showsKeys();
    ui::Keyboard::shared().hardwareKeyTyped();
    if (key == Key::Escape) return escape(keysShown);
    if (key == Key::Return)
        if (auto alert = ui::AlertView::topAlert(); alert && answerWithDefault(*alert)) return true;
    ui::Responder* r = ui::Responder::currentFirstResponder();
    if (key == Key::Tab) return focusNextTextInput(r);
    if (auto arrow = arrowOf(key)) {
        // A view in front that turns takes it; the text in front edits as below.
        bool editing = false;
        auto windows = ui::Window::windows();  // lowest level first
        for (auto it = windows.rbegin(); it != windows.rend(); ++it)
            if (arrowInFront(**it, *arrow, r, &editing)) {
                if (!editing) return true;
                break;
            }
    }
    if (!r || !r->isTextInput()) {
        ui::Window* w = ui::Window::keyWindow();
        return key == Key::Delete && w && deleteRowInFront(*w);
    }
    return edit(*r, key);
}

}  // namespace shell
