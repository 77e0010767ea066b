// SignInGeneration: the sign-in a piece of work belongs to. Every sign-in and every
// sign-out begins a new generation: the process counts them (the one count kept for
// the whole process; a session begins with advance()).
// Work that comes back later, a server's reply, the end of a download, a block
// queued on a dispatch queue, a callback of the messaging kit, is taken under the
// generation that started it and dropped when another one has begun since: a late
// answer to the parent who signed out is never applied to the parent signed in now,
// nor to the signed-out home screen between them.
//
//   auto signIn = SignInGeneration::now();
//   base::DispatchQueue::main()->async(signIn.guard([] { ... }));
//
// AppServerRequest guards every reply this way; code that waits for anything else
// guards its own callbacks.
//
// A value type; any thread. Sign-ins and sign-outs happen on the main thread, so a
// guarded callback that runs there sees a generation that cannot change under it;
// one that runs on another thread is checked once, as it starts.
#pragma once

#include <cstdint>
#include <utility>

namespace frame {

class SignInGeneration {
public:
    // The generation of the session now.
    static SignInGeneration now();

    // No sign-in or sign-out has happened since this generation began.
    bool isCurrent() const;
    // A sign-in or a sign-out: a new generation begins (frame::Session only).
    static void advance();
    uint64_t value() const { return value_; }

    // `work` wrapped so that it runs only while this generation is current; called
    // later, it does nothing. Its result, if any, is dropped.
    template <class F>
    auto guard(F work) const {
        return [generation = *this, work = std::move(work)](auto&&... args) mutable {
            if (generation.isCurrent()) (void)work(std::forward<decltype(args)>(args)...);
        };
    }

private:
    explicit SignInGeneration(uint64_t value) : value_(value) {}

    uint64_t value_;
};

}  // namespace frame
