// KWImageSendOrder: keeps the image messages of one conversation going out in the
// order they were handed to the client, though their uploads may end in any order.
// Each image send takes a place in its conversation's line when it is handed over;
// when its upload has ended, its next step (the publish) waits until every earlier
// place of that line has had its turn. A place whose upload failed gives up its turn
// (its failure is reported at once; it publishes nothing).
//
// Owned by KWIMClient. Any thread: steps run one at a time, in place order, on the
// thread that completes the place the line was waiting for.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

class KWImageSendOrder {
public:
    struct Place {
        std::string line;  // the conversation: type and target
        uint64_t number = 0;
    };

    Place take(uint32_t conversationType, const std::string& targetId);
    // The place's turn: `step` (may be empty) runs once every earlier place of its line
    // has had its turn. Each place is completed once.
    void complete(const Place& place, std::function<void()> step);
    // Places whose turn has come but waits behind an earlier place (all lines).
    size_t held() const;

private:
    struct Line {
        uint64_t taken = 0;  // places handed out
        uint64_t due = 0;    // the place whose turn is next
        std::map<uint64_t, std::function<void()>> ready;
        bool running = false;
    };
    mutable std::mutex mutex_;
    std::map<std::string, Line> lines_;
};
