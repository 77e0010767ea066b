// The project's source folder, where test programs find what the tree ships: the
// stand-ins' sample data, the engine's test data. CUBBY_SOURCE_DIR when it is set
// (ctest sets it for every test), else the folder this build was configured from,
// so a test program started by hand from any folder finds the same files. For
// tests only; any thread.
#pragma once

#include <filesystem>

namespace base {

std::filesystem::path sourceDir();

}  // namespace base
