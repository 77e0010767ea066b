#include "platform/shell/Shell.h"

#include <SDL.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "platform/base/AppHome.h"
#include "platform/base/Clock.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/ProcessThreads.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Timer.h"
#include "platform/net/HttpClient.h"
#include "platform/shell/DesktopShell.h"
#include "platform/shell/EndRequest.h"
#include "platform/shell/WindowScale.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Application.h"
#include "platform/ui/ItemButton.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NotificationPresenter.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

// Like a table's row: laid out after a reload, it asks for its picture, which comes
// in a fifth of a second later (red).
class LatePictureView : public ui::View {
public:
    using ui::View::View;
    void reload() {
        wanted_ = true;
        setNeedsLayout();
    }
    void layoutSubviews() override {
        if (!wanted_) return;
        wanted_ = false;
        std::weak_ptr<ui::View> weak = shared_from_this();
        base::RunLoop::main().postAfter(0.2, [weak] {
            if (auto self = weak.lock()) self->setBackgroundColor(gfx::Color::red());
        });
    }

private:
    bool wanted_ = false;
};

// A one-screen application: a label and a button that changes it.
class HelloScreen : public ui::ViewController {
public:
    void viewDidLoad() override {
        setTitle("Hello");
        view()->setBackgroundColor(gfx::Color::white());
        label = std::make_shared<ui::Label>(gfx::Rect{20, 100, 280, 30});
        label->setText("Hello");
        view()->addSubview(label);
        button = std::make_shared<ui::ItemButton>("Go", [this] {
            ++presses;
            label->setText("Tapped");
        });
        button->setFrame({20, 200, 280, 60});
        button->setBackgroundColor(gfx::Color::red());
        view()->addSubview(button);
        picture = std::make_shared<LatePictureView>(gfx::Rect{20, 300, 100, 100});
        view()->addSubview(picture);
        reload = std::make_shared<ui::ItemButton>("Reload", [this] { picture->reload(); });
        reload->setFrame({20, 420, 280, 40});
        view()->addSubview(reload);
        // Like a request to a server: answered on the main queue after real time.
        slow = std::make_shared<ui::ItemButton>("Ask", [this] {
            std::weak_ptr<ui::Label> weak = label;
            std::thread([weak] {
                std::this_thread::sleep_for(std::chrono::milliseconds(1200));
                base::DispatchQueue::main()->async([weak] {
                    if (auto l = weak.lock()) l->setText("Answered");
                });
            }).detach();
        });
        slow->setFrame({20, 470, 280, 40});
        view()->addSubview(slow);
    }
    std::shared_ptr<ui::Label> label;
    std::shared_ptr<LatePictureView> picture;
    std::shared_ptr<ui::ItemButton> reload;
    std::shared_ptr<ui::ItemButton> slow;
    std::shared_ptr<ui::ItemButton> button;
    int presses = 0;
};

class HelloApp : public ui::ApplicationDelegate {
public:
    bool didFinishLaunching(ui::Application& app, const base::Json&) override {
        auto window = std::make_shared<ui::Window>(gfx::Rect{0, 0, 320, 568});
        window->setBackgroundColor(gfx::Color::white());
        screen = std::make_shared<HelloScreen>();
        window->setRootViewController(std::make_shared<ui::NavigationController>(screen));
        window->makeKeyAndVisible();
        app.setWindow(window);
        return true;
    }
    std::shared_ptr<HelloScreen> screen;
};

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        base::setClock(std::make_shared<base::ManualClock>(1000.0));
        base::RunLoop::main().reset();
        ui::Application::shared().reset();
        dir_ = fs::temp_directory_path() / ("shell_test_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        ui::AlertView::dismissAll();
        ui::Application::shared().reset();
        base::RunLoop::main().reset();
        base::setClock(nullptr);
        fs::remove_all(dir_);
    }
    int run(const std::string& tour, std::shared_ptr<HelloApp>* appOut = nullptr) {
        fs::path file = dir_ / "tour.txt";
        std::ofstream(file) << tour;
        std::string shots = (dir_ / "shots").string(), home = (dir_ / "home").string(), tourPath = file.string();
        const char* argv[] = {"app",     "--headless",  "--tour", tourPath.c_str(),
                              "--shots", shots.c_str(), "--home", home.c_str()};
        auto app = std::make_shared<HelloApp>();
        if (appOut) *appOut = app;
        return runApplication(8, argv, [app] { return app; });
    }
    // The hello application launched and shown in a desktop window; null, with the
    // reason in *why, without a display.
    std::unique_ptr<DesktopShell> openDesktop(std::shared_ptr<HelloApp>& app, std::string* why,
                                              std::optional<double> scale = 1.5) {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) {
            *why = "no DISPLAY";
            return nullptr;
        }
        app = std::make_shared<HelloApp>();
        ui::Application::shared().setDelegate(app);
        ui::Application::shared().launch();
        auto opened = DesktopShell::open("test", scale);
        if (!opened) {
            *why = "no usable X server: " + opened.error().message;
            return nullptr;
        }
        return *std::move(opened);
    }
    // A press and release of a mouse button at the window's pixel (x, y).
    static void pushClick(DesktopShell& desktop, int x, int y, Uint8 button) {
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event e{};
            e.type = type;
            e.button.windowID = desktop.window().windowId();
            e.button.button = button;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.x = x;
            e.button.y = y;
            SDL_PushEvent(&e);
        }
    }
    // A left click at the window's pixel (x, y), turned until the screen saw it.
    static void click(DesktopShell& desktop, HelloApp& app, int x, int y) {
        pushClick(desktop, x, y, SDL_BUTTON_LEFT);
        const int before = app.screen->presses;
        for (int i = 0; i < 5 && app.screen->presses == before; ++i) desktop.turn(10);
    }
    fs::path dir_;
};

TEST_F(ShellTest, OptionsAreParsedAndUnknownOnesRefused) {
    const char* good[] = {"app", "--headless", "--shots", "out", "--home", "h"};
    auto o = parseShellOptions(6, good);
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->headless);
    EXPECT_EQ(o->shots, "out");
    EXPECT_EQ(*o->home, "h");
    EXPECT_FALSE(o->tour);
    const char* bad[] = {"app", "--fly"};
    EXPECT_FALSE(parseShellOptions(2, bad));
    const char* missing[] = {"app", "--tour"};
    EXPECT_FALSE(parseShellOptions(2, missing));
    EXPECT_EQ(runApplication(2, bad, nullptr), 2);

    const char* scaled[] = {"app", "--scale", "1.25"};
    EXPECT_EQ(parseShellOptions(3, scaled)->scale, 1.25);
    for (const char* wrong : {"0", "big", "1.5x", "9"}) {
        const char* argv[] = {"app", "--scale", wrong};
        EXPECT_FALSE(parseShellOptions(3, argv)) << wrong;
    }
}

// --help and -h print the usage with every option (the program's own first) and end
// with 0, as --version does with the version, before anything is made; a wrong option
// ends with 2 and the same usage on standard error.
TEST_F(ShellTest, HelpAndVersionAnswerAndEndWithZero) {
    const ProgramInfo program{"cubby", "1.2.3", {{"--server", "URL", "the server"}}};
    bool made = false;
    auto factory = [&made] {
        made = true;
        return std::make_shared<HelloApp>();
    };
    for (const char* asked : {"--help", "-h"}) {
        const char* argv[] = {"cubby", "--home", "h", asked};
        testing::internal::CaptureStdout();
        EXPECT_EQ(runApplication(4, argv, factory, program), 0) << asked;
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(said.rfind("usage: cubby [--server URL] [--home DIR]", 0), 0u) << said;
        for (const std::string& name : shellOptionNames()) EXPECT_NE(said.find("[" + name), std::string::npos) << name;
    }
    const char* version[] = {"cubby", "--version"};
    testing::internal::CaptureStdout();
    EXPECT_EQ(runApplication(2, version, factory, program), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "cubby 1.2.3\n");
    EXPECT_FALSE(made);
    EXPECT_FALSE(fs::exists("h"));

    const char* wrong[] = {"cubby", "--fly"};
    testing::internal::CaptureStderr();
    EXPECT_EQ(runApplication(2, wrong, factory, program), 2);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("unknown option --fly"), std::string::npos) << said;
    EXPECT_NE(said.find(usageText(program)), std::string::npos) << said;
}

// One process per home: while one holds the home, a second start says so and ends
// with status 1 before it touches anything there; once the first has ended (or died:
// the kernel lets go of the lock), the home starts again.
TEST_F(ShellTest, ASecondStartOnAHomeInUseSaysSoAndLeavesItUntouched) {
    const fs::path home = dir_ / "home";
    fs::create_directories(home);
    ASSERT_TRUE(base::writeFileAtomic(home / "storage", "the first one's store"));
    const int first = ::open((home / kLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(first, 0);
    ASSERT_EQ(::flock(first, LOCK_EX | LOCK_NB), 0);
    const auto before = fs::last_write_time(home / "storage");

    const std::string homeText = home.string(), shots = (dir_ / "shots").string();
    const char* argv[] = {"app", "--headless", "--shots", shots.c_str(), "--home", homeText.c_str()};
    bool made = false;
    testing::internal::CaptureStderr();
    EXPECT_EQ(runApplication(6, argv,
                             [&made] {
                                 made = true;
                                 return std::make_shared<HelloApp>();
                             }),
              1);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("already running for the home " + homeText), std::string::npos) << said;
    EXPECT_FALSE(made);
    EXPECT_FALSE(fs::exists(dir_ / "shots"));
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(home)) names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"storage", kLockFile}));
    EXPECT_EQ(base::readFile(home / "storage"), "the first one's store");
    EXPECT_EQ(fs::last_write_time(home / "storage"), before);

    ::close(first);
    auto app = std::make_shared<HelloApp>();
    EXPECT_EQ(runApplication(6, argv, [app] { return app; }), 0);
}

// A lock path that cannot hold the lock (a folder there) does not let a second start
// run beside the first: the home folder itself holds it.
TEST_F(ShellTest, ASecondStartIsRefusedAlsoWhenTheLockPathIsAFolder) {
    // Started while the first runs on the home: once it has launched, it starts the second.
    class FirstApp : public HelloApp {
    public:
        std::function<int()> startSecond;
        int second = -1;
        bool didFinishLaunching(ui::Application& app, const base::Json& options) override {
            HelloApp::didFinishLaunching(app, options);
            second = startSecond();
            return true;
        }
    };
    const fs::path home = dir_ / "home";
    fs::create_directories(home / kLockFile);
    const std::string homeText = home.string(), shots = (dir_ / "shots").string();
    const char* argv[] = {"app", "--headless", "--shots", shots.c_str(), "--home", homeText.c_str()};
    bool secondMade = false;
    auto first = std::make_shared<FirstApp>();
    first->startSecond = [&] {
        return runApplication(6, argv, [&secondMade] {
            secondMade = true;
            return std::make_shared<HelloApp>();
        });
    };
    testing::internal::CaptureStderr();
    EXPECT_EQ(runApplication(6, argv, [first] { return first; }), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(first->second, 1);
    EXPECT_FALSE(secondMade);
    EXPECT_NE(said.find("already running for the home " + homeText), std::string::npos) << said;
}

// Records the end as the application sees it, and leaves running what a screen may:
// a repeating timer (a recording's ticks), work on the global pool and on a serial
// queue held for the process.
class EndingApp : public HelloApp {
public:
    explicit EndingApp(int signal, bool atOnce) : signal_(signal), atOnce_(atOnce) {}
    bool didFinishLaunching(ui::Application& app, const base::Json& options) override {
        HelloApp::didFinishLaunching(app, options);
        static auto held = base::DispatchQueue::serial("held-for-the-process");
        held->async([] {});
        base::DispatchQueue::global()->async([] {});
        ticks = base::Timer::scheduled(0.02, true, [](base::Timer&) {});
        const int signal = signal_;
        if (atOnce_)
            base::DispatchQueue::main()->async([signal] { ::raise(signal); });
        else
            base::RunLoop::main().postAfter(0.5, [signal] { ::raise(signal); });
        return true;
    }
    void didEnterBackground(ui::Application&) override { calls.push_back("background"); }
    void willTerminate(ui::Application&) override {
        calls.push_back("terminate");
        ::raise(signal_);  // a second signal while the end runs
    }
    std::vector<std::string> calls;
    std::shared_ptr<base::Timer> ticks;

private:
    const int signal_;
    const bool atOnce_;
};

// SIGTERM, SIGHUP and SIGINT only ask the main loop to end, in a tour's wait as in
// the desktop window; the end then runs as the window's close runs it (to the
// background, then terminated), once, even with a second signal during it, and the
// process goes on to return 0. Nothing of a screen runs after it (no timer left, no
// work queued on the main loop) and no thread started since the start is alive.
TEST_F(ShellTest, ASignalEndsTheApplicationAsItsWindowsCloseDoes) {
    const bool display = std::getenv("DISPLAY") && *std::getenv("DISPLAY");
    const std::string tour = (dir_ / "tour.txt").string(), shots = (dir_ / "shots").string(),
                      home = (dir_ / "home").string();
    std::ofstream(tour) << "wait \"never shown\" 60\n";
    for (const bool window : {false, true}) {
        if (window && !display) continue;  // no display: the headless end only
        for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
            SCOPED_TRACE(std::string(window ? "window, " : "tour, ") + ::strsignal(signal));
            ui::Application::shared().reset();
            base::RunLoop::main().reset();
            const auto before = base::processThreads();
            auto app = std::make_shared<EndingApp>(signal, window);
            const char* headless[] = {"app",     "--headless",  "--tour", tour.c_str(),
                                      "--shots", shots.c_str(), "--home", home.c_str()};
            const char* shown[] = {"app", "--shots", shots.c_str(), "--home", home.c_str()};
            const int status = window ? runApplication(5, shown, [app] { return app; })
                                      : runApplication(8, headless, [app] { return app; });
            EXPECT_EQ(status, 0);
            EXPECT_EQ(app->calls, (std::vector<std::string>{"background", "terminate"}));
            EXPECT_FALSE(app->ticks->isValid());
            EXPECT_EQ(base::RunLoop::main().pendingCount(), 0u);
            EXPECT_FALSE(endRequested());
            for (const auto& [id, name] : base::processThreads()) EXPECT_TRUE(before.count(id)) << name << " is alive";
        }
    }
}

// A person who starts the application in a terminal reads only what it says to them;
// the log's lines (statements, debug) go to a file. A script that takes standard error
// into its own log keeps them there.
TEST_F(ShellTest, TheLogGoesToAFileUnlessStandardErrorIsAlreadyALog) {
    base::AppHome::setRoot(dir_ / "home");
    ShellOptions chosen;
    chosen.log = (dir_ / "chosen.log").string();
    struct Case {
        const ShellOptions* options;
        bool terminal;
        std::optional<std::string> file;
    } cases[] = {
        {&chosen, true, chosen.log},
        {&chosen, false, chosen.log},
        {nullptr, true, (dir_ / "home" / "cubby.log").string()},
        {nullptr, false, std::nullopt},
    };
    ShellOptions none;
    for (const auto& c : cases) EXPECT_EQ(logFileFor(c.options ? *c.options : none, c.terminal), c.file);

    // The file given is where the lines land, owner-only, and not on standard error.
    std::string log = (dir_ / "logs" / "app.log").string(), home = (dir_ / "home").string(),
                shots = (dir_ / "shots").string();
    const char* argv[] = {"app", "--headless", "--shots", shots.c_str(), "--home", home.c_str(), "--log", log.c_str()};
    auto app = std::make_shared<HelloApp>();
    testing::internal::CaptureStderr();
    EXPECT_EQ(runApplication(8, argv, [app] { return app; }), 0);
    LOG_WARN("a line written after start-up");
    std::string printed = testing::internal::GetCapturedStderr();
    base::setLogSink(nullptr);
    EXPECT_EQ(printed.find("a line written after start-up"), std::string::npos);
    auto written = base::readFile(log);
    ASSERT_TRUE(written);
    EXPECT_NE(written->find("a line written after start-up"), std::string::npos);
    EXPECT_EQ(fs::status(log).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(WindowScaleTest, TheLargestScaleThatFitsTheUsableAreaIsChosen) {
    const gfx::Size phone{320, 568};
    const struct {
        gfx::Size usable;
        double scale;
    } cases[] = {
        {{2560, 1440}, 2},   {{1920, 1200}, 2}, {{1920, 1080}, 1.5},
        {{1366, 768}, 1.25}, {{1366, 740}, 1},  {{800, 600}, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(window_scale::fitting(phone, c.usable), c.scale) << c.usable.width << "x" << c.usable.height;

    // A scale asked for that does not fit comes down to the largest that does (to a
    // hundredth), never below the smallest scale; one that fits stays.
    const struct {
        double asked;
        gfx::Size usable;
        double scale;
    } asked[] = {
        {1.5, {1366, 768}, 1.26}, {1.25, {1366, 768}, 1.25}, {2, {1920, 1200}, 2},
        {2, {1920, 1080}, 1.81},  {1, {200, 150}, 0.25},
    };
    for (const auto& c : asked)
        EXPECT_EQ(window_scale::clamped(c.asked, phone, c.usable), c.scale) << c.asked << " on " << c.usable.width;

    // The window opens at the fit or at what was asked, lowered below the smallest of
    // the usual scales on a display too short for it, and knows when it was lowered.
    const struct {
        std::optional<double> asked;
        gfx::Size usable;
        double scale;
        double wanted;  // what a lowered window names
    } opened[] = {
        {std::nullopt, {1366, 768}, 1.25, 1.25},
        {std::nullopt, {640, 480}, 0.76, 1},
        {std::nullopt, {800, 600}, 0.97, 1},
        {1.5, {1366, 768}, 1.26, 1.5},
        {1.5, {640, 480}, 0.76, 1.5},
    };
    for (const auto& c : opened) {
        const auto o = window_scale::opening(c.asked, phone, c.usable);
        EXPECT_EQ(o.scale, c.scale) << c.usable.width << "x" << c.usable.height;
        EXPECT_EQ(o.wanted, c.wanted) << c.usable.width << "x" << c.usable.height;
        EXPECT_EQ(o.lowered(), c.scale < c.wanted);
    }

    // --scale wins over CUBBY_SCALE, which wins over the fit; a bad CUBBY_SCALE is refused.
    ::setenv("CUBBY_SCALE", "1.5", 1);
    EXPECT_EQ(*window_scale::requested(1.25), 1.25);
    EXPECT_EQ(*window_scale::requested(std::nullopt), 1.5);
    ::setenv("CUBBY_SCALE", "huge", 1);
    EXPECT_FALSE(window_scale::requested(std::nullopt));
    ::unsetenv("CUBBY_SCALE");
    EXPECT_EQ(*window_scale::requested(std::nullopt), std::nullopt);
}

// A window of any size shows the whole screen at the largest scale it holds, centred,
// its aspect kept.
TEST(WindowScaleTest, AResizedWindowHoldsTheScreenCentredAtTheLargestScale) {
    const gfx::Size phone{320, 568};
    const struct {
        gfx::Size window;
        double scale;
        gfx::Rect picture;
    } cases[] = {
        {{640, 1136}, 2, {0, 0, 640, 1136}},     // as opened
        {{1000, 1136}, 2, {180, 0, 640, 1136}},  // wider: bars left and right
        {{640, 1400}, 2, {0, 132, 640, 1136}},   // taller: bars above and below
        {{400, 568}, 1, {40, 0, 320, 568}},      // smaller: the height decides
        {{1920, 852}, 1.5, {720, 0, 480, 852}},  // maximised on a wide display
    };
    for (const auto& c : cases) {
        const auto p = window_scale::placed(phone, c.window);
        EXPECT_EQ(p.scale, c.scale) << c.window.width << "x" << c.window.height;
        EXPECT_EQ(p.picture, c.picture) << c.window.width << "x" << c.window.height;
    }
}

TEST_F(ShellTest, HeadlessTourTapsWaitsAndSavesAScreenshot) {
    std::shared_ptr<HelloApp> app;
    int status = run("wait Hello 2\ntap Go\nwait Tapped\nadvance 0.5\nscreenshot after-tap\n", &app);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(app->screen->presses, 1);
    fs::path shot = dir_ / "shots" / "after-tap.png";
    ASSERT_TRUE(fs::exists(shot));
    cairo_surface_t* png = cairo_image_surface_create_from_png(shot.c_str());
    EXPECT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png), 640);  // the screen at scale 2
    EXPECT_EQ(cairo_image_surface_get_height(png), 1136);
    cairo_surface_destroy(png);
    EXPECT_TRUE(fs::exists(dir_ / "home"));
}

TEST_F(ShellTest, TimePassingLaysTheScreenOutSoLatePicturesAreInTheShot) {
    // The reload is laid out while the tour waits, as a screen would do at its next
    // frame, not first when the screenshot is drawn.
    EXPECT_EQ(run("wait Hello\ntap Reload\nadvance 0.5\nscreenshot loaded\n"), 0);
    cairo_surface_t* png = cairo_image_surface_create_from_png((dir_ / "shots" / "loaded.png").c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    cairo_surface_flush(png);
    const int stride = cairo_image_surface_get_stride(png);
    const auto* pixel =
        reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(png) + 2 * 350 * stride) + 2 * 70;
    EXPECT_EQ(*pixel & 0xffffff, 0xff0000u);  // the picture's red, at (70, 350)
    cairo_surface_destroy(png);
}

TEST_F(ShellTest, AWaitGivesAReplyItsSecondsOfRealTime) {
    // Two seconds of waiting on the manual clock are also up to two real seconds for
    // an answer that takes 1.2 s to come.
    EXPECT_EQ(run("wait Hello\ntap Ask\nwait Answered 2\n"), 0);
}

TEST_F(ShellTest, AManualClockLetsATourAdvanceMinutesAtOnce) {
    base::setClock(nullptr);  // the system clock, as the application runs
    const double start = base::clock().now();
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(run("wait Hello\nclock manual\nadvance 90\nclock manual\nadvance 30\n"), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(30));
    ASSERT_TRUE(base::manualClock());
    EXPECT_GE(base::clock().now() - start, 120);
    EXPECT_LT(base::clock().now() - start, 150);
}

TEST_F(ShellTest, TheHttpThreadIsStoppedBeforeTheApplicationReturns) {
    // The shared client's thread reads the clock and the main queue, which static
    // destruction takes down after main returns.
    // The shared client stops once per process; ctest runs each test in its own.
    if (!net::HttpClient::shared().isRunning()) GTEST_SKIP() << "an earlier run in this process stopped it";
    EXPECT_EQ(run("advance 0.1\n"), 0);
    EXPECT_FALSE(net::HttpClient::shared().isRunning());
}

TEST_F(ShellTest, AFailedStepStopsTheTourAndKeepsAPicture) {
    EXPECT_EQ(run("wait Hello\ntap Nowhere\nscreenshot never\n"), 1);
    EXPECT_TRUE(fs::exists(dir_ / "shots" / "failed-line-2.png"));
    EXPECT_FALSE(fs::exists(dir_ / "shots" / "never.png"));
    EXPECT_EQ(run("wait \"never shown\" 1\n"), 1);
}

// Under a display (./test starts Xvfb), the desktop window shows the screen and a
// click reaches the button.
TEST_F(ShellTest, DesktopWindowShowsTheScreenAndTakesAClick) {
    std::shared_ptr<HelloApp> app;
    std::string why;
    auto desktop = openDesktop(app, &why);
    if (!desktop) GTEST_SKIP() << why;
    desktop->redraw();
    EXPECT_EQ(desktop->framesShown(), 1u);
    ASSERT_EQ(desktop->scale(), 1.5);

    // The red button is at (20..300, 200..260) points: (30..450, 300..390) pixels.
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(desktop->window().readPixels(pixels));
    uint32_t inside = pixels[340 * desktop->window().pixelWidth() + 45];
    EXPECT_EQ(inside & 0xFFFFFF, 0xFF0000u) << std::hex << inside;

    click(*desktop, *app, 225, 345);
    EXPECT_EQ(app->screen->presses, 1);
    EXPECT_EQ(app->screen->label->text(), "Tapped");
}

// Without a scale asked for, the window opens at the largest one at which it fits the
// display's usable area; with one asked for (CUBBY_SCALE) that does not fit, at the
// largest that does: the whole phone screen is on the display, drawn and clicked at
// that scale. tests/window_fit.sh runs this on 1920x1080 and 1366x768 displays and
// names the scale each must give (CUBBY_EXPECT_SCALE).
TEST_F(ShellTest, DesktopWindowFitsTheDisplayAndTakesAClickAtItsScale) {
    std::shared_ptr<HelloApp> app;
    std::string why;
    const auto asked = window_scale::requested(std::nullopt);
    ASSERT_TRUE(asked);
    auto desktop = openDesktop(app, &why, *asked);
    if (!desktop) GTEST_SKIP() << why;
    const double scale = desktop->scale();
    if (const char* expected = std::getenv("CUBBY_EXPECT_SCALE")) {
        EXPECT_EQ(scale, std::stod(expected));
    }
    SDL_Window* window = SDL_GetWindowFromID(desktop->window().windowId());
    SDL_Rect usable;
    ASSERT_EQ(SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(window), &usable), 0);
    int x = 0, y = 0, width = 0, height = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &width, &height);
    EXPECT_EQ(width, std::lround(320 * scale));
    EXPECT_EQ(height, std::lround(568 * scale));
    EXPECT_GE(x, usable.x);
    EXPECT_GE(y, usable.y);
    EXPECT_LE(x + width, usable.x + usable.w);
    EXPECT_LE(y + height, usable.y + usable.h);
    // Room is left for the window's frame too.
    EXPECT_LE(width + window_scale::kFrame.width, usable.w);
    EXPECT_LE(height + window_scale::kFrame.height, usable.h);

    // The red button covers (20..300, 200..260) points.
    desktop->redraw();
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(desktop->window().readPixels(pixels));
    uint32_t inside = pixels[std::lround(225 * scale) * desktop->window().pixelWidth() + std::lround(30 * scale)];
    EXPECT_EQ(inside & 0xFFFFFF, 0xFF0000u) << std::hex << inside;
    click(*desktop, *app, std::lround(150 * scale), std::lround(230 * scale));
    EXPECT_EQ(app->screen->presses, 1);
}

// Ctrl and the wheel over the window pinch where the pointer is; letting go of ctrl
// lifts the fingers.
TEST_F(ShellTest, DesktopWindowTurnsCtrlAndTheWheelIntoAPinch) {
    std::shared_ptr<HelloApp> app;
    std::string why;
    auto desktop = openDesktop(app, &why);
    if (!desktop) GTEST_SKIP() << why;
    std::vector<ui::GestureRecognizer::State> states;
    double scale = 0;
    gfx::Point center;
    auto pinch = std::make_shared<ui::PinchGestureRecognizer>([&](ui::GestureRecognizer& g) {
        states.push_back(g.state());
        scale = static_cast<ui::PinchGestureRecognizer&>(g).scale();
        center = g.locationInView(nullptr);
    });
    app->screen->view()->addGestureRecognizer(pinch);

    SDL_SetModState(KMOD_LCTRL);
    for (int i = 0; i < 2; ++i) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = desktop->window().windowId();
        e.wheel.y = 1;
        e.wheel.preciseY = 1;
        e.wheel.mouseX = 240;  // pixels, whose centre is the point (160.33, 150.33) at scale 1.5
        e.wheel.mouseY = 225;
        SDL_PushEvent(&e);
    }
    for (int i = 0; i < 5 && scale < 1.2; ++i) desktop->turn(10);
    EXPECT_NEAR(scale, WheelPinch::kStep * WheelPinch::kStep, 1e-9);
    EXPECT_NEAR(center.x, 160 + 1 / 3.0, 1e-9);
    EXPECT_NEAR(center.y, 150 + 1 / 3.0, 1e-9);
    SDL_Event up{};
    up.type = SDL_KEYUP;
    up.key.windowID = desktop->window().windowId();
    up.key.keysym.sym = SDLK_LCTRL;
    SDL_PushEvent(&up);
    SDL_SetModState(KMOD_NONE);
    for (int i = 0; i < 5 && (states.empty() || states.back() != ui::GestureRecognizer::State::Ended); ++i)
        desktop->turn(10);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front(), ui::GestureRecognizer::State::Began);
    EXPECT_EQ(states.back(), ui::GestureRecognizer::State::Ended);
}

// The desktop's own ways in: the plain wheel scrolls what is under the pointer, an
// input method's composing text shows before it is committed, ctrl + V pastes what
// another program copied, escape ends editing and then goes back, and return answers
// an alert with its default button.
TEST_F(ShellTest, DesktopWindowTakesTheWheelTheClipboardAnInputMethodAndEscapeAndReturn) {
    std::shared_ptr<HelloApp> app;
    std::string why;
    auto desktop = openDesktop(app, &why);
    if (!desktop) GTEST_SKIP() << why;
    const double scale = desktop->window().pixelWidth() / 320.0;
    const Uint32 id = desktop->window().windowId();
    auto pump = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 10 && !done(); ++i) desktop->turn(10);
        return done();
    };
    auto keyDown = [&](SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = id;
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        SDL_PushEvent(&e);
    };

    auto scroll = std::make_shared<ui::ScrollView>(gfx::Rect{200, 300, 100, 100});
    scroll->setContentSize({100, 1000});
    app->screen->view()->addSubview(scroll);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.windowID = id;
    wheel.wheel.y = -2;  // towards the user: down the page
    wheel.wheel.preciseY = -2;
    wheel.wheel.mouseX = static_cast<Sint32>(250 * scale);
    wheel.wheel.mouseY = static_cast<Sint32>(350 * scale);
    SDL_PushEvent(&wheel);
    ASSERT_TRUE(pump([&] { return scroll->contentOffset().y > 0; }));
    EXPECT_EQ(scroll->contentOffset().y, 80);

    auto field = std::make_shared<ui::TextField>(gfx::Rect{20, 60, 280, 30});
    app->screen->view()->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    SDL_Event composing{};
    composing.type = SDL_TEXTEDITING;
    composing.edit.windowID = id;
    std::strcpy(composing.edit.text, "mingtian");
    SDL_PushEvent(&composing);
    ASSERT_TRUE(pump([&] { return !field->markedText().empty(); }));
    EXPECT_EQ(field->markedText(), "mingtian");
    EXPECT_EQ(field->text(), "");
    SDL_Event committed{};
    committed.type = SDL_TEXTINPUT;
    committed.text.windowID = id;
    std::strcpy(committed.text.text, "明天");
    SDL_PushEvent(&committed);
    ASSERT_TRUE(pump([&] { return !field->text().empty(); }));
    EXPECT_EQ(field->text(), "明天");
    EXPECT_EQ(field->markedText(), "");

    SDL_SetClipboardText("见😀");
    keyDown(SDLK_v, KMOD_LCTRL);
    ASSERT_TRUE(pump([&] { return field->text() == "明天见😀"; }));
    // Everything selected and copied lands on the system clipboard.
    keyDown(SDLK_a, KMOD_LCTRL);
    keyDown(SDLK_c, KMOD_LCTRL);
    ASSERT_TRUE(pump([&] { return SdlWindow::clipboardText() == "明天见😀"; }));

    app->screen->navigationController()->pushViewController(std::make_shared<ui::ViewController>(), false);
    keyDown(SDLK_ESCAPE);  // ends the editing first
    ASSERT_TRUE(pump([&] { return !field->isFirstResponder(); }));
    EXPECT_EQ(app->screen->navigationController()->viewControllers().size(), 2u);
    keyDown(SDLK_ESCAPE);  // then goes back
    ASSERT_TRUE(pump([&] { return app->screen->navigationController()->viewControllers().size() == 1; }));

    long pressed = -1;
    auto alert = std::make_shared<ui::AlertView>("提示", "确定吗？", std::weak_ptr<ui::AlertViewDelegate>{}, "取消",
                                                 std::vector<std::string>{"确定"});
    alert->setHandler([&](ui::AlertView&, long index) { pressed = index; });
    alert->show();
    keyDown(SDLK_RETURN);
    ASSERT_TRUE(pump([&] { return pressed >= 0; }));
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(app->screen->navigationController()->viewControllers().size(), 1u);
}

// Rows "a", "b", "c"; every one can be deleted.
class DeletableRows : public ui::TableViewDataSource {
public:
    std::vector<std::string> rows{"a", "b", "c"};
    long numberOfRowsInSection(ui::TableView&, long) override { return long(rows.size()); }
    std::shared_ptr<ui::TableViewCell> cellForRowAtIndexPath(ui::TableView&, const ui::IndexPath& p) override {
        auto cell = std::make_shared<ui::TableViewCell>();
        cell->textLabel()->setText(rows[size_t(p.row)]);
        return cell;
    }
    bool canEditRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override { return true; }
    void commitEditingStyle(ui::TableView& t, ui::TableViewCellEditingStyle, const ui::IndexPath& p) override {
        rows.erase(rows.begin() + p.row);
        t.deleteRowsAtIndexPaths({p});
    }
};

// Outside text, the Delete key deletes the selected row of the table in front; in a
// text input it stays the input's forward delete.
TEST_F(ShellTest, DesktopWindowDeletesTheSelectedRowWithTheDeleteKey) {
    std::shared_ptr<HelloApp> app;
    std::string why;
    auto desktop = openDesktop(app, &why);
    if (!desktop) GTEST_SKIP() << why;
    auto pump = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 10 && !done(); ++i) desktop->turn(10);
        return done();
    };
    auto pressDelete = [&] {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = desktop->window().windowId();
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = SDLK_DELETE;
        SDL_PushEvent(&e);
    };
    auto rows = std::make_shared<DeletableRows>();
    auto table = std::make_shared<ui::TableView>(gfx::Rect{0, 300, 320, 200});
    app->screen->view()->addSubview(table);
    table->setDataSource(rows);
    table->layoutIfNeeded();

    auto field = std::make_shared<ui::TextField>(gfx::Rect{20, 60, 280, 30});
    app->screen->view()->addSubview(field);
    field->setText("ab");
    ASSERT_TRUE(field->becomeFirstResponder());
    table->selectRowAtIndexPath({0, 1}, false, ui::TableViewScrollPosition::None);
    pressDelete();
    pump([] { return false; });
    EXPECT_EQ(rows->rows.size(), 3u) << "the key went to the text input";

    field->resignFirstResponder();
    pressDelete();
    ASSERT_TRUE(pump([&] { return rows->rows.size() == 2; }));
    EXPECT_EQ(rows->rows, (std::vector<std::string>{"a", "c"}));
    pressDelete();  // nothing selected any more
    pump([] { return false; });
    EXPECT_EQ(rows->rows.size(), 2u);
}

// Asked for a scale the display cannot hold, the window comes down to one it can.
// Resized, it holds the screen at the largest scale that fits it, drawn anew and
// centred with black beside it, and a click lands where the picture shows it.
TEST_F(ShellTest, DesktopWindowLowersATooLargeScaleAndFollowsItsSize) {
    std::shared_ptr<HelloApp> app;
    std::string why;
    auto desktop = openDesktop(app, &why, 4.0);
    if (!desktop) GTEST_SKIP() << why;
    SDL_Window* window = SDL_GetWindowFromID(desktop->window().windowId());
    SDL_Rect usable;
    ASSERT_EQ(SDL_GetDisplayUsableBounds(SDL_GetWindowDisplayIndex(window), &usable), 0);
    EXPECT_LT(desktop->scale(), 4.0);
    EXPECT_LE(568 * desktop->scale() + window_scale::kFrame.height, usable.h);

    SDL_SetWindowSize(window, 800, 700);
    for (int i = 0; i < 50 && desktop->window().pixelWidth() != 800; ++i) desktop->turn(10);
    ASSERT_EQ(desktop->window().pixelWidth(), 800) << "the window was not resized";
    const double s = 700.0 / 568;
    EXPECT_DOUBLE_EQ(desktop->scale(), s);
    const gfx::Rect picture = desktop->window().pictureRect();
    EXPECT_EQ(picture.height(), 700);
    EXPECT_NEAR(picture.midX(), 400, 1);

    desktop->redraw();
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(desktop->window().readPixels(pixels));
    auto at = [&](double x, double y) {
        return pixels[std::lround(picture.minY() + y * s) * 800 + std::lround(picture.minX() + x * s)] & 0xFFFFFF;
    };
    EXPECT_EQ(at(30, 225), 0xFF0000u);                // the red button
    EXPECT_EQ(pixels[350 * 800 + 5] & 0xFFFFFF, 0u);  // beside the screen
    click(*desktop, *app, std::lround(picture.minX() + 150 * s), std::lround(picture.minY() + 230 * s));
    EXPECT_EQ(app->screen->presses, 1);
}

// Records what the desktop's notification service would show.
class FakePresenter : public ui::NotificationPresenter {
public:
    void present(const ui::LocalNotification& n) override { bodies.push_back(n.alertBody); }
    std::vector<std::string> bodies;
};

// Without the focus the application is in the background, as a phone's behind its
// home screen: a message's local notification goes to the desktop's notification
// service, and the title counts what is unread. With the focus back it is active,
// and notifications go to it instead.
TEST_F(ShellTest, DesktopWindowWithoutFocusSendsNotificationsToTheDesktop) {
    std::shared_ptr<HelloApp> app;
    std::string why;
    auto desktop = openDesktop(app, &why);
    if (!desktop) GTEST_SKIP() << why;
    auto& application = ui::Application::shared();
    application.becomeActive();
    auto presenter = std::make_shared<FakePresenter>();
    application.setNotificationPresenter(presenter);
    SDL_Window* window = SDL_GetWindowFromID(desktop->window().windowId());
    // What the display reported about the new window comes first.
    for (int i = 0; i < 5; ++i) desktop->turn(10);
    auto focus = [&](bool on) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = desktop->window().windowId();
        e.window.event = on ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
        SDL_PushEvent(&e);
        const auto want = on ? ui::ApplicationState::Active : ui::ApplicationState::Background;
        for (int i = 0; i < 10 && application.applicationState() != want; ++i) desktop->turn(10);
        return application.applicationState() == want;
    };
    ui::LocalNotification message;
    message.alertBody = "王丽老师:明天见";

    ASSERT_TRUE(focus(false));
    // The window out of focus runs on: no phone's background time ends it.
    EXPECT_FALSE(application.limitsBackgroundTime());
    application.presentLocalNotificationNow(message);
    EXPECT_EQ(presenter->bodies, std::vector<std::string>{"王丽老师:明天见"});
    application.setUnreadCount(3);
    desktop->turn(0);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "test (3)");

    ASSERT_TRUE(focus(true));
    application.presentLocalNotificationNow(message);
    EXPECT_EQ(presenter->bodies.size(), 1u);
    application.setUnreadCount(0);
    desktop->turn(0);
    EXPECT_STREQ(SDL_GetWindowTitle(window), "test");
}

// The right button is a long press at once (no hold), and no tap; where nothing
// takes a long press it does nothing.
TEST_F(ShellTest, DesktopWindowRightClickIsALongPressAtOnce) {
    std::shared_ptr<HelloApp> app;
    std::string why;
    auto desktop = openDesktop(app, &why);
    if (!desktop) GTEST_SKIP() << why;
    auto message = std::make_shared<ui::View>(gfx::Rect{200, 300, 100, 100});
    std::vector<ui::GestureRecognizer::State> states;
    message->addGestureRecognizer(std::make_shared<ui::LongPressGestureRecognizer>(
        [&](ui::GestureRecognizer& g) { states.push_back(g.state()); }));
    app->screen->view()->addSubview(message);
    const double scale = desktop->scale();
    auto rightClick = [&](double x, double y) {
        pushClick(*desktop, static_cast<int>(x * scale), static_cast<int>(y * scale), SDL_BUTTON_RIGHT);
        for (int i = 0; i < 5; ++i) desktop->turn(10);
    };
    const double before = base::clock().now();
    rightClick(250, 350);
    EXPECT_EQ(states, (std::vector<ui::GestureRecognizer::State>{ui::GestureRecognizer::State::Began,
                                                                 ui::GestureRecognizer::State::Ended}));
    EXPECT_EQ(base::clock().now(), before);
    rightClick(150, 230);  // the button: no long press there, and no tap either
    EXPECT_EQ(app->screen->presses, 0);
}

// The input method's candidate list opens beside the caret: it is told where the
// caret is, in screen points, and again when the caret moves.
TEST_F(ShellTest, DesktopWindowTellsTheInputMethodWhereTheCaretIs) {
    std::shared_ptr<HelloApp> app;
    std::string why;
    auto desktop = openDesktop(app, &why);
    if (!desktop) GTEST_SKIP() << why;
    auto field = std::make_shared<ui::TextField>(gfx::Rect{20, 60, 280, 30});
    app->screen->view()->addSubview(field);
    desktop->turn(0);
    EXPECT_FALSE(desktop->inputMethodCaret());
    ASSERT_TRUE(field->becomeFirstResponder());
    desktop->turn(0);
    ASSERT_TRUE(desktop->inputMethodCaret());
    const gfx::Rect start = *desktop->inputMethodCaret();
    EXPECT_TRUE(field->convertRectToView(field->bounds(), nullptr).contains(start));
    field->insertText("明天");
    desktop->turn(0);
    EXPECT_GT(desktop->inputMethodCaret()->minX(), start.minX() + 20);
    EXPECT_EQ(desktop->inputMethodCaret()->minY(), start.minY());
}

}  // namespace
}  // namespace shell
