// The chat screen. Opening a conversation of 1,000 stored messages to its first frame
// drawn (the latest page read with one store query, only the visible rows measured,
// laid out and drawn) beside that store query alone and beside pango/cairo drawing the
// same page of texts; one frame of scrolling a screen of mixed rows (texts,
// notices, cards) beside pango/cairo drawing the texts of one screen; a frame of
// an empty chat with the emoji board open beside one with the "+" board open, taken
// in turn; and the scroll frame after a long day of chats opened and closed in the
// process (--chats=N, 1,000 by default) beside the same frame in a fresh process,
// taken in turn, with what the closed chats left in memory; and the desktop window's
// frame of the screen under a chat just opened and closed beside the same frame drawn
// again.
// Goals: the first frame
// under 30 ms; a scroll frame within 1.5x of the raw drawing and under 4 ms; the
// emoji board's frame within 1.5x of the "+" board's; after the chats, the frame
// within 1.1x of the fresh process's and the memory within 5 MB of what it was after
// the first few; the frame after a chat within 1.2x of the same frame drawn again.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <pango/pangocairo.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/Alternation.h"
#include "messaging/chat/KWConversationViewController.h"
#include "messaging/client/KWIMClient.h"
#include "messaging/client/KWNotificationMessages.h"
#include "messaging/client/KWRichContentMessage.h"
#include "messaging/client/KWTextMessage.h"
#include "messaging/store/CMessageStore.h"
#include "messaging/store/testing/StoreWrites.h"
#include "platform/base/AppHome.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/base/testing/TestDir.h"
#include "platform/graphics/FontRegistry.h"
#include "platform/graphics/TextLayout.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowComposer.h"

namespace {

constexpr int kStored = 1000;
constexpr double kScale = 2;
constexpr double kWidth = 320, kHeight = 568;

std::string textOf(int i) {
    return "第" + std::to_string(i) +
           "条：明天上午九点春游，请给孩子带好水壶和帽子，详情见 www.school.cn/trip?id=" + std::to_string(i) +
           " 电话 13812345678";
}

struct Setup {
    Setup() {
        base::DispatchQueue::setManualMode(true);
        base::AppHome::setRoot(dir.path());
        std::filesystem::create_directories(dir.path() / "me");
        CMessageStore::GetInstance().Open(dir.path().c_str(), "me");
        for (int i = 0; i < kStored; ++i) {
            bool created = false;
            const int64_t t = 1'700'000'000'000 + int64_t{i} * 90'000;
            const std::string body = base::Json{{"content", textOf(i)}}.dump();
            WritesOf(CMessageStore::GetInstance())
                .InsertMessage("t1", 1, "KW:TxtMsg", "t1", body.c_str(), nullptr, nullptr, i % 3 != 0, 0, 30, t, t, 0,
                               &created);
        }
        client = std::make_shared<KWIMClient>();
        // Stored rows decode by type name: the text type must be known, as after start-up.
        client->registerMessageType(KWContentClass::of<KWTextMessage>());
        KWIMClient::setShared(client);
        window = std::make_shared<ui::Window>(gfx::Rect{0, 0, kWidth, kHeight});
        window->makeKeyAndVisible();
    }
    static void settle() {
        while (base::DispatchQueue::drainAll() + base::RunLoop::main().runUntilIdle() > 0) {
        }
    }
    base::TestDir dir;
    std::shared_ptr<KWIMClient> client;
    std::shared_ptr<ui::Window> window;
};

Setup& setup() {
    static Setup s;
    return s;
}

// The one store query the first page costs.
void BM_LatestPageQuery(benchmark::State& state) {
    auto& s = setup();
    size_t n = 0;
    for (auto _ : state) {
        auto page = s.client->getLatestMessages(nullptr, 1, std::string("t1"), 10);
        n = page ? page->size() : 0;
        benchmark::DoNotOptimize(page);
    }
    state.counters["messages"] = static_cast<double>(n);
}
BENCHMARK(BM_LatestPageQuery)->Unit(benchmark::kMillisecond);

// Opening the chat: building the screen, its list and bar, the latest page, and the
// first frame drawn; texts measured afresh each time.
void BM_OpenChatToFirstFrame(benchmark::State& state) {
    auto& s = setup();
    size_t visible = 0;
    for (auto _ : state) {
        gfx::TextLayout::resetCache();
        auto screen = std::make_shared<KWConversationViewController>(1, std::string("t1"));
        auto nav = std::make_shared<ui::NavigationController>(screen);
        s.window->setRootViewController(nav);
        Setup::settle();
        ui::Surface frame = s.window->render(kScale);
        benchmark::DoNotOptimize(frame.get());
        visible = screen->conversationMessageCollectionView()->visibleCells().size();
        state.counters["rows"] = static_cast<double>(screen->conversationDataRepository.size());
        state.PauseTiming();
        s.window->setRootViewController(nullptr);
        Setup::settle();
        state.ResumeTiming();
    }
    state.counters["visible_cells"] = static_cast<double>(visible);
    state.counters["stored"] = kStored;
}
BENCHMARK(BM_OpenChatToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Draws `texts` wrapped at `width`, stacked, with new pango layouts, as code with no
// view layer would draw a frame of them.
void rawFrame(const std::vector<std::string>& texts, double width) {
    auto& registry = gfx::FontRegistry::shared();
    PangoFontDescription* desc = gfx::Font::systemFont(16).newDescription();
    auto lock = registry.lock();
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(kWidth * kScale), int(kHeight * kScale));
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, kScale, kScale);
    cairo_set_source_rgb(cr, 0.9, 0.9, 0.9);
    cairo_paint(cr);
    double y = 0;
    for (const auto& text : texts) {
        PangoLayout* layout = pango_layout_new(registry.context());
        pango_layout_set_font_description(layout, desc);
        pango_layout_set_width(layout, int(width * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_text(layout, text.c_str(), int(text.size()));
        int w, h;
        pango_layout_get_size(layout, &w, &h);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_rectangle(cr, 70, y, double(w) / PANGO_SCALE + 40, double(h) / PANGO_SCALE + 15);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_move_to(cr, 90, y + 5);
        pango_cairo_show_layout(cr, layout);
        g_object_unref(layout);
        y += double(h) / PANGO_SCALE + 35;
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    cairo_surface_destroy(surface);
    pango_font_description_free(desc);
}

// Baseline of the first frame: the latest page's texts drawn straight.
void BM_RawFirstPageFrame(benchmark::State& state) {
    std::vector<std::string> page;
    for (int i = kStored - 10; i < kStored; ++i) page.push_back(textOf(i));
    for (auto _ : state) rawFrame(page, 148);
}
BENCHMARK(BM_RawFirstPageFrame)->Unit(benchmark::kMillisecond);

// A chat of 60 mixed rows, opened and scrolled through one screen at a time.
struct Scroller {
    std::shared_ptr<KWConversationViewController> screen;
    std::shared_ptr<ui::NavigationController> nav;
    Scroller() {
        auto& s = setup();
        screen = std::make_shared<KWConversationViewController>(1, std::string("empty"));
        nav = std::make_shared<ui::NavigationController>(screen);
        s.window->setRootViewController(nav);
        Setup::settle();
        for (int i = 0; i < 60; ++i) {
            std::shared_ptr<KWMessageContent> content;
            if (i % 5 == 4)
                content = KWInformationNotificationMessage::notificationWithMessage("消息已发出，但被对方拒收了。",
                                                                                    std::nullopt);
            else if (i % 7 == 6)
                content =
                    KWRichContentMessage::messageWithTitle("春游通知", "明天上午九点出发，请准时到校。", std::nullopt,
                                                           "http://www.school.cn/trip", std::nullopt);
            else
                content = KWTextMessage::messageWithContent(textOf(i));
            KWMessage m(1, std::string("empty"), i % 3 ? 2 : 1, 10'000 + i, content);
            m.senderUserId = "t1";
            m.sentStatus = 30;
            m.sentTime = m.receivedTime = 1'700'000'000'000 + int64_t{i} * 90'000;
            screen->appendMessageModel(std::make_shared<KWMessageModel>(m));
        }
        screen->figureOutAllConversationDataRepository();
        screen->conversationMessageCollectionView()->reloadData();
        s.window->layoutIfNeeded();
    }
    ~Scroller() {
        setup().window->setRootViewController(nullptr);
        Setup::settle();
    }
    // Draws a screen at every place once, so that what the frames reach is made and
    // kept before frames are timed.
    void warm() {
        const auto& list = *screen->conversationMessageCollectionView();
        const int screens = int(list.contentSize().height / list.bounds().height()) + 1;
        for (int i = 0; i < screens; ++i) frame();
    }
    // One screen further down, starting over at the end, and the window drawn.
    void frame() {
        auto& list = *screen->conversationMessageCollectionView();
        const double page = list.bounds().height();
        y += page;
        if (y > list.contentSize().height - page) y = 0;
        list.setContentOffset({0, y});
        ui::Surface drawn = setup().window->render(kScale);
        benchmark::DoNotOptimize(drawn.get());
    }
    double y = 0;
};

void BM_ScrollOneScreenFrame(benchmark::State& state) {
    Scroller scroller;
    // Every row is measured once (sizes are kept in the models); frames after that
    // only place, reuse and draw cells.
    for (auto _ : state) scroller.frame();
    state.counters["visible_cells"] =
        static_cast<double>(scroller.screen->conversationMessageCollectionView()->visibleCells().size());
}
BENCHMARK(BM_ScrollOneScreenFrame)->Unit(benchmark::kMillisecond);

// Baseline: the texts of one screen of rows drawn straight with pango and cairo.
std::vector<std::string> screenOfTexts() {
    std::vector<std::string> screen;
    for (int i = 0; i < 5; ++i) screen.push_back(textOf(i));
    return screen;
}

void BM_RawScreenOfTextsFrame(benchmark::State& state) {
    const auto screen = screenOfTexts();
    for (auto _ : state) rawFrame(screen, 148);
}
BENCHMARK(BM_RawScreenOfTextsFrame)->Unit(benchmark::kMillisecond);

// The chat's scroll frame and the raw one taken in turn, `frames` a block
// (bench::Alternation): the chat's time over the raw drawing's.
void BM_ChatScrollBesideRaw(benchmark::State& state) {
    Scroller scroller;
    const auto screen = screenOfTexts();
    const int frames = int(state.range(0));
    bench::Alternation pair;
    for (auto _ : state)
        pair.Round([&](bool chat) -> const char* {
            for (int i = 0; i < frames; ++i) chat ? scroller.frame() : rawFrame(screen, 148);
            return nullptr;
        });
    pair.Report(state, frames, 1e3, "chat_ms", "raw_ms");
}
BENCHMARK(BM_ChatScrollBesideRaw)->ArgName("frames")->Arg(10)->Unit(benchmark::kMillisecond);

// An empty chat with a board open under its input bar: the emoji board (status 3)
// or the "+" board (status 2), each in a window of its own, drawn whole each frame.
struct BoardScreen {
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(gfx::Rect{0, 0, kWidth, kHeight});
    std::shared_ptr<KWConversationViewController> screen;
    std::shared_ptr<ui::NavigationController> nav;
    explicit BoardScreen(bool emoji) {
        setup();
        screen = std::make_shared<KWConversationViewController>(1, std::string(emoji ? "board1" : "board2"));
        nav = std::make_shared<ui::NavigationController>(screen);
        window->setRootViewController(nav);
        Setup::settle();
        auto button = std::make_shared<ui::Button>();
        if (emoji)
            screen->didTouchEmojiButton(*button);
        else
            screen->didTouchAddtionalButton(*button);
        Setup::settle();
        window->layoutIfNeeded();
        frame();  // the frames timed are those of a board already shown
    }
    ~BoardScreen() {
        window->setRootViewController(nullptr);
        Setup::settle();
    }
    void frame() {
        ui::Surface drawn = window->render(kScale);
        benchmark::DoNotOptimize(drawn.get());
    }
};

void BM_EmojiBoardFrame(benchmark::State& state) {
    BoardScreen board(true);
    if (!board.screen->hasEmojiBoardView()) return state.SkipWithError("no emoji board");
    for (auto _ : state) board.frame();
}
BENCHMARK(BM_EmojiBoardFrame)->Unit(benchmark::kMillisecond);

void BM_PluginBoardFrame(benchmark::State& state) {
    BoardScreen board(false);
    if (!board.screen->hasPluginBoardView()) return state.SkipWithError("no plugin board");
    for (auto _ : state) board.frame();
}
BENCHMARK(BM_PluginBoardFrame)->Unit(benchmark::kMillisecond);

// The two boards' frames taken in turn, `frames` a block (bench::Alternation): the
// emoji board's frame time over the "+" board's.
void BM_EmojiBoardBesidePluginBoard(benchmark::State& state) {
    BoardScreen emoji(true), plugin(false);
    const int frames = int(state.range(0));
    bench::Alternation pair;
    for (auto _ : state)
        pair.Round([&](bool first) -> const char* {
            for (int i = 0; i < frames; ++i) (first ? emoji : plugin).frame();
            return nullptr;
        });
    pair.Report(state, frames, 1e3, "emoji_ms", "plugin_ms");
}
BENCHMARK(BM_EmojiBoardBesidePluginBoard)->ArgName("frames")->Arg(5)->Unit(benchmark::kMillisecond);

// ---- a long day: chats opened and closed before the frame ----

int g_chats = 1000;

// Opens the chat with "t1" over `nav`'s first screen, draws its first frame and goes
// back, as a parent going in and out of a conversation. Given the `desktop` whose
// frames are measured, the chat's frame is composed by it too, as the desktop shell
// composes every frame; else the window draws it into its own image.
void OpenAndCloseChat(ui::NavigationController& nav, ui::WindowComposer* desktop = nullptr) {
    nav.pushViewController(std::make_shared<KWConversationViewController>(1, std::string("t1")), false);
    Setup::settle();
    if (desktop) {
        benchmark::DoNotOptimize(
            cairo_image_surface_get_data(desktop->compose(kScale, int(kWidth * kScale), int(kHeight * kScale))));
    } else {
        ui::Surface frame = setup().window->render(kScale);
        benchmark::DoNotOptimize(frame.get());
    }
    nav.popViewController(false);
    Setup::settle();
}

// The processor time of the calling thread, in seconds: on a shared machine a frame's
// wall time also counts the waits for a core.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The page faults this process has taken so far (first touches of new pages).
long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The desktop window's frame (the window drawn and composed, as the desktop shell
// does) of the screen under a chat, drawn just after the chat was opened, composed and
// closed over it, and the same frame drawn again with nothing between, taken in turn
// (bench::Alternation, each side credited with its frame's processor time alone):
// time_ratio is the one over the other, and the page faults of each side's frames
// count the new pages they touched (a frame that takes new memory from a heap that
// has just let a chat's go pays for every page of its images). The benchmarks before
// it draw frames of their own: for its figures run it alone, in a process of its own
// (--benchmark_filter=AfterChatOpened).
void BM_FrameAfterChatOpenedBesideAgain(benchmark::State& state) {
    auto& s = setup();
    // A white window and a screen that fills it, as the application's.
    s.window->setBackgroundColor(gfx::Color::white());
    auto under = std::make_shared<ui::ViewController>();
    under->view()->setBackgroundColor(gfx::Color::white());
    auto nav = std::make_shared<ui::NavigationController>(under);
    s.window->setRootViewController(nav);
    Setup::settle();
    ui::WindowComposer desktop;
    long faults[2] = {0, 0};  // the pages first touched in each side's frames
    auto frame = [&](bool afterChat) {
        const long before = MinorFaults();
        const double start = ThreadSeconds();
        cairo_surface_t* drawn = desktop.compose(kScale, int(kWidth * kScale), int(kHeight * kScale));
        benchmark::DoNotOptimize(cairo_image_surface_get_data(drawn));
        const double took = ThreadSeconds() - start;
        faults[afterChat ? 0 : 1] += MinorFaults() - before;
        return took;
    };
    frame(false);
    faults[1] = 0;
    bench::Alternation pair;
    for (auto _ : state)
        pair.Round([&](bool afterChat) -> const char* {
            if (afterChat) OpenAndCloseChat(*nav, &desktop);
            pair.Credit(frame(afterChat));
            return nullptr;
        });
    pair.Report(state, 1, 1e3, "after_chat_ms", "again_ms");
    const double blocks = double(std::max<int64_t>(1, pair.Blocks()));
    state.counters["after_chat_page_faults"] = double(faults[0]) / blocks;
    state.counters["again_page_faults"] = double(faults[1]) / blocks;
    s.window->setBackgroundColor(gfx::Color::clear());
    s.window->setRootViewController(nullptr);
    Setup::settle();
}
BENCHMARK(BM_FrameAfterChatOpenedBesideAgain)->Unit(benchmark::kMillisecond);

// The process's resident memory and the heap's bytes in use, in MB of 2^20 bytes.
double ResidentMb() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / double(1 << 20);
}
double HeapInUseMb() { return double(mallinfo2().uordblks) / double(1 << 20); }

// A fresh process of this program (--fresh_frames) holding a Scroller of its own: it
// draws the frames it is asked for over a pipe and answers how long they took there.
class FreshProcess {
public:
    FreshProcess() {
        int ask[2], answer[2];
        if (pipe2(ask, O_CLOEXEC) != 0) return;
        if (pipe2(answer, O_CLOEXEC) != 0) {
            close(ask[0]);
            close(ask[1]);
            return;
        }
        // The child's ends stay open across its exec; the parent's do not.
        fcntl(ask[0], F_SETFD, 0);
        fcntl(answer[1], F_SETFD, 0);
        const std::string fds = "--fresh_frames=" + std::to_string(ask[0]) + "," + std::to_string(answer[1]);
        char* argv[] = {const_cast<char*>("chat_screen_bench"), const_cast<char*>(fds.c_str()), nullptr};
        const bool spawned = posix_spawn(&pid_, "/proc/self/exe", nullptr, nullptr, argv, environ) == 0;
        close(ask[0]);
        close(answer[1]);
        ask_ = fdopen(ask[1], "w");
        answer_ = fdopen(answer[0], "r");
        char line[32];
        ready_ =
            spawned && ask_ && answer_ && std::fgets(line, sizeof line, answer_) && std::strcmp(line, "ready\n") == 0;
    }
    ~FreshProcess() {
        if (ask_) std::fclose(ask_);  // its end of input: the child leaves
        if (answer_) std::fclose(answer_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    bool ready() const { return ready_; }
    // `frames` drawn there: the seconds they took, or nothing when the child is gone.
    std::optional<double> Frames(int frames) {
        double seconds = 0;
        if (std::fprintf(ask_, "%d\n", frames) < 0 || std::fflush(ask_) != 0) return std::nullopt;
        if (std::fscanf(answer_, "%lf", &seconds) != 1) return std::nullopt;
        return seconds;
    }

    // The child's side: frames drawn on demand until its input ends.
    static int Serve(int ask, int answer) {
        Scroller scroller;
        scroller.warm();
        FILE* in = fdopen(ask, "r");
        FILE* out = fdopen(answer, "w");
        if (!in || !out) return 1;
        std::fputs("ready\n", out);
        std::fflush(out);
        int frames = 0;
        while (std::fscanf(in, "%d", &frames) == 1) {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < frames; ++i) scroller.frame();
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            std::fprintf(out, "%.9f\n", took.count());
            std::fflush(out);
        }
        return 0;
    }

private:
    pid_t pid_ = -1;
    FILE* ask_ = nullptr;
    FILE* answer_ = nullptr;
    bool ready_ = false;
};

// The chat's scroll frame after `chats` chats were opened and closed in this process,
// and the same frame drawn in a fresh process, taken in turn (bench::Alternation, the
// fresh side timed where it runs): time_ratio is the one over the other. The memory
// and the notification observers are taken after a few chats (the caches they fill
// are full by then) and again after all of them: what the closed chats left. The
// benchmarks before it open chats of their own: for its figures run it alone
// (--benchmark_filter=AfterChats).
void BM_ChatFrameAfterChatsBesideFresh(benchmark::State& state) {
    FreshProcess fresh;
    if (!fresh.ready()) return state.SkipWithError("the fresh process did not start");
    auto& s = setup();
    auto nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    s.window->setRootViewController(nav);
    Setup::settle();
    constexpr int kWarmUp = 10;
    for (int i = 0; i < kWarmUp; ++i) OpenAndCloseChat(*nav);
    const double resident = ResidentMb(), heap = HeapInUseMb();
    const size_t observers = base::NotificationCenter::shared().observerCount();
    const int chats = int(state.range(0));
    for (int i = kWarmUp; i < chats; ++i) OpenAndCloseChat(*nav);
    state.counters["rss_growth_mb"] = ResidentMb() - resident;
    state.counters["heap_growth_mb"] = HeapInUseMb() - heap;
    state.counters["observers_growth"] = double(base::NotificationCenter::shared().observerCount()) - double(observers);
    s.window->setRootViewController(nullptr);
    nav.reset();
    Setup::settle();

    Scroller scroller;
    scroller.warm();
    constexpr int kFrames = 10;
    bench::Alternation pair;
    for (auto _ : state)
        if (const char* error = pair.Round([&](bool afterChats) -> const char* {
                if (afterChats) {
                    for (int i = 0; i < kFrames; ++i) scroller.frame();
                    return nullptr;
                }
                const auto took = fresh.Frames(kFrames);
                if (!took) return "the fresh process is gone";
                pair.Credit(*took);
                return nullptr;
            }))
            return state.SkipWithError(error);
    pair.Report(state, kFrames, 1e3, "after_chats_ms", "fresh_ms");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        int ask = -1, answer = -1;
        if (std::sscanf(argv[i], "--fresh_frames=%d,%d", &ask, &answer) == 2) return FreshProcess::Serve(ask, answer);
        if (std::strncmp(argv[i], "--chats=", 8) == 0)
            g_chats = std::atoi(argv[i] + 8);
        else
            args.push_back(argv[i]);
    }
    benchmark::RegisterBenchmark("BM_ChatFrameAfterChatsBesideFresh", BM_ChatFrameAfterChatsBesideFresh)
        ->ArgName("chats")
        ->Arg(g_chats)
        ->Unit(benchmark::kMillisecond);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
