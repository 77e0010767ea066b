// IbusInput: the window's own client of the IBus input method, on a thread of its own.
// A key she presses while a text input composes goes to the method and waits for its
// answer however long the method takes (a busy machine, a method loading its
// dictionary): what the method answers, composes and commits comes back in the order
// it said it (take()), so a key is typed as it stands only when the method gives it
// back, never beside a composition that took it too.
//
// The connection and the input context are made on the thread; until Ready is said,
// nothing asked is sent. Lost is said once, when the method is gone (or never came).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace shell {

class IbusInput {
public:
    struct Said {
        enum class Kind { Ready, Answer, Commit, Preedit, Forward, Lost } kind = Kind::Lost;
        uint64_t key = 0;      // Answer: the key's id (processKey)
        bool handled = false;  // Answer: the method took the key
        std::string text;      // Commit, Preedit ("" when the composition ends or hides)
        uint32_t keysym = 0;   // Forward: a key the method hands back to be typed
    };

    // Where this user's input method listens for this display: IBUS_ADDRESS, else the
    // address its daemon wrote into the address folder. nullopt: none running. Reads
    // the environment: main thread.
    static std::optional<std::string> address();

    // Connects to `address` on a thread of its own; `wake` is called from that thread
    // whenever something was said (the window's wait then ends).
    IbusInput(std::string address, std::function<void()> wake);
    ~IbusInput();
    IbusInput(const IbusInput&) = delete;
    IbusInput& operator=(const IbusInput&) = delete;

    void focusIn();
    void focusOut();
    // Drops the composition under way.
    void reset();
    // Where the caret is, in the display's pixels, for the candidate list.
    void setCursor(int x, int y, int width, int height);
    // Sends a key (an X key symbol, the X key code and the X modifier state; `release`
    // for its release) and returns its id, which its Answer carries.
    uint64_t processKey(uint32_t keysym, uint32_t keycode, uint32_t state, bool release);

    // What the method said since the last call, in its order.
    std::vector<Said> take();

private:
    struct State;
    std::shared_ptr<State> state_;
    std::thread thread_;
    uint64_t nextKey_ = 0;
};

}  // namespace shell
