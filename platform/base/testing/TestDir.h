// A fresh private folder under the system's temporary folder, removed with
// everything in it when the object goes. For tests only; any thread.
#pragma once

#include <filesystem>

namespace base {

class TestDir {
public:
    TestDir();
    ~TestDir();
    TestDir(const TestDir&) = delete;
    TestDir& operator=(const TestDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace base
