#include "platform/shell/SdlWindow.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/base/Log.h"
#include "platform/base/Text.h"
#include "platform/shell/DBusLink.h"
#include "platform/shell/IbusAddressWatch.h"
#include "platform/shell/IbusInput.h"
#include "platform/shell/WindowScale.h"

namespace shell {

// A key sent to the input method with SDL's events for it, held until the method
// answers: given back, they are handled as typed.
struct HeldKey {
    uint64_t key = 0;  // 0: a key the method was not asked about
    std::vector<SDL_Event> events;
    std::chrono::steady_clock::time_point sent;
    bool answered = false, handled = false;
    std::string typed;  // what it typed when given up on
};

struct SdlWindow::Impl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0, textureHeight = 0;
    // SDL's own connection to the X server, for the keyboard's layout (null under
    // another window system).
    Display* display = nullptr;
    // The window's own client of the IBus input method (null while there is none), and
    // what tells when the method starts (again) for this user.
    bool ownsInputMethod = false;
    std::unique_ptr<IbusInput> ime;
    bool imeReady = false, imeFocused = false, windowFocused = false;
    std::unique_ptr<IbusAddressWatch> ibusWatch;
    // Keys sent to the input method, in her order, until the method answers.
    std::deque<HeldKey> held;
    bool attachNext = false;  // SDL's key event that comes next is the last held key's
    // Keys typed as they stood because the method did not answer in time (the last
    // text typed), until the method speaks again: their text is then taken back and
    // they wait for their answers as the keys after them do.
    std::vector<HeldKey> givenUp;
    // The icon (straight ARGB8888).
    std::vector<uint32_t> icon;
    int iconWidth = 0, iconHeight = 0;
    void destroyWindow() {
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        texture = nullptr;
        renderer = nullptr;
        window = nullptr;
        display = nullptr;
    }
    ~Impl() {
        ime.reset();  // its thread wakes the window's events
        destroyWindow();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }
};

namespace {

// An X protocol error (an event sent to a window the server has just destroyed, as can
// happen while the window closes) is said and passed over: Xlib's own handler would end
// the process on the spot, from whichever thread met it, and skip the application's end.
// The window system's X driver wakes its own wait by sending the window an event on a
// second connection; when the server takes the window's destruction first, that
// event's error is read only as the driver closes the connection, after it has put
// back the handler it found at its start. So the handler is set before the driver
// starts: the driver keeps it as the one it passes errors on to and puts back.
int sayXError(Display* display, XErrorEvent* error) {
    char text[128] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    LOG_WARN("window: X error passed over: " << text << " (request " << int(error->request_code) << ", resource 0x"
                                             << std::hex << error->resourceid << std::dec << ")");
    return 0;
}

// How long after a key an input method's composition may still begin with that
// key's late answer (SDL waits 300 ms for the method's answer, and its composition
// follows once the method catches up, a second or more on a busy machine).
constexpr uint32_t kLateAnswerMs = 2000;
// SDL waits this long for the input method's answer to a key before it passes the
// key on as typed: a key whose answer took this long (less a little for the clock's
// grain) was not answered, and the method may take it into a composition all the same.
// A key passed on sooner the method answered, and gave back on purpose.
constexpr uint32_t kUnansweredMs = 290;

// How long a key waits for the input method's answer before it is typed as it stands
// (a method stopped, or still loading on a busy machine); the answer, when it comes,
// still counts.
constexpr auto kGiveUpOnAnswer = std::chrono::milliseconds(2000);

// Whether the window talks to the IBus input method itself: unless another method is
// asked for (SDL's own support then serves it), as SDL would choose.
bool ibusIsTheMethod() {
    if (const char* module = std::getenv("SDL_IM_MODULE"); module && *module) return std::strcmp(module, "ibus") == 0;
    const char* modifiers = std::getenv("XMODIFIERS");
    return !(modifiers && std::strstr(modifiers, "@im=fcitx"));
}

// How long the session bus may take to greet the window's start.
constexpr std::chrono::milliseconds kSessionBusAnswersWithin{2000};

// The character `c` (a code point that is its own X key symbol: Latin-1) types with
// shift held, on the keyboard's first layout; a US keyboard's without one.
uint32_t shifted(Display* display, uint32_t c) {
    if (display) {
        if (const KeyCode code = XKeysymToKeycode(display, c)) {
            const KeySym s = XkbKeycodeToKeysym(display, code, 0, 1);
            if ((s >= 0x20 && s < 0x7f) || (s >= 0xa0 && s <= 0xff)) return uint32_t(s);
            if ((s & 0xff000000) == 0x01000000) return uint32_t(s & 0xffffff);
        }
    }
    constexpr std::string_view plain = "`1234567890-=[]\\;',./", up = "~!@#$%^&*()_+{}|:\"<>?";
    const auto at = c < 0x80 ? plain.find(char(c)) : std::string_view::npos;
    return at == std::string_view::npos ? c : uint32_t(static_cast<unsigned char>(up[at]));
}

std::string utf8Of(uint32_t c) {
    std::u16string units;
    if (c < 0x10000) {
        units += char16_t(c);
    } else {
        c -= 0x10000;
        units += char16_t(0xD800 + (c >> 10));
        units += char16_t(0xDC00 + (c & 0x3FF));
    }
    return base::Text::toUtf8(units);
}

// SDL's own IBus support waits at most 300 ms for the answer to each key, then passes
// the key on as typed though the method may still take it, and its later answer is
// lost: on a busy machine her letters come twice, or not at all. The window's own
// client takes its place, so SDL's is kept from starting, for as long as this guard
// stands around the first video start of the process (failing then, SDL never tries
// again). Main thread, as the environment's other writes.
class IbusKeptFromSdl {
public:
    IbusKeptFromSdl() {
        static bool done = false;
        if (std::exchange(done, true)) return;
        active_ = true;
        if (const char* was = std::getenv("IBUS_ADDRESS")) saved_ = was;
        ::setenv("IBUS_ADDRESS", "/dev/null", 1);  // an address file with no address in it
    }
    ~IbusKeptFromSdl() {
        if (!active_) return;
        if (saved_)
            ::setenv("IBUS_ADDRESS", saved_->c_str(), 1);
        else
            ::unsetenv("IBUS_ADDRESS");
    }
    IbusKeptFromSdl(const IbusKeptFromSdl&) = delete;
    IbusKeptFromSdl& operator=(const IbusKeptFromSdl&) = delete;

private:
    bool active_ = false;
    std::optional<std::string> saved_;
};

// The text a key symbol the input method hands back types ("" for none).
std::string textOfKeysym(uint32_t keysym) {
    if ((keysym >= 0x20 && keysym < 0x7f) || (keysym >= 0xa0 && keysym <= 0xff)) return utf8Of(keysym);
    if ((keysym & 0xff000000) == 0x01000000) return utf8Of(keysym & 0xffffff);
    return {};
}

}  // namespace

base::Result<std::unique_ptr<SdlWindow>> SdlWindow::open(const std::string& title, int widthPoints, int heightPoints,
                                                         std::optional<double> scale, Callbacks callbacks) {
    auto fail = [](const char* what) { return base::fail(std::string(what) + ": " + SDL_GetError()); };
    // Without a display SDL would fall back to other drivers or fail slowly; answer at once.
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((!display || !*display) && (!wayland || !*wayland)) return base::fail("no display");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The window's close is one request, answered once (the application may ask her
    // first): SDL would follow it with a quit of its own as the last window goes.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // The click that gives the window the focus acts too, as in the desktop's other
    // programs (SDL would drop a press within 10 ms of the focus).
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The software renderer draws into the window's own frame buffer; without this SDL
    // loads an OpenGL driver to back that buffer, and unloads it at exit with
    // allocations still held by the driver.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    XSetErrorHandler(sayXError);
    (void)keepSessionBusIfAnswering(kSessionBusAnswersWithin);  // the video start waits on it unbounded
    // The events are held apart from the video: what other threads post stays queued
    // while it starts.
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) return fail("events");
    std::unique_ptr<SdlWindow> w(new SdlWindow());
    w->impl_ = std::make_unique<Impl>();
    w->impl_->ownsInputMethod = ibusIsTheMethod();
    {
        std::optional<IbusKeptFromSdl> kept;
        if (w->impl_->ownsInputMethod) kept.emplace();
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail("video");
    }
    w->callbacks_ = std::move(callbacks);
    w->points_ = {double(widthPoints), double(heightPoints)};
    SDL_Rect usable;
    const bool knowsDisplay = SDL_GetDisplayUsableBounds(0, &usable) == 0;
    const gfx::Size room{double(knowsDisplay ? usable.w : 0), double(knowsDisplay ? usable.h : 0)};
    double chosen = scale.value_or(2);
    if (knowsDisplay) {
        const auto opening = window_scale::opening(scale, w->points_, room);
        chosen = opening.scale;
        // Opened at the scale asked for (or at the smallest usual one on a short
        // display), the window would reach past the display, its title bar out of
        // reach; say why it is smaller.
        if (opening.lowered())
            std::fprintf(stderr, "window: a scale of %g does not fit the display's %dx%d usable pixels; using %g\n",
                         opening.wanted, usable.w, usable.h, chosen);
    }
    const int width = static_cast<int>(widthPoints * chosen + 0.5);
    const int height = static_cast<int>(heightPoints * chosen + 0.5);
    // At the size it was made for, the window shows the screen at exactly the scale
    // chosen (its pixels were rounded from it); other sizes set the scale.
    w->pixelWidth_ = width;
    w->pixelHeight_ = height;
    w->placement_ = {chosen, {0, 0, double(width), double(height)}};
    if (const char* what = w->makeWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED)) return fail(what);
    w->impl_->ibusWatch = IbusAddressWatch::open();
    if (w->impl_->ownsInputMethod) w->connectInputMethod();
    return w;
}

const char* SdlWindow::makeWindow(const std::string& title, int x, int y) {
    impl_->window =
        SDL_CreateWindow(title.c_str(), x, y, pixelWidth_, pixelHeight_, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (!impl_->window) return "window";
    // Below a quarter of the phone's size nothing can be read any more.
    SDL_SetWindowMinimumSize(impl_->window, static_cast<int>(points_.width * window_scale::kMinimum),
                             static_cast<int>(points_.height * window_scale::kMinimum));
    // A software renderer works everywhere, Xvfb included; the frame is a plain upload.
    impl_->renderer = SDL_CreateRenderer(impl_->window, -1, SDL_RENDERER_SOFTWARE);
    if (!impl_->renderer) return "renderer";
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(impl_->window, &info) && info.subsystem == SDL_SYSWM_X11)
        impl_->display = info.info.x11.display;
    // SDL starts taking text with its video; text is taken only while a text input
    // has the focus (setTextEntry).
    SDL_StopTextInput();
    // The window system's key presses, to time the input method's answers.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    return nullptr;
}

void SdlWindow::place(int width, int height) {
    if (width == pixelWidth_ && height == pixelHeight_) return;
    pixelWidth_ = width;
    pixelHeight_ = height;
    placement_ = window_scale::placed(points_, {double(width), double(height)});
}

SdlWindow::~SdlWindow() {
    if (impl_ && impl_->window) SDL_StopTextInput();
}

uint32_t SdlWindow::windowId() const { return SDL_GetWindowID(impl_->window); }

void SdlWindow::present(const uint8_t* pixels, int width, int height, int stride) {
    if (!impl_->texture || impl_->textureWidth != width || impl_->textureHeight != height) {
        if (impl_->texture) SDL_DestroyTexture(impl_->texture);
        // cairo's ARGB32 is a native-endian 32-bit word, which is SDL's ARGB8888.
        impl_->texture =
            SDL_CreateTexture(impl_->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
        impl_->textureWidth = width;
        impl_->textureHeight = height;
        if (!impl_->texture) return;
    }
    SDL_UpdateTexture(impl_->texture, nullptr, pixels, stride);
    SDL_SetRenderDrawColor(impl_->renderer, 0, 0, 0, 255);
    SDL_RenderClear(impl_->renderer);
    const gfx::Rect& p = placement_.picture;
    const SDL_Rect to{static_cast<int>(p.minX()), static_cast<int>(p.minY()), static_cast<int>(p.width()),
                      static_cast<int>(p.height())};
    SDL_RenderCopy(impl_->renderer, impl_->texture, nullptr, &to);
    SDL_RenderPresent(impl_->renderer);
}

void SdlWindow::setTitle(const std::string& title) { SDL_SetWindowTitle(impl_->window, title.c_str()); }

void SdlWindow::raise() {
    SDL_RestoreWindow(impl_->window);
    SDL_RaiseWindow(impl_->window);
}

void SdlWindow::setTextInputRect(const gfx::Rect& points) {
    const double s = placement_.scale;
    SDL_Rect r{static_cast<int>(placement_.picture.minX() + points.minX() * s),
               static_cast<int>(placement_.picture.minY() + points.minY() * s),
               std::max(1, static_cast<int>(points.width() * s)), std::max(1, static_cast<int>(points.height() * s))};
    SDL_SetTextInputRect(&r);
    if (!imeTakesKeys()) return;
    // The method places its candidate list on the display.
    int x = 0, y = 0;
    SDL_GetWindowPosition(impl_->window, &x, &y);
    impl_->ime->setCursor(x + r.x, y + r.y, r.w, r.h);
}

void SdlWindow::setTextEntry(TextEntry entry, std::optional<gfx::Rect> caret) {
    // Stopping resets the input method: a composition under way never moves on to
    // the next text input, nor stays open without one.
    if (SDL_IsTextInputActive()) SDL_StopTextInput();
    entry_ = entry;
    composing_ = false;
    keyJustPressed_ = false;
    rawKeys_.clear();
    if (impl_->imeReady) {
        impl_->ime->reset();
        impl_->givenUp.clear();
    }
    followInputMethodFocus();
    if (entry != TextEntry::Composed) return;
    if (caret) setTextInputRect(*caret);
    // SDL's text input serves only where the window's own client does not.
    if (!impl_->imeReady) SDL_StartTextInput();
}

bool SdlWindow::inputMethodHasFocus() const { return impl_->imeFocused; }

bool SdlWindow::imeTakesKeys() const { return impl_->imeReady && entry_ == TextEntry::Composed; }

void SdlWindow::connectInputMethod() {
    dropInputMethod();
    const auto address = IbusInput::address();
    if (!address) return;
    impl_->ime = std::make_unique<IbusInput>(*address, &SdlWindow::wake);
}

void SdlWindow::dropInputMethod() {
    if (!impl_->ime) return;
    impl_->ime.reset();
    const bool wasReady = std::exchange(impl_->imeReady, false);
    impl_->imeFocused = false;
    impl_->givenUp.clear();
    // What she typed and the method did not answer is typed as it stands.
    for (auto& h : impl_->held) h.answered = true;
    releaseHeld();
    if (composing_) {
        composing_ = false;
        if (callbacks_.preedit) callbacks_.preedit("");
    }
    if (wasReady && entry_ == TextEntry::Composed) SDL_StartTextInput();
}

void SdlWindow::followInputMethodFocus() {
    const bool want = imeTakesKeys() && impl_->windowFocused;
    if (!impl_->imeReady || want == impl_->imeFocused) return;
    impl_->imeFocused = want;
    if (want)
        impl_->ime->focusIn();
    else
        impl_->ime->focusOut();
}

void SdlWindow::followInputMethod() {
    if (!impl_->ime) return;
    for (IbusInput::Said& said : impl_->ime->take()) {
        switch (said.kind) {
            case IbusInput::Said::Kind::Ready:
                impl_->imeReady = true;
                ++inputMethodStarts_;
                LOG_INFO("window: the input method is taken up");
                if (entry_ == TextEntry::Composed && SDL_IsTextInputActive()) SDL_StopTextInput();
                impl_->windowFocused = (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_INPUT_FOCUS) != 0;
                followInputMethodFocus();
                break;
            case IbusInput::Said::Kind::Answer: {
                takeBackGivenUp();
                for (auto& h : impl_->held)
                    if (h.key == said.key) {
                        h.answered = true;
                        h.handled = said.handled;
                    }
                releaseHeld();
                break;
            }
            case IbusInput::Said::Kind::Commit:
                takeBackGivenUp();
                if (callbacks_.text) callbacks_.text(said.text);
                break;
            case IbusInput::Said::Kind::Preedit:
                takeBackGivenUp();
                composing_ = !said.text.empty();
                if (callbacks_.preedit) callbacks_.preedit(said.text);
                break;
            case IbusInput::Said::Kind::Forward:
                takeBackGivenUp();
                if (const std::string text = textOfKeysym(said.keysym); !text.empty() && callbacks_.text)
                    callbacks_.text(text);
                else if (said.keysym == 0xff08 && callbacks_.key)  // BackSpace
                    callbacks_.key(Key::Backspace);
                else if (said.keysym == 0xff0d && callbacks_.key)  // Return
                    callbacks_.key(Key::Return);
                break;
            case IbusInput::Said::Kind::Lost:
                LOG_INFO("window: the input method is gone; keys type as they stand");
                return dropInputMethod();
        }
        if (!impl_->ime) return;
    }
}

void SdlWindow::releaseHeld() {
    auto& held = impl_->held;
    while (!held.empty() && held.front().answered) {
        HeldKey h = std::move(held.front());
        held.pop_front();
        if (!h.handled) typeHeld(h);
    }
}

void SdlWindow::typeHeld(const HeldKey& h) {
    for (const SDL_Event& e : h.events) {
        if (e.type == SDL_KEYDOWN)
            keyDown(&e, true);
        else
            keyUp(&e);
    }
}

void SdlWindow::giveUpLateKeys() {
    auto& held = impl_->held;
    const auto now = std::chrono::steady_clock::now();
    // Within a composition the method is at work and every key is its own: it is waited for.
    while (!composing_ && !held.empty() && !held.front().answered && now - held.front().sent >= kGiveUpOnAnswer) {
        HeldKey h = std::move(held.front());
        held.pop_front();
        typeHeld(h);
        for (const SDL_Event& e : h.events)
            if (e.type == SDL_KEYDOWN && entry_ == TextEntry::Composed) h.typed += typedCharacter(&e.key.keysym);
        // A key that typed nothing (an arrow, a return) cannot be taken back: its answer
        // is not waited for.
        if (!h.typed.empty()) impl_->givenUp.push_back(std::move(h));
        releaseHeld();
    }
}

void SdlWindow::takeBackGivenUp() {
    auto& given = impl_->givenUp;
    if (given.empty()) return;
    // The method speaks again, in its order: the keys typed for want of an answer are
    // the last text typed; it is taken back, and the keys wait for their answers.
    for (const HeldKey& h : given)
        for (unsigned char byte : h.typed)
            if ((byte & 0xC0) != 0x80 && callbacks_.key) callbacks_.key(Key::Backspace);
    const auto now = std::chrono::steady_clock::now();
    for (auto it = given.rbegin(); it != given.rend(); ++it) {
        it->sent = now;
        it->typed.clear();
        impl_->held.push_front(std::move(*it));
    }
    given.clear();
}

void SdlWindow::holdKey(const void* x) {
    XKeyEvent k = static_cast<const XEvent*>(x)->xkey;
    impl_->attachNext = false;
    if (!imeTakesKeys() && impl_->held.empty()) return;
    HeldKey h;
    h.sent = std::chrono::steady_clock::now();
    if (imeTakesKeys()) {
        char buffer[16];
        KeySym keysym = NoSymbol;
        (void)XLookupString(&k, buffer, sizeof buffer, &keysym, nullptr);
        h.key = impl_->ime->processKey(uint32_t(keysym), k.keycode - 8, k.state, k.type == KeyRelease);
    } else {
        h.answered = true;  // behind keys still held, in her order
    }
    impl_->held.push_back(std::move(h));
    impl_->attachNext = true;
}

std::string SdlWindow::typedCharacter(const void* raw) const {
    const SDL_Keysym& k = *static_cast<const SDL_Keysym*>(raw);
    if (k.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) return {};
    const bool shift = (k.mod & KMOD_SHIFT) != 0, numLock = (k.mod & KMOD_NUM) != 0;
    if (k.sym >= SDLK_KP_1 && k.sym <= SDLK_KP_9) return numLock ? std::string(1, char('1' + (k.sym - SDLK_KP_1))) : "";
    switch (k.sym) {
        case SDLK_KP_0:
            return numLock ? "0" : "";
        case SDLK_KP_PERIOD:
            return numLock ? "." : "";
        case SDLK_KP_PLUS:
            return "+";
        case SDLK_KP_MINUS:
            return "-";
        case SDLK_KP_MULTIPLY:
            return "*";
        case SDLK_KP_DIVIDE:
            return "/";
        default:
            break;
    }
    // A key that types names its character on the layout, unshifted.
    const auto c = static_cast<uint32_t>(k.sym);
    if (!((c >= 0x20 && c < 0x7f) || (c >= 0xa0 && c <= 0xff))) return {};
    if (c >= 'a' && c <= 'z') return std::string(1, char(shift != ((k.mod & KMOD_CAPS) != 0) ? c - 'a' + 'A' : c));
    return utf8Of(shift ? shifted(impl_->display, c) : c);
}

void SdlWindow::takeBackRawKeys(uint32_t at) {
    // The composition shows the method's reading of the keys, which may already be a
    // word ("z" composes as 在), so only the time ties the two together: the keys the
    // method left unanswered shortly before it are its own. A key it answered and
    // passed on (a digit, a space, a mark between words) stays.
    const auto raw = std::exchange(rawKeys_, {});
    if (!callbacks_.key) return;
    auto taken = [&](const RawKey& k) { return k.unanswered && at - k.at <= kLateAnswerMs; };
    const auto first = std::find_if(raw.begin(), raw.end(), taken);
    if (first == raw.end()) return;
    // Backspace takes from the caret back: everything from the first key taken, then
    // the keys after it that stay are typed again.
    for (auto k = first; k != raw.end(); ++k)
        for (unsigned char byte : k->text)
            if ((byte & 0xC0) != 0x80) callbacks_.key(Key::Backspace);
    for (auto k = first; k != raw.end(); ++k)
        if (!taken(*k) && callbacks_.text) callbacks_.text(k->text);
}

std::optional<std::string> SdlWindow::clipboardText() {
    if (!SDL_HasClipboardText()) return std::nullopt;
    char* text = SDL_GetClipboardText();
    if (!text) return std::nullopt;
    std::string out = text;
    SDL_free(text);
    return out;
}

void SdlWindow::setClipboardText(const std::string& utf8) { SDL_SetClipboardText(utf8.c_str()); }

void SdlWindow::setIcon(const uint8_t* pixels, int width, int height, int stride) {
    // SDL wants straight alpha: undo cairo's premultiplication.
    std::vector<uint32_t> straight(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(pixels + static_cast<size_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            uint32_t p = row[x], a = p >> 24;
            auto channel = [&](int shift) {
                return a ? std::min(255u, (((p >> shift) & 0xFF) * 255 + a / 2) / a) : 0u;
            };
            straight[static_cast<size_t>(y) * width + x] =
                (a << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
        }
    }
    impl_->icon = std::move(straight);
    impl_->iconWidth = width;
    impl_->iconHeight = height;
    showIcon();
}

void SdlWindow::showIcon() {
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(impl_->icon.data(), impl_->iconWidth, impl_->iconHeight, 32,
                                                           impl_->iconWidth * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!icon) return;
    SDL_SetWindowIcon(impl_->window, icon);
    SDL_FreeSurface(icon);
}

bool SdlWindow::readPixels(std::vector<uint32_t>& out) const {
    out.assign(static_cast<size_t>(pixelWidth_) * pixelHeight_, 0);
    return SDL_RenderReadPixels(impl_->renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, out.data(), pixelWidth_ * 4) == 0;
}

void SdlWindow::wake() {
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    SDL_PushEvent(&event);
}

bool SdlWindow::pumpEvents(int timeoutMs) {
    // The input method started (again): the window's client binds to its new session.
    if (impl_->ownsInputMethod && impl_->ibusWatch && impl_->ibusWatch->poll()) connectInputMethod();
    if (!open_) return false;
    followInputMethod();
    giveUpLateKeys();
    // A key held for the method's answer is typed as it stands at its time.
    if (!impl_->held.empty() && !composing_) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(impl_->held.front().sent + kGiveUpOnAnswer -
                                                                       std::chrono::steady_clock::now());
        timeoutMs = std::clamp(static_cast<int>(left.count()), 0, std::max(timeoutMs, 0));
    }
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, timeoutMs)) {
        handle(&event);
        while (open_ && SDL_PollEvent(&event)) handle(&event);
    }
    if (open_) followInputMethod();
    return open_;
}

void SdlWindow::handle(const void* raw) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
    // SDL's key event for the window system's key press just held comes right after it.
    const bool attach = std::exchange(impl_->attachNext, false);
    if (attach && (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) && !impl_->held.empty()) {
        impl_->held.back().events.push_back(e);
        return;
    }
    switch (e.type) {
        case SDL_QUIT:
            return close();
        case SDL_WINDOWEVENT:
            return handleWindowEvent(raw);
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL:
            return handleMouse(raw);
        case SDL_KEYUP:
            return keyUp(raw);
        case SDL_TEXTINPUT:
        case SDL_TEXTEDITING:
            return handleText(raw);
        case SDL_KEYDOWN:
            return keyDown(raw, imeTakesKeys());
        case SDL_SYSWMEVENT:
            // The window system's own key press, before SDL asks the input method
            // about it: when SDL's key follows, the gap is how long the method took.
            keyArrivedAt_.reset();
            if (!e.syswm.msg || e.syswm.msg->subsystem != SDL_SYSWM_X11) break;
            if (e.syswm.msg->msg.x11.event.type == KeyPress) keyArrivedAt_ = e.syswm.timestamp;
            // Where the window's own client serves the method, the key goes to it first.
            if (e.syswm.msg->msg.x11.event.type == KeyPress || e.syswm.msg->msg.x11.event.type == KeyRelease)
                holdKey(&e.syswm.msg->msg.x11.event);
            break;
        case SDL_DROPFILE:
            if (e.drop.file && callbacks_.drop) callbacks_.drop(e.drop.file);
            SDL_free(e.drop.file);
            break;
        default:
            break;
    }
}

void SdlWindow::close() {
    if (callbacks_.closing && !callbacks_.closing()) return;
    open_ = false;
    if (callbacks_.quit) callbacks_.quit();
}

void SdlWindow::handleWindowEvent(const void* raw) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
    switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            return close();
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            place(e.window.data1, e.window.data2);
            if (callbacks_.resized) callbacks_.resized();
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            // Uncovered: shown again, as after a resize.
            if (callbacks_.resized) callbacks_.resized();
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            rawKeys_.clear();
            impl_->windowFocused = e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
            followInputMethodFocus();
            if (callbacks_.focus) callbacks_.focus(e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED);
            break;
        default:
            break;
    }
}

void SdlWindow::handleMouse(const void* raw) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
    auto point = [&](int x, int y) {
        const gfx::Point p = window_scale::pointAt(placement_, x, y);
        return std::pair<double, double>(p.x, p.y);
    };
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
            rawKeys_.clear();
            if (e.button.button == SDL_BUTTON_RIGHT && !mouseDown_) {
                auto [x, y] = point(e.button.x, e.button.y);
                if (callbacks_.secondaryClick) callbacks_.secondaryClick(x, y);
            }
            if (e.button.button == SDL_BUTTON_LEFT) {
                mouseDown_ = true;
                auto [x, y] = point(e.button.x, e.button.y);
                if (callbacks_.touch) callbacks_.touch(TouchPhase::Began, x, y);
            }
            break;
        case SDL_MOUSEMOTION:
            if (mouseDown_) {
                auto [x, y] = point(e.motion.x, e.motion.y);
                if (callbacks_.touch) callbacks_.touch(TouchPhase::Moved, x, y);
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT && mouseDown_) {
                mouseDown_ = false;
                auto [x, y] = point(e.button.x, e.button.y);
                if (callbacks_.touch) callbacks_.touch(TouchPhase::Ended, x, y);
            }
            break;
        case SDL_MOUSEWHEEL: {
            double notches = e.wheel.preciseY, across = e.wheel.preciseX;
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                notches = -notches;
                across = -across;
            }
            auto [x, y] = point(e.wheel.mouseX, e.wheel.mouseY);
            if (SDL_GetModState() & KMOD_CTRL) {
                if (notches != 0 && callbacks_.pinch) callbacks_.pinch(x, y, notches);
            } else if ((notches != 0 || across != 0) && callbacks_.scroll) {
                callbacks_.scroll(x, y, across, notches);
            }
            break;
        }
        default:
            break;
    }
}

// Text and composing come only from the input method, only while it has a text input
// to type into.
void SdlWindow::handleText(const void* raw) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
    if (entry_ != TextEntry::Composed) return;
    if (e.type == SDL_TEXTINPUT) {
        // A key's own text (its key came just before it and types just this), not
        // the method's words.
        const bool keysOwn = keyJustPressed_ && !keyText_.empty() && keyText_ == e.text.text;
        keyJustPressed_ = false;
        // Inside a composition every key is the method's: one typed as it stands was
        // answered late, and the method takes it into the composition all the same.
        if (keysOwn && composing_) return;
        if (keysOwn)
            rawKeys_.push_back({e.text.text, keyPressedAt_, keyUnanswered_});
        else
            rawKeys_.clear();
        composing_ = false;
        if (callbacks_.text) callbacks_.text(e.text.text);
        return;
    }
    const std::string composing = e.edit.text;
    keyJustPressed_ = false;
    if (!composing.empty() && !composing_) takeBackRawKeys(e.edit.timestamp);
    composing_ = !composing.empty();
    if (callbacks_.preedit) callbacks_.preedit(composing);
}

void SdlWindow::keyUp(const void* raw) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
    if ((e.key.keysym.sym == SDLK_LCTRL || e.key.keysym.sym == SDLK_RCTRL) && callbacks_.pinchEnd)
        callbacks_.pinchEnd();
}

void SdlWindow::keyDown(const void* raw, bool typesItself) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(raw);
    keyJustPressed_ = true;
    keyPressedAt_ = e.key.timestamp;
    keyUnanswered_ =
        entry_ == TextEntry::Composed && keyArrivedAt_ && e.key.timestamp - *keyArrivedAt_ >= kUnansweredMs;
    keyArrivedAt_.reset();
    keyText_ = typedCharacter(&e.key.keysym);
    // A key that types nothing by itself (a shift, an arrow, a backspace) parts the
    // keys typed before it from a composition after it.
    if (keyText_.empty()) rawKeys_.clear();
    const bool types = entry_ == TextEntry::Plain || (typesItself && entry_ == TextEntry::Composed);
    if (types && callbacks_.text && !keyText_.empty()) return callbacks_.text(keyText_);
    const bool ctrl = (e.key.keysym.mod & KMOD_CTRL) != 0;
    // Ctrl + Q ends the application and ctrl + W closes its one window: both as the
    // window's close does. Never while the input method composes: the key is its own.
    if (ctrl && (e.key.keysym.sym == SDLK_q || e.key.keysym.sym == SDLK_w) && !composing_) return close();
    if (!callbacks_.key) return;
    switch (e.key.keysym.sym) {
        case SDLK_BACKSPACE:
            return callbacks_.key(Key::Backspace);
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return callbacks_.key((e.key.keysym.mod & KMOD_SHIFT) ? Key::NewLine : Key::Return);
        case SDLK_ESCAPE:
            return callbacks_.key(Key::Escape);
        case SDLK_TAB:
            return callbacks_.key(Key::Tab);
        case SDLK_LEFT:
            return callbacks_.key(Key::Left);
        case SDLK_RIGHT:
            return callbacks_.key(Key::Right);
        case SDLK_UP:
            return callbacks_.key(Key::Up);
        case SDLK_DOWN:
            return callbacks_.key(Key::Down);
        case SDLK_HOME:
            return callbacks_.key(Key::Home);
        case SDLK_END:
            return callbacks_.key(Key::End);
        case SDLK_DELETE:
            return callbacks_.key(Key::Delete);
        case SDLK_c:
            if (ctrl) callbacks_.key(Key::Copy);
            break;
        case SDLK_x:
            if (ctrl) callbacks_.key(Key::Cut);
            break;
        case SDLK_v:
            if (ctrl) callbacks_.key(Key::Paste);
            break;
        case SDLK_a:
            if (ctrl) callbacks_.key(Key::SelectAll);
            break;
        default:
            break;
    }
}

}  // namespace shell
