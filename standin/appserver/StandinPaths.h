// StandinPaths: where the stand-in finds what it serves. Installed, beside the
// program: <prefix>/share/cubby-standin/NAME (the sample data, the made homework
// packages, library media and camera movies) and <prefix>/share/cubby (the
// application's web scripts). Run from the build tree, the folders the build made.
#pragma once

#include <filesystem>

namespace standin {

// <program>/../share/cubby-standin/`name` when it is there, else `built`.
std::filesystem::path standinFolder(const char* name, const std::filesystem::path& built);

// The application's web scripts (KWJSBridge.js).
std::filesystem::path webScriptsFolder();

}  // namespace standin
