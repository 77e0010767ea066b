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
    // For an owner that lives until the process ends and is never destroyed: the
    // folder is removed when the process exits.
    void removeAtExit() const;

private:
    std::filesystem::path path_;
};

}  // namespace base
