// SampleWorld: the world the program ships for a parent with no server of her own. The
// installed program is started from the menu with no options: when no server is
// configured (no --server or --navi, no server in the file CUBBY_CONFIG names), it
// starts the stand-in servers installed beside it (cubby-standin) as its own child on
// free loopback ports and points itself at them, says so in one line, and ends them at
// its own end.
//
// The world's data is copied once into her home (<home>/sample-world/data), and the
// stand-in reads that copy at every start, so the world is hers from one start to the
// next; what the stand-in says goes to <home>/sample-world/standin.log.
//
// Nothing outlives the program, whatever its end: the child asks the kernel for
// SIGKILL when the program's main thread goes (PR_SET_PDEATHSIG, so a kill -9 of the
// program takes the world with it), and it reads a pipe whose only writer is the
// program, whose closing at any end of the program ends it too. A normal end asks it
// with SIGTERM and waits a bounded time before SIGKILL. Main thread only (the
// child's death signal follows the thread that started it).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/base/Result.h"

namespace app {

// True when a server was configured: the application server's or the navigation
// server's address is not the built-in one.
bool serverConfigured();

class SampleWorld {
public:
    // How long the stand-in may take to say its addresses (a busy machine, a sanitizer
    // build), and how long its end may take before it is killed.
    static constexpr double kReadyWithin = 60;
    static constexpr double kEndWithin = 5;

    // Starts the stand-in beside this program on the sample data copied into `folder`
    // (copied from the installed sample data on the first start), waits for its
    // addresses and sets them in the configuration. Fails with the reason (the
    // stand-in's own words are in folder/standin.log); gives up the wait as soon as
    // `giveUp` says so (the program was asked to end meanwhile).
    static base::Result<std::unique_ptr<SampleWorld>> start(const std::filesystem::path& folder,
                                                            const std::function<bool()>& giveUp);
    ~SampleWorld();

    SampleWorld(const SampleWorld&) = delete;
    SampleWorld& operator=(const SampleWorld&) = delete;

    const std::string& server() const { return server_; }
    const std::string& navigation() const { return navigation_; }
    pid_t pid() const { return pid_; }

private:
    SampleWorld() = default;
    pid_t pid_ = -1;
    int lifeline_ = -1;  // the write end of the stand-in's standard input
    std::string server_, navigation_;
};

}  // namespace app
