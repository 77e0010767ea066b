// InstanceSocket: how a second start on a home in use reaches the application that
// runs there with a window. The running one listens on kSocketFile in its home (a
// unix socket, 0600, in the home folder that is its owner's alone); a second start
// connects, asks for the window to come to the front and reads the answer. Only a
// process of the same user is answered (the peer's credentials are checked), and
// the running one never waits on a caller: it answers between two turns of its
// window's loop what is already waiting.
// Main thread only (the listening side); askToFront from any.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace shell {

inline constexpr const char* kSocketFile = "cubby.sock";

class InstanceSocket {
public:
    enum class Answer {
        Raised,    // the window was brought to the front
        NoWindow,  // it runs without one
        NoAnswer,  // nothing listens, or it did not answer in time
    };

    // Listens in `home`, replacing a socket a process that ended left there (the
    // caller holds the home's lock); nullptr when it cannot (the home's path too long
    // for a socket's address, say).
    static std::unique_ptr<InstanceSocket> listen(const std::filesystem::path& home);
    ~InstanceSocket();  // stops listening and removes the socket
    InstanceSocket(const InstanceSocket&) = delete;
    InstanceSocket& operator=(const InstanceSocket&) = delete;

    static constexpr int kRequestWithinMs = 200;
    static constexpr size_t kCallersKept = 16;

    // Takes the callers waiting and what they have sent, and answers every one whose
    // request is whole, without ever waiting: `raise` brings the window to the front
    // and tells whether there is one. Drops a caller past its time, one that sent
    // something else, and one that finds kCallersKept waiting. Returns how many were
    // answered.
    int answerWaiting(const std::function<bool()>& raise);

    // The second start's side: asks the application in `home`, waiting at most
    // `timeoutSeconds` for its answer.
    static Answer askToFront(const std::filesystem::path& home, double timeoutSeconds);

private:
    // A connected caller whose request is not whole yet.
    struct Caller {
        int fd;
        std::chrono::steady_clock::time_point deadline;
        std::string line;
    };

    InstanceSocket(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    // Takes every caller waiting on the socket, of this user, up to kCallersKept.
    void acceptWaiting();
    // Reads what `caller` has sent, without waiting; true when its line is whole or
    // it will send no more (closed, or past the line's bound).
    static bool readSent(Caller& caller);

    int fd_;
    std::filesystem::path path_;
    std::vector<Caller> callers_;
};

}  // namespace shell
