// Typing in the chat's input bar: one keystroke (a character typed and erased again)
// at the end of a text of 10, 1,000 and 50,000 characters. The 10-character text is
// the baseline; the goal is that the longer texts cost the same, so that a long
// message can be typed without the bar slowing down.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "messaging/chat/KWChatSessionInputBarControl.h"
#include "messaging/chat/KWTextView.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Window.h"

namespace {

// A text of `n` characters: words and CJK phrases, a line break now and then.
std::string textOf(int n) {
    std::string out;
    for (int i = 0, chars = 0; chars < n; ++i) {
        if (i % 5 == 4) {
            out += "明天上午九点";
            chars += 6;
        } else if (i % 40 == 39) {
            out += "\n";
            ++chars;
        } else {
            out += "word ";
            chars += 5;
        }
    }
    return out;
}

void pump() {
    while (base::DispatchQueue::drainAll() + base::RunLoop::main().runUntilIdle() > 0) {
    }
}

void BM_KeystrokeAtTheEnd(benchmark::State& state) {
    base::DispatchQueue::setManualMode(true);
    auto window = std::make_shared<ui::Window>(gfx::Rect{0, 0, 320, 568});
    window->makeKeyAndVisible();
    auto host = std::make_shared<ui::View>(gfx::Rect{0, 0, 320, 568});
    window->addSubview(host);
    auto bar = KWChatSessionInputBarControl::create({0, 518, 320, 50}, host, 0, 0);
    host->addSubview(bar);
    const auto& view = bar->inputTextView();
    view->setText(textOf(static_cast<int>(state.range(0))));
    view->becomeFirstResponder();
    view->setSelectedRange({view->textUtf16().size(), 0});
    pump();
    for (auto _ : state) {
        view->insertText("字");
        view->deleteBackward();
        pump();
    }
    state.SetLabel(std::to_string(view->textUtf16().size()) + " characters");
    view->resignFirstResponder();
    bar->removeFromSuperview();
    pump();
}

BENCHMARK(BM_KeystrokeAtTheEnd)->Arg(10)->Arg(1000)->Arg(50000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
