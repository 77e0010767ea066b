// What she types through a real input method is what the field holds: the whole
// application against the stand-ins in a desktop window, the display's own keyboard
// (XTest) typing into the chat with her teacher, a homework's text answer and a
// class-circle post through IBus and its pinyin engine, a case at a time on a fresh
// composition; and after the input method's restart, without the application's. The
// field's text is read from the application. Run by tests/input_method_road.sh, which
// gives the test a display, a session bus and an input method of its own
// (CUBBY_TEST_INPUT_METHOD=ibus); skipped elsewhere.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "classcircle/ReleaseNewTitleViewController.h"
#include "classcircle/WXViewController.h"
#include "homework/AssignmentDetailViewController.h"
#include "homework/AssignmentListViewController.h"
#include "platform/base/RunLoop.h"
#include "platform/shell/DesktopShell.h"
#include "platform/shell/testing/XDesktop.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "tests/AppWorldFixture.h"

namespace {

// The pinyin engine's process: the child of the road's input method daemon.
pid_t engineProcess() {
    const char* daemon = std::getenv("CUBBY_TEST_IBUS_DAEMON_PID");
    if (!daemon) return 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string pid, comm, state, parent;
        if (!(stat >> pid >> comm >> state >> parent)) continue;
        if (parent == daemon && comm.find("ibus-engine") != std::string::npos) return pid_t(std::stol(pid));
    }
    return 0;
}

class InputMethodRoadTest : public AppWorldTest {
protected:
    void SetUp() override {
        const char* method = std::getenv("CUBBY_TEST_INPUT_METHOD");
        if (!method || std::string(method) != "ibus") GTEST_SKIP() << "no input method of the test's own";
        AppWorldTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(signInHimAndChooseHisClass());
        auto talkers = openTeachersList();
        ASSERT_TRUE(talkers);
        chat_ = openChatToType(*talkers, 0);
        ASSERT_TRUE(chat_);
        auto opened = shell::DesktopShell::open("input method", 1.0);
        ASSERT_TRUE(opened) << opened.error().message;
        desktop_ = *std::move(opened);
        // The window in front with the keyboard's focus, as after her click.
        ASSERT_TRUE(shell::focusAsClicked(desktop_->window(), [&] {
            desktop_->turn(10);
            base::RunLoop::main().advance(0.01);
        }));
    }
    void TearDown() override {
        desktop_.reset();
        AppWorldTest::TearDown();
    }

    // Turns the window (the screens' clock moved along) until `done`, for at most
    // `seconds` of real time.
    bool turnUntil(const std::function<bool()>& done, int seconds = 10) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            desktop_->turn(10);
            base::RunLoop::main().advance(0.01);
        }
        return true;
    }
    // Keys as a person types them, about 120 ms apart: a name of an X key symbol each
    // ("n", "3", "space", "comma", "Shift_L").
    void typeKeys(const std::vector<std::string>& keys) {
        for (const auto& k : keys) {
            ASSERT_TRUE(shell::keyTap(k.c_str())) << k;
            const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(120);
            while (std::chrono::steady_clock::now() < next) desktop_->turn(10);
        }
    }
    // Pinyin letters and the rest, key by key: "mingtian ", "3", ",".
    static std::vector<std::string> keysOf(const std::string& typed) {
        std::vector<std::string> keys;
        for (char c : typed) {
            if (c == ' ')
                keys.push_back("space");
            else if (c == ',')
                keys.push_back("comma");
            else
                keys.push_back(std::string(1, c));
        }
        return keys;
    }
    // A fresh composition in an empty input: the input left and taken again.
    void freshInput(ui::Responder& input) {
        input.resignFirstResponder();
        ASSERT_TRUE(turnUntil([&] { return !desktop_->window().inputMethodHasFocus(); }));
        ASSERT_TRUE(input.becomeFirstResponder());
        ASSERT_TRUE(turnUntil([&] { return desktop_->window().inputMethodHasFocus(); }));
    }

    // The cases every input is typed with, each on a fresh composition in an empty
    // input: `clear` empties it, `text` reads it.
    void typeTheCases(ui::Responder& input, const std::function<void()>& clear,
                      const std::function<std::string()>& text) {
        struct Case {
            const char* name;
            std::string typed;
            std::string text;
        };
        const Case cases[] = {
            {"a digit between words", "mingtian 3dian ", "明天3点"},
            {"a phone number", "dianhua 13912345678xiexie ", "电话13912345678谢谢"},
            {"a space between words", "nihao  laoshi ", "你好 老师"},
            {"a full-width mark", "haode ,", "好的，"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            clear();
            ASSERT_NO_FATAL_FAILURE(freshInput(input));
            ASSERT_NO_FATAL_FAILURE(typeKeys(keysOf(c.typed)));
            EXPECT_TRUE(turnUntil([&] { return text() == c.text && input.markedText().empty(); }))
                << "\"" << text() << "\", composing \"" << input.markedText() << "\"";
        }
        clear();
        input.resignFirstResponder();
    }

    std::shared_ptr<app::ConversationViewController> chat_;
    std::unique_ptr<shell::DesktopShell> desktop_;
};

TEST_F(InputMethodRoadTest, WhatSheTypesIsWhatTheChatsInputHolds) {
    auto& input = *chat_->chatSessionInputBarControl()->inputTextView();
    ASSERT_NO_FATAL_FAILURE(typeTheCases(
        input, [&] { input.setText(""); }, [&] { return input.text(); }));

    // Letters typed, then shift: the method gives them as they are and types English
    // from then on; shift again and it composes.
    input.setText("");
    ASSERT_NO_FATAL_FAILURE(freshInput(input));
    ASSERT_NO_FATAL_FAILURE(typeKeys({"o", "k", "Shift_L", "g", "o", "Shift_L", "n", "i", "h", "a", "o", "space"}));
    EXPECT_TRUE(turnUntil([&] { return input.text() == "okgo你好" && input.markedText().empty(); }))
        << "\"" << input.text() << "\", composing \"" << input.markedText() << "\"";

    // The engine answers the first key late (held across it): the window has given up
    // waiting and typed it as it stands by then, and takes it back when the engine
    // composes it after all; the words are typed once.
    input.setText("");
    ASSERT_NO_FATAL_FAILURE(freshInput(input));
    ASSERT_NO_FATAL_FAILURE(typeKeys(keysOf("mingtian ")));
    ASSERT_TRUE(turnUntil([&] { return !input.text().empty() && input.markedText().empty(); }));
    const std::string once = input.text();
    input.setText("");
    ASSERT_NO_FATAL_FAILURE(freshInput(input));
    const pid_t engine = engineProcess();
    ASSERT_GT(engine, 0);
    ASSERT_EQ(kill(engine, SIGSTOP), 0);
    ASSERT_TRUE(shell::keyTap("m"));
    // The window gives up waiting for the answer: the key comes as typed.
    const bool passedOn = turnUntil([&] { return input.text() == "m"; });
    kill(engine, SIGCONT);
    EXPECT_TRUE(passedOn) << "\"" << input.text() << "\"";
    ASSERT_NO_FATAL_FAILURE(typeKeys(keysOf("ingtian ")));
    EXPECT_TRUE(turnUntil([&] { return input.text() == once && input.markedText().empty(); }))
        << "\"" << input.text() << "\", composing \"" << input.markedText() << "\", once \"" << once << "\"";

    // The engine held across a whole word: each key waits for its answer, and the
    // answers, late and in her order, make the word once.
    input.setText("");
    ASSERT_NO_FATAL_FAILURE(freshInput(input));
    ASSERT_EQ(kill(engine, SIGSTOP), 0);
    typeKeys(keysOf("nihao "));
    kill(engine, SIGCONT);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(turnUntil([&] { return input.text() == "你好" && input.markedText().empty(); }))
        << "\"" << input.text() << "\", composing \"" << input.markedText() << "\"";

    // A password takes each key as typed and never composes.
    auto password = std::make_shared<ui::TextField>(gfx::Rect{20, 100, 280, 30});
    password->setSecureTextEntry(true);
    chat_->view()->addSubview(password);
    ASSERT_TRUE(password->becomeFirstResponder());
    ASSERT_NO_FATAL_FAILURE(typeKeys(keysOf("nihao3")));
    EXPECT_TRUE(turnUntil([&] { return password->text() == "nihao3"; })) << password->text();
    EXPECT_EQ(password->markedText(), "");
    password->removeFromSuperview();

    // With no field nothing composes, and nothing is typed anywhere.
    input.setText("");
    ASSERT_TRUE(input.becomeFirstResponder());
    input.resignFirstResponder();
    ASSERT_TRUE(turnUntil([&] { return !desktop_->window().inputMethodHasFocus(); }));
    ASSERT_NO_FATAL_FAILURE(typeKeys(keysOf("nihao ")));
    EXPECT_EQ(input.text(), "");
    EXPECT_EQ(input.markedText(), "");
}

// The same keys into a homework's text answer and a class-circle post.
TEST_F(InputMethodRoadTest, WhatSheTypesIsWhatTheAnswerAndThePostHold) {
    homeScreen_->EnterSCAssignment();
    base::RunLoop::main().advance(1.0);
    auto list = std::dynamic_pointer_cast<homework::AssignmentListViewController>(nav_->topViewController());
    ASSERT_TRUE(list);
    ASSERT_TRUE(pumpUntil([&] { return list->getCellIndex("1001") >= 0; }));
    list->DownLoadAsm(list->getCellIndex("1001"));
    ASSERT_TRUE(pumpUntil([&] { return !list->downloads()->isDownloading("1001"); }));
    list->didSelectRowAtIndexPath(*list->AsmListTable(), {0, list->getCellIndex("1001")});
    auto answering = std::dynamic_pointer_cast<homework::AssignmentDetailViewController>(nav_->topViewController());
    ASSERT_TRUE(answering);
    ASSERT_TRUE(pumpUntil([&] { return !answering->ContentText().empty(); }));
    auto& answer = *answering->ChatkeyBordView()->textField();
    ASSERT_NO_FATAL_FAILURE(typeTheCases(
        answer, [&] { answer.setText(""); }, [&] { return answer.text(); }));

    nav_->popToRootViewController(false);
    base::RunLoop::main().advance(1.0);
    homeScreen_->EnterClassCircle();
    base::RunLoop::main().advance(1.0);
    auto feed = std::dynamic_pointer_cast<classcircle::WXViewController>(nav_->topViewController());
    ASSERT_TRUE(feed);
    feed->AddMessageView();
    base::RunLoop::main().advance(1.0);
    auto composer = std::dynamic_pointer_cast<classcircle::ReleaseNewTitleViewController>(nav_->topViewController());
    ASSERT_TRUE(composer);
    auto& post = *composer->InPutWords();
    ASSERT_NO_FATAL_FAILURE(typeTheCases(
        post, [&] { post.setText(""); }, [&] { return post.text(); }));
}

// `ibus restart`: the daemon starts again in its place, with a new session for its
// clients. The window takes it up without the application starting again, and the
// same keys compose.
TEST_F(InputMethodRoadTest, TheInputMethodIsTakenUpAgainAfterItsRestart) {
    auto& input = *chat_->chatSessionInputBarControl()->inputTextView();
    input.setText("");
    ASSERT_NO_FATAL_FAILURE(freshInput(input));
    ASSERT_NO_FATAL_FAILURE(typeKeys(keysOf("nihao ")));
    ASSERT_TRUE(turnUntil([&] { return input.text() == "你好"; })) << input.text();
    input.setText("");
    shell::SdlWindow& window = desktop_->window();
    const int starts = window.inputMethodStarts();
    ASSERT_EQ(std::system("ibus restart >/dev/null 2>&1"), 0);
    // A daemon started anew on a busy machine is slow to greet.
    ASSERT_TRUE(turnUntil([&] { return window.inputMethodStarts() > starts; }, 40));
    // The chat's input still has the focus, and the new session is told so.
    EXPECT_TRUE(turnUntil([&] { return window.inputMethodHasFocus(); }));
    // The pinyin engine again, once the restarted daemon answers.
    ASSERT_TRUE(turnUntil([] {
        [[maybe_unused]] const int asked = std::system("ibus engine libpinyin >/dev/null 2>&1");  // read below
        return std::system("test \"$(ibus engine 2>/dev/null)\" = libpinyin") == 0;
    }));
    ASSERT_NO_FATAL_FAILURE(freshInput(input));
    ASSERT_NO_FATAL_FAILURE(typeKeys(keysOf("nihao ")));
    EXPECT_TRUE(turnUntil([&] { return input.text() == "你好" && input.markedText().empty(); }))
        << "\"" << input.text() << "\", composing \"" << input.markedText() << "\"";
}

}  // namespace
