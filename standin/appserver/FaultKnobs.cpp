/*
 * Turns a fault's text form into settings, spoils reply bodies, and keeps the faults waiting for
 * each command. A request takes its fault with take and may then wait in hold until time runs out,
 * a release or shutdown. One mutex guards all the shared state, and one condition variable serves
 * both the held requests and the tests waiting for them.
 */
#include "standin/appserver/FaultKnobs.h"

#include <chrono>
#include <sstream>

#include "platform/base/Json.h"

namespace standin {

// Allocated once and never freed, so the reference stays valid even while statics are destroyed at
// exit.
const std::vector<Fault::Item>& Fault::items() {
    static const auto* items = new std::vector<Item>{
        {"delay=SECONDS", "hold the reply back", "delay=2"},
        {"errorCode=CODE", "answer this \"errorCode\"", "errorCode=10005"},
        {"close", "close the connection without answering", "close"},
        {"status=N", "answer this HTTP status", "status=500"},
        {"truncate=BYTES", "cut the body short after BYTES", "truncate=100"},
        {"stall=BYTES", "pause the body after BYTES (at most 30 s)", "stall=100"},
        {"body=TEXT", "answer 200 with this body (no commas)", "body=not json"},
        {"mangle=half|bytes|types", "answer 200 with the reply's body spoiled", "mangle=types"},
        {"times=N", "only for the next N requests (with another item)", "close,times=1"},
    };
    return *items;
}

Fault Fault::parse(const std::string& text) {
    Fault fault;
    std::stringstream items(text);
    std::string item;
    // Splitting comes first, which is why a body text cannot contain a comma.
    while (std::getline(items, item, ',')) {
        const auto first = item.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        item = item.substr(first, item.find_last_not_of(' ') - first + 1);
        // Only the first "=" separates, so "body=a=b" gives the value "a=b".
        const auto eq = item.find('=');
        const std::string key = item.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : item.substr(eq + 1);
        // The conversions throw before the assignment, so a field with a bad number keeps its
        // earlier value and the remaining items are still read.
        try {
            if (key == "delay") fault.delaySeconds = std::stod(value);
            if (key == "errorCode") fault.errorCode = value;
            if (key == "close") fault.closeConnection = true;
            if (key == "status") fault.httpStatus = std::stoi(value);
            if (key == "truncate") fault.truncateAfter = std::stoll(value);
            if (key == "stall") fault.stallAfter = std::stoll(value);
            if (key == "body") fault.body = value;
            if (key == "mangle")
                fault.mangle = value == "half"    ? Mangle::Half
                               : value == "bytes" ? Mangle::Bytes
                               : value == "types" ? Mangle::Types
                                                  : Mangle::None;
            if (key == "times") fault.times = std::stoi(value);
        } catch (const std::exception&) {
            // a malformed number leaves that item out
        }
    }
    return fault;
}

std::string Fault::mangled(const std::string& body) const {
    switch (mangle) {
        case Mangle::None:
            return body;
        case Mangle::Half:
            // Rounds down: a body of 7 bytes keeps 3.
            return body.substr(0, body.size() / 2);
        case Mangle::Bytes: {
            // The same bytes every time, none of them a JSON start.
            std::string bytes(std::max<size_t>(body.size(), 64), '\0');
            uint32_t state = 2463534242u;
            for (char& c : bytes) {
                // A xorshift step; its state must start at a value other than zero, or it would
                // stay zero.
                state ^= state << 13, state ^= state >> 17, state ^= state << 5;
                // Setting the top bit keeps each byte in 0x80 to 0xff, outside ASCII. An empty
                // body still becomes 64 such bytes.
                c = static_cast<char>(0x80 | (state & 0x7f));
            }
            return bytes;
        }
        case Mangle::Types: {
            auto reply = base::parseJson(body);
            // A body that is not a JSON object has no members to change and goes out as it is.
            if (!reply || !reply->is_object()) return body;
            for (auto& [key, value] : reply->items()) {
                if (key == "errorCode") continue;
                // A text or a number becomes a list holding it; a list or an object, its text.
                value = value.is_array() || value.is_object() ? base::Json(value.dump()) : base::Json::array({value});
            }
            // For example, {"errorCode":"0","n":5,"l":[1]} becomes
            // {"errorCode":"0","n":[5],"l":"[1]"}, with the members possibly in another order.
            return reply->dump();
        }
    }
    return body;
}

void FaultKnobs::set(const std::string& command, Fault fault) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_[command] = std::move(fault);
}

void FaultKnobs::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.clear();
}

// A fault set for the command itself wins over "*", and only the one returned is counted down.
Fault FaultKnobs::take(const std::string& command) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& key : {command, std::string("*")}) {
        auto it = faults_.find(key);
        if (it == faults_.end()) continue;
        Fault fault = it->second;
        // The copy is taken before counting, so with times=1 this request still gets the fault and
        // the next finds none. Zero or a negative number is never counted down.
        if (it->second.times > 0 && --it->second.times == 0) faults_.erase(it);
        return fault;
    }
    return {};
}

void FaultKnobs::hold(double seconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Remembering the generation means releaseHeld frees the requests already waiting, while one
    // that arrives later waits afresh.
    const uint64_t generation = releaseGeneration_;
    const uint64_t ticket = nextTicket_++;
    heldTickets_.insert(ticket);
    ++held_;
    // Wakes waitUntilHeld, which watches the count just raised.
    cv_.notify_all();
    cv_.wait_for(lock, std::chrono::duration<double>(seconds),
                 [&] { return shutdown_ || releaseGeneration_ != generation || releasedTickets_.count(ticket); });
    // Both sets are cleaned on every way out, timeout included, so no ticket lingers.
    heldTickets_.erase(ticket);
    releasedTickets_.erase(ticket);
    --held_;
    cv_.notify_all();
}

void FaultKnobs::releaseHeld() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++releaseGeneration_;
    cv_.notify_all();
}

void FaultKnobs::releaseFirstHeld() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Tickets rise and the set is sorted, so the first is the oldest. One already released but not
    // yet awake is skipped, so two quick calls free two requests.
    for (uint64_t ticket : heldTickets_)
        if (!releasedTickets_.count(ticket)) {
            releasedTickets_.insert(ticket);
            break;
        }
    cv_.notify_all();
}

size_t FaultKnobs::heldCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return held_;
}

// Returns false on timeout; more requests held than asked for also counts as success.
bool FaultKnobs::waitUntilHeld(size_t count, double timeoutSeconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::duration<double>(timeoutSeconds), [&] { return held_ >= count; });
}

void FaultKnobs::shutdown() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Never reset, so later calls to hold return at once.
    shutdown_ = true;
    cv_.notify_all();
}

}  // namespace standin
