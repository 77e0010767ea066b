// processThreads: the threads of this process as the kernel lists them now
// (/proc/self/task), each one's id and name. The application's end checks with it
// that no thread it started outlives it; tests check that an owner joined its threads.
// A sanitizer's own thread is in every list, the first one included.
// Any thread.
#pragma once

#include <map>
#include <string>

namespace base {

std::map<long, std::string> processThreads();

}  // namespace base
