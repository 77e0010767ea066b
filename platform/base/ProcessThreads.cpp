#include "platform/base/ProcessThreads.h"

#include <filesystem>
#include <fstream>

namespace base {

std::map<long, std::string> processThreads() {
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
