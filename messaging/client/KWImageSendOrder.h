// KWImageSendOrder: keeps the image messages of one parent's conversation going out in
// the order she handed them to the client, though their uploads may end in any order.
// Each image send takes a place in its line (the sender, the conversation and the
// session it was taken in) when it is handed over; when its upload has ended, its next
// step (the publish) waits until every earlier place of that line has had its turn. A
// place whose upload failed gives up its turn (its failure is reported at once; it
// publishes nothing). Another parent's pictures to the same teacher go in a line of
// their own and never wait behind hers.
//
// A session's end ends every place taken before it: a step already waiting for its
// turn, and any step of those places completed later, runs at once with `publish`
// false (to report that it went nowhere); nothing of them is published.
//
// Owned by KWIMClient. Any thread: steps run one at a time, in place order, on the
// thread that completes the place the line was waiting for (or that ends the session).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

class KWImageSendOrder {
public:
    struct Place {
        std::string line;  // the session, the sender and the conversation
        uint64_t number = 0;
        uint64_t session = 0;
    };
    using Step = std::function<void(bool publish)>;

    Place take(const std::string& owner, uint32_t conversationType, const std::string& targetId);
    // The place's turn: `step` (may be empty) runs once every earlier place of its line
    // has had its turn, or at once, not to publish, when its session has ended. Each
    // place is completed once.
    void complete(const Place& place, Step step);
    // Ends the places taken so far (see above).
    void endSession();
    bool ended(const Place& place) const;
    // Places whose turn has come but waits behind an earlier place (all lines).
    size_t held() const;

private:
    struct Line {
        uint64_t taken = 0;  // places handed out
        uint64_t due = 0;    // the place whose turn is next
        std::map<uint64_t, Step> ready;
        bool running = false;
    };
    mutable std::mutex mutex_;
    uint64_t session_ = 0;
    std::map<std::string, Line> lines_;
};
