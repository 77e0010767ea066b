// What typing does in the desktop window: text only while a text input has the
// focus, a password and a field of digits typed key by key without the input method,
// and an input method's words arriving once. Driven by synthetic SDL events under the
// test display; skipped without one.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/base/Clock.h"
#include "platform/base/RunLoop.h"
#include "platform/shell/DesktopShell.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace shell {
namespace {

class TypingApp : public ui::ApplicationDelegate {
public:
    bool didFinishLaunching(ui::Application& app, const base::Json&) override {
        window = std::make_shared<ui::Window>(gfx::Rect{0, 0, 320, 568});
        window->setBackgroundColor(gfx::Color::white());
        auto screen = std::make_shared<ui::ViewController>();
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        app.setWindow(window);
        field = std::make_shared<ui::TextField>(gfx::Rect{20, 60, 280, 30});
        password = std::make_shared<ui::TextField>(gfx::Rect{20, 100, 280, 30});
        password->setSecureTextEntry(true);
        screen->view()->addSubview(field);
        screen->view()->addSubview(password);
        return true;
    }
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::TextField> field, password;
};

class DesktopTextEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        base::setClock(std::make_shared<base::ManualClock>(1000.0));
        base::RunLoop::main().reset();
        ui::Application::shared().reset();
        ui::Keyboard::shared().reset();
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no DISPLAY";
        app_ = std::make_shared<TypingApp>();
        ui::Application::shared().setDelegate(app_);
        ui::Application::shared().launch();
        auto opened = DesktopShell::open("typing", 1.5);
        if (!opened) GTEST_SKIP() << "no usable X server: " << opened.error().message;
        desktop_ = *std::move(opened);
        desktop_->turn(0);
    }
    void TearDown() override {
        desktop_.reset();
        if (app_) {
            app_->field->resignFirstResponder();
            app_->password->resignFirstResponder();
        }
        ui::Application::shared().reset();
        ui::Keyboard::shared().reset();
        base::RunLoop::main().reset();
        base::setClock(nullptr);
    }

    // Every event is stamped `at` milliseconds of SDL's clock (added as is, not as
    // SDL_PushEvent would stamp it), then all are handled.
    void send(std::vector<SDL_Event> events, Uint32 at = SDL_GetTicks()) {
        for (auto& e : events) {
            e.common.timestamp = at;
            ASSERT_EQ(SDL_PeepEvents(&e, 1, SDL_ADDEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 1);
        }
        for (int i = 0; i < 3; ++i) desktop_->turn(0);
    }
    SDL_Event key(SDL_Keycode sym, Uint16 mod = KMOD_NONE) const {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = desktop_->window().windowId();
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        return e;
    }
    // What the input method commits, and what it is composing.
    SDL_Event committed(const char* text) const { return fromInputMethod(SDL_TEXTINPUT, text); }
    SDL_Event composing(const char* text) const { return fromInputMethod(SDL_TEXTEDITING, text); }
    SDL_Event fromInputMethod(Uint32 type, const char* text) const {
        SDL_Event e{};
        e.type = type;
        const Uint32 window = desktop_->window().windowId();
        char* into =
            type == SDL_TEXTINPUT ? (e.text.windowID = window, e.text.text) : (e.edit.windowID = window, e.edit.text);
        std::strncpy(into, text, SDL_TEXTINPUTEVENT_TEXT_SIZE - 1);
        return e;
    }
    // A key the input method did not answer in time: SDL sends it as typed too.
    std::vector<SDL_Event> rawKey(SDL_Keycode sym, const char* text) const { return {key(sym), committed(text)}; }

    std::shared_ptr<TypingApp> app_;
    std::unique_ptr<DesktopShell> desktop_;
};

// With no text input in front, SDL takes no text and composes nothing, and whatever
// still comes reaches no one; text input starts with a field's focus and ends with it.
TEST_F(DesktopTextEntryTest, NoTextInputWithoutAFocusedField) {
    auto& field = *app_->field;
    EXPECT_EQ(desktop_->window().textEntry(), SdlWindow::TextEntry::Off);
    EXPECT_FALSE(SDL_IsTextInputActive());
    send({composing("ni"), committed("你"), key(SDLK_n)});
    EXPECT_EQ(field.text(), "");

    ASSERT_TRUE(field.becomeFirstResponder());
    EXPECT_EQ(desktop_->window().textEntry(), SdlWindow::TextEntry::Composed);
    EXPECT_TRUE(SDL_IsTextInputActive());
    ASSERT_TRUE(desktop_->inputMethodCaret());
    EXPECT_TRUE(field.convertRectToView(field.bounds(), nullptr).contains(*desktop_->inputMethodCaret()));
    send({composing("ni")});
    EXPECT_EQ(field.markedText(), "ni");

    // Leaving the field cancels its composition; what the method still sends is lost.
    ASSERT_TRUE(field.resignFirstResponder());
    EXPECT_EQ(desktop_->window().textEntry(), SdlWindow::TextEntry::Off);
    EXPECT_FALSE(SDL_IsTextInputActive());
    send({composing("nih"), committed("你好")});
    EXPECT_EQ(field.text(), "");
    EXPECT_EQ(field.markedText(), "");
}

// A password takes each key as typed, shift and all, and never an input method's
// composing or words; shown in clear it composes again, and hidden again it stops.
TEST_F(DesktopTextEntryTest, ASecureFieldNeverComposes) {
    auto& password = *app_->password;
    ASSERT_TRUE(password.becomeFirstResponder());
    EXPECT_EQ(desktop_->window().textEntry(), SdlWindow::TextEntry::Plain);
    EXPECT_FALSE(SDL_IsTextInputActive());
    send({composing("mima"), committed("密码")});
    EXPECT_EQ(password.markedText(), "");
    EXPECT_EQ(password.text(), "");

    send({key(SDLK_m), key(SDLK_i), key(SDLK_m, KMOD_LSHIFT), key(SDLK_a, KMOD_CAPS), key(SDLK_1, KMOD_RSHIFT),
          key(SDLK_KP_7, KMOD_NUM), key(SDLK_SPACE), key(SDLK_a, KMOD_LCTRL), key(SDLK_LSHIFT)});
    // Ctrl + A selected everything rather than typing an "a".
    EXPECT_EQ(password.text(), "miMA!7 ");
    send({key(SDLK_BACKSPACE)});
    EXPECT_EQ(password.text(), "");

    password.setSecureTextEntry(false);
    EXPECT_EQ(desktop_->window().textEntry(), SdlWindow::TextEntry::Composed);
    EXPECT_TRUE(SDL_IsTextInputActive());
    password.setSecureTextEntry(true);
    EXPECT_EQ(desktop_->window().textEntry(), SdlWindow::TextEntry::Plain);
    EXPECT_FALSE(SDL_IsTextInputActive());
}

// A field of digits is typed without the input method too, and keeps digits alone.
TEST_F(DesktopTextEntryTest, ANumberFieldRefusesLettersAndChinese) {
    auto& field = *app_->field;
    field.setKeyboardType(ui::KeyboardType::NumberPad);
    ASSERT_TRUE(field.becomeFirstResponder());
    EXPECT_EQ(desktop_->window().textEntry(), SdlWindow::TextEntry::Plain);
    send({key(SDLK_1), key(SDLK_h), key(SDLK_3, KMOD_LSHIFT), key(SDLK_8), composing("er"), committed("二")});
    EXPECT_EQ(field.text(), "18");
    // Back to letters while still in front: the input method is back.
    field.setKeyboardType(ui::KeyboardType::Default);
    EXPECT_EQ(desktop_->window().textEntry(), SdlWindow::TextEntry::Composed);
}

// A composition's words arrive once. When the input method answers a key too late,
// SDL sends the key as typed as well, and the method still takes the key: a raw
// letter that a composition follows at once is taken back, whether the composition
// shows the letters or already a word, and one inside a composition is never typed.
// A letter typed as itself long before a composition stays.
TEST_F(DesktopTextEntryTest, ACompositionsCommitArrivesOnce) {
    auto& field = *app_->field;
    ASSERT_TRUE(field.becomeFirstResponder());
    send({composing("zhang"), composing("zhang san"), committed("章三"), composing("")});
    EXPECT_EQ(field.text(), "章三");

    const Uint32 now = SDL_GetTicks();
    send(rawKey(SDLK_h, "h"), now);
    EXPECT_EQ(field.text(), "章三h");
    send({composing("h")}, now + 300);
    EXPECT_EQ(field.text(), "章三");
    EXPECT_EQ(field.markedText(), "h");
    send({composing("hao"), committed("好"), composing("")}, now + 400);
    EXPECT_EQ(field.text(), "章三好");

    // Typed as itself, then a composition long after.
    send(rawKey(SDLK_k, "k"), now + 1000);
    send({composing("k"), committed("看"), composing("")}, now + 5000);
    EXPECT_EQ(field.text(), "章三好k看");
    // Typed as itself, then another key before a composition.
    send(rawKey(SDLK_k, "k"), now + 6000);
    send({key(SDLK_LSHIFT)}, now + 6010);
    send({composing("k"), committed("看"), composing("")}, now + 6020);
    EXPECT_EQ(field.text(), "章三好k看k看");
    // A word the method commits outright, then a composition that begins as it ends.
    send({committed("好")}, now + 7000);
    send({composing("好"), committed("好"), composing("")}, now + 7010);
    EXPECT_EQ(field.text(), "章三好k看k看好好");

    // A method that shows its reading as words: late on the first keys, then on a
    // key in the middle of the composition.
    field.setText("");
    send(rawKey(SDLK_z, "z"), now + 8000);
    send(rawKey(SDLK_h, "h"), now + 8900);
    send({composing("在")}, now + 9300);
    EXPECT_EQ(field.text(), "");
    send(rawKey(SDLK_a, "a"), now + 9400);
    EXPECT_EQ(field.text(), "");
    EXPECT_EQ(field.markedText(), "在");
    send({composing("扎"), composing("章三"), committed("章三"), composing("")}, now + 9700);
    EXPECT_EQ(field.text(), "章三");
}

}  // namespace
}  // namespace shell
