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
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
// Last: Xlib, under SDL_syswm.h, defines Bool, None, Status and True/False as macros.
#include <SDL_syswm.h>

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
        lines = std::make_shared<ui::TextView>(gfx::Rect{20, 140, 280, 90});
        password = std::make_shared<ui::TextField>(gfx::Rect{20, 100, 280, 30});
        password->setSecureTextEntry(true);
        screen->view()->addSubview(field);
        screen->view()->addSubview(password);
        screen->view()->addSubview(lines);
        return true;
    }
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::TextField> field, password;
    std::shared_ptr<ui::TextView> lines;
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
            app_->lines->resignFirstResponder();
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
    // A key typed as it stands: SDL sends the key and its text.
    std::vector<SDL_Event> rawKey(SDL_Keycode sym, const char* text) const { return {key(sym), committed(text)}; }
    // The window system's key press, as SDL passes it on before asking the input
    // method about the key.
    SDL_Event keyPress() {
        SDL_Event e{};
        e.type = SDL_SYSWMEVENT;
        keyPressMessage_ = {};
        SDL_VERSION(&keyPressMessage_.version);
        keyPressMessage_.subsystem = SDL_SYSWM_X11;
        keyPressMessage_.msg.x11.event.type = KeyPress;
        e.syswm.msg = &keyPressMessage_;
        return e;
    }
    SDL_SysWMmsg keyPressMessage_;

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

// A composition's words arrive once, and what the input method passes on stays. SDL
// asks the method about each key and waits 300 ms for its answer; a key the method
// gives back in time (a digit, a space, a mark) is typed as it stands and stays, even
// when a composition begins right after it. A key the method did not answer in time
// is typed as it stands too, yet the method still takes it into its composition: that
// key is taken back once, whether the composition shows the letters or a word at once.
TEST_F(DesktopTextEntryTest, OnlyKeysTheInputMethodTookAreTakenBack) {
    // One step: a key answered after `answerMs` (typed as it stands), or what the
    // method composes or commits.
    struct Step {
        enum { Key, Compose, Commit } kind;
        const char* text;
        Uint32 atMs;
        Uint32 answerMs = 5;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* text;
        const char* marked;
    };
    const std::vector<Case> cases = {
        {"a digit between words",
         {{Step::Commit, "明天", 0}, {Step::Key, "3", 100}, {Step::Compose, "d", 250}, {Step::Compose, "dian", 500}},
         "明天3",
         "dian"},
        {"a space between words",
         {{Step::Commit, "你好", 0}, {Step::Key, " ", 100}, {Step::Compose, "l", 200}},
         "你好 ",
         "l"},
        {"a mark the method passes on", {{Step::Key, ",", 0}, {Step::Compose, "x", 50}}, ",", "x"},
        {"a full-width mark the method commits",
         {{Step::Commit, "谢谢", 0}, {Step::Commit, "，", 100}, {Step::Compose, "h", 200}},
         "谢谢，",
         "h"},
        {"a phone number",
         {{Step::Key, "1", 0}, {Step::Key, "3", 120}, {Step::Key, "9", 240}, {Step::Compose, "x", 360}},
         "139",
         "x"},
        {"a late letter",
         {{Step::Commit, "章三", 0}, {Step::Key, "h", 100, 300}, {Step::Compose, "h", 600}},
         "章三",
         "h"},
        {"the first two keys late, words at once",
         {{Step::Key, "z", 0, 300}, {Step::Key, "h", 400, 300}, {Step::Compose, "在", 900}},
         "",
         "在"},
        {"a digit, then a late letter, words at once",
         {{Step::Key, "3", 0}, {Step::Key, "d", 100, 301}, {Step::Compose, "的", 700}},
         "3",
         "的"},
        {"a late letter, then a key given back",
         {{Step::Key, "z", 0, 300}, {Step::Key, "1", 350}, {Step::Compose, "在", 500}},
         "1",
         "在"},
        {"a late letter long before the composition", {{Step::Key, "k", 0, 300}, {Step::Compose, "k", 4000}}, "k", "k"},
    };
    auto& field = *app_->field;
    ASSERT_TRUE(field.becomeFirstResponder());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        send({composing("")});
        field.setText("");
        const Uint32 start = SDL_GetTicks() + 10000;
        for (const auto& step : c.steps) {
            const Uint32 at = start + step.atMs;
            if (step.kind == Step::Key) {
                send({keyPress()}, at);
                send({key(SDL_Keycode(step.text[0])), committed(step.text)}, at + step.answerMs);
            } else {
                send({step.kind == Step::Commit ? committed(step.text) : composing(step.text)}, at);
            }
        }
        EXPECT_EQ(field.text(), c.text);
        EXPECT_EQ(field.markedText(), c.marked);
    }

    // A whole word, then a composition that begins as it ends; a key typed as itself
    // inside a composition is never typed.
    send({composing("")});
    field.setText("");
    send({composing("zhang"), composing("zhang san"), committed("章三"), composing("")});
    send({committed("好")});
    send({composing("好"), committed("好"), composing("")});
    EXPECT_EQ(field.text(), "章三好好");
    const Uint32 now = SDL_GetTicks() + 20000;
    send({composing("扎")}, now);
    send({keyPress()}, now + 100);
    send(rawKey(SDLK_a, "a"), now + 400);
    send({composing("章三"), committed("章三"), composing("")}, now + 500);
    EXPECT_EQ(field.text(), "章三好好章三");
}

// Return is the return key (a chat's input sends on it); shift + return types a new
// line in a field of several lines, and is the return key in a field of one.
TEST_F(DesktopTextEntryTest, ShiftReturnTypesANewLineWhereReturnSends) {
    struct Returns : ui::TextViewDelegate {
        bool shouldChangeTextInRange(ui::TextView& view, ui::TextRange, const std::string& text) override {
            if (text != "\n" || view.typesLineBreak()) return true;
            ++returns;
            return false;
        }
        int returns = 0;
    };
    auto returns = std::make_shared<Returns>();
    auto& lines = *app_->lines;
    lines.setDelegate(returns);
    ASSERT_TRUE(lines.becomeFirstResponder());
    send({committed("明天"), key(SDLK_RETURN, KMOD_LSHIFT), committed("见"), key(SDLK_KP_ENTER, KMOD_RSHIFT)});
    EXPECT_EQ(lines.text(), "明天\n见\n");
    EXPECT_EQ(returns->returns, 0);
    send({key(SDLK_RETURN), key(SDLK_KP_ENTER)});
    EXPECT_EQ(lines.text(), "明天\n见\n");
    EXPECT_EQ(returns->returns, 2);

    struct Submits : ui::TextFieldDelegate {
        bool textFieldShouldReturn(ui::TextField&) override { return ++returns, false; }
        int returns = 0;
    };
    auto submits = std::make_shared<Submits>();
    auto& field = *app_->field;
    field.setDelegate(submits);
    ASSERT_TRUE(field.becomeFirstResponder());
    send({committed("好"), key(SDLK_RETURN, KMOD_LSHIFT), key(SDLK_RETURN)});
    EXPECT_EQ(field.text(), "好");
    EXPECT_EQ(submits->returns, 2);
}

// Ctrl + Q and ctrl + W end as the window's close does; while the input method
// composes, the keys are its own and nothing ends.
TEST_F(DesktopTextEntryTest, CtrlQAndCtrlWCloseTheWindowButNotWhileComposing) {
    for (const SDL_Keycode sym : {SDLK_q, SDLK_w}) {
        SCOPED_TRACE(SDL_GetKeyName(sym));
        auto& field = *app_->field;
        ASSERT_TRUE(field.becomeFirstResponder());
        send({composing("q"), key(sym, KMOD_LCTRL)});
        EXPECT_TRUE(desktop_->turn(0));
        EXPECT_EQ(field.markedText(), "q");
        send({composing(""), key(sym)});
        EXPECT_TRUE(desktop_->turn(0));
        send({key(sym, KMOD_RCTRL)});
        EXPECT_FALSE(desktop_->turn(0));
        // A window of its own for the next key.
        desktop_.reset();
        auto opened = DesktopShell::open("typing", 1.5);
        ASSERT_TRUE(opened);
        desktop_ = *std::move(opened);
    }
}

}  // namespace
}  // namespace shell
