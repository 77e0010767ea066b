// Resources: where the application's own resources (images, fonts configuration,
// strings tables, property lists, sounds) are found. The folder is chosen once at start: the
// environment variable CUBBY_RESOURCES if set, otherwise the one beside the program:
// <prefix>/share/cubby when installed, build/resources in the build tree (the build's
// resources folder as it was built, only when neither is there).
// Tests may set another. Any thread may read it; set it before other threads run.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/base/StringsTable.h"

namespace gfx {

class Resources {
public:
    static std::filesystem::path folder();
    static void setFolder(std::filesystem::path folder);
    // folder()/images
    static std::filesystem::path imagesFolder();
    // The strings table folder()/strings/<name>.strings, read once per folder; an
    // empty table (every key gives itself) when it is missing or malformed.
    static std::shared_ptr<const base::StringsTable> stringsTable(std::string_view name);
    // The text of `key` in the table `name`; the key itself when the table lacks it.
    static std::string localizedString(std::string_view key, std::string_view name);
};

}  // namespace gfx
