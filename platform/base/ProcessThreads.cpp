#include "platform/base/ProcessThreads.h"

#include <filesystem>
#include <fstream>
#include <thread>

namespace base {

std::map<long, std::string> processThreads() {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer starts a thread of its own with the process's first thread and
    // keeps it to the end. One started and joined before the first list makes that
    // thread part of every list, so a list taken before any thread of the program and
    // one taken after its threads ended agree.
    static const bool runtimeThreadStarted = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)runtimeThreadStarted;
#endif
    std::map<long, std::string> threads;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::string name;
        std::ifstream(entry.path() / "comm") >> name;
        threads.emplace(std::stol(entry.path().filename().string()), name);
    }
    return threads;
}

}  // namespace base
