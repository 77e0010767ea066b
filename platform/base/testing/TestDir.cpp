/*
 * Makes a uniquely named folder and deletes it in the destructor, or at process exit from a list
 * that exitLock guards.
 */
#include "platform/base/testing/TestDir.h"

#include <stdlib.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/Files.h"

namespace base {

TestDir::TestDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "cubby-test-XXXXXX").string();
    // mkdtemp fills in the X's in place. If it fails, path_ stays empty and there is nothing to
    // remove later.
    if (::mkdtemp(pattern.data())) path_ = pattern;
}

TestDir::~TestDir() {
    if (!path_.empty()) (void)removeAll(path_);
}

namespace {

std::mutex exitLock;
std::vector<std::filesystem::path>* atExit = nullptr;  // never freed: used at exit

void RemoveAtExit() {
    std::lock_guard<std::mutex> guard(exitLock);
    for (const auto& path : *atExit) (void)removeAll(path);
}

}  // namespace

void TestDir::removeAtExit() const {
    if (path_.empty()) return;
    std::lock_guard<std::mutex> guard(exitLock);
    if (!atExit) {
        atExit = new std::vector<std::filesystem::path>;
        // Registered once, after the list exists, so the handler never meets a null list.
        std::atexit(RemoveAtExit);
    }
    atExit->push_back(path_);
}

}  // namespace base
