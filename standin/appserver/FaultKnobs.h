// FaultKnobs: faults the stand-in application server plays on request, for tests:
// hold a reply back, answer a given "errorCode", close the connection without
// answering, answer an HTTP error status, cut a body short, pause a body part-way
// (until released, at most 30 s), answer 200 with a given body in place of the
// reply, or answer 200 with the reply's own body spoiled: its first half only, bytes
// that are no JSON, or its members' values each of another JSON type ("errorCode"
// kept, so the reply still reads as a success).
//
// A fault is set for one command (or "*" for any) and applies to the next `times`
// requests (-1: until cleared). Integration tests set them in-process; a request may
// also carry the header "X-Standin-Fault" ("delay=2, errorCode=10005, close,
// status=500, truncate=100, stall=100, body=text, mangle=half|bytes|types") for hand checks with curl; the
// same text, with "times=N", is what cubby-standin's --fault sets.
//
// Delays are real time, since they hold a real socket; they end early when the
// test calls releaseHeld() or the server stops, so nothing waits for them.
// Thread-safe.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace standin {

struct Fault {
    double delaySeconds = 0;
    std::optional<std::string> errorCode;
    bool closeConnection = false;
    int httpStatus = 0;
    std::optional<int64_t> truncateAfter;  // bytes of the body sent before the cut
    std::optional<int64_t> stallAfter;     // bytes of the body sent before the pause
    std::optional<std::string> body;       // a 200 reply with exactly this body
    enum class Mangle { None, Half, Bytes, Types };
    Mangle mangle = Mangle::None;  // the reply's body spoiled, sent whole as a 200
    int times = -1;

    bool any() const {
        return delaySeconds > 0 || errorCode || closeConnection || httpStatus || truncateAfter || stallAfter || body ||
               mangle != Mangle::None;
    }
    // Reads the header form; unknown items are ignored.
    static Fault parse(const std::string& text);
    // The items of the header form, each with what it does and an example (the
    // stand-in's help lists them).
    struct Item {
        const char* form;
        const char* help;
        const char* example;
    };
    static const std::vector<Item>& items();
    // The body as `mangle` spoils it (unchanged for None).
    std::string mangled(const std::string& body) const;
};

class FaultKnobs {
public:
    void set(const std::string& command, Fault fault);
    void clear();
    // The fault for this request, counting it against `times`.
    Fault take(const std::string& command);

    // Waits up to `seconds` (real time) unless released first; returns at once after
    // shutdown().
    void hold(double seconds);
    void releaseHeld();
    // Releases only the request held longest (the others stay held).
    void releaseFirstHeld();
    size_t heldCount() const;
    // Waits (real time, at most `timeoutSeconds`) until `count` requests are held.
    bool waitUntilHeld(size_t count, double timeoutSeconds);
    void shutdown();

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::map<std::string, Fault> faults_;
    uint64_t releaseGeneration_ = 0;
    uint64_t nextTicket_ = 0;  // the order in which requests came to be held
    std::set<uint64_t> heldTickets_, releasedTickets_;
    size_t held_ = 0;
    bool shutdown_ = false;
};

}  // namespace standin
