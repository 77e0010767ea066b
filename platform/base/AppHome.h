// AppHome: the application's private home folder and its standard sub-folders
// ("Documents", "Library", "Library/Caches", "tmp"). The root is $CUBBY_HOME, else
// ~/.local/share/cubby; a run or a test may choose another with setRoot() before
// other threads use it. The folders are made when first asked for, owner-only (0700),
// and the root is made owner-only when a process first asks for a folder in it.
// Safe from any thread.
#pragma once

#include <filesystem>

namespace base {

class AppHome {
public:
    static std::filesystem::path root();
    static void setRoot(std::filesystem::path root);

    static std::filesystem::path documents();    // <root>/Documents
    static std::filesystem::path library();      // <root>/Library
    static std::filesystem::path caches();       // <root>/Library/Caches
    static std::filesystem::path preferences();  // <root>/Library/Preferences
    static std::filesystem::path tmp();          // <root>/tmp
};

}  // namespace base
