// Resources: where the application's own resources (images, fonts configuration,
// string tables, sounds) are found. The folder is chosen once at start: the
// environment variable CUBBY_RESOURCES if set, otherwise the build's resources folder.
// Tests may set another. Any thread may read it; set it before other threads run.
#pragma once

#include <filesystem>

namespace gfx {

class Resources {
public:
    static std::filesystem::path folder();
    static void setFolder(std::filesystem::path folder);
    // folder()/images
    static std::filesystem::path imagesFolder();
};

}  // namespace gfx
