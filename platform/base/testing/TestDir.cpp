#include "platform/base/testing/TestDir.h"

#include <stdlib.h>

#include <string>

#include "platform/base/Files.h"

namespace base {

TestDir::TestDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "cubby-test-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
}

TestDir::~TestDir() {
    if (!path_.empty()) (void)removeAll(path_);
}

}  // namespace base
