#include "platform/base/RuntimeCopy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/base/AppHome.h"
#include "platform/base/Files.h"
#include "platform/base/Keychain.h"
#include "platform/base/testing/TestDir.h"
#include "platform/base/UserDefaults.h"

namespace base {
namespace {

unsigned permissionsOf(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return 0;
    return st.st_mode & 0777;
}

// A home and a desktop session's runtime folder of the test's own. A file the home's
// disk refuses is a folder in its place (a refusal even a process of root's meets):
// the disk "has room" again once that folder goes.
class RuntimeCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* was = std::getenv("XDG_RUNTIME_DIR");
        if (was) saved_ = was;
        ASSERT_TRUE(makePrivateFolders(session()));
        ::setenv("XDG_RUNTIME_DIR", session().c_str(), 1);
        oldRoot_ = AppHome::root();
        AppHome::setRoot(dir_.path() / "home");
    }
    void TearDown() override {
        AppHome::setRoot(oldRoot_);
        if (saved_)
            ::setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }
    fs::path session() const { return dir_.path() / "run"; }
    static void refuse(const fs::path& file) {
        (void)removeAll(file);
        ASSERT_TRUE(makeFolders(file / "in-the-way"));
    }
    static void room(const fs::path& file) { ASSERT_TRUE(removeAll(file)); }

    TestDir dir_;
    std::optional<std::string> saved_;
    fs::path oldRoot_;
};

TEST_F(RuntimeCopyTest, AFileTheDiskRefusesIsKeptPrivatelyInTheSessionAndGoesHomeWithRoom) {
    const fs::path file = AppHome::documents() / "20001" / "kept.json";
    EXPECT_EQ(writeKept(file, "first"), KeptAt::File);
    refuse(file);
    EXPECT_EQ(writeKept(file, "second"), KeptAt::RuntimeCopy);
    const auto copy = runtimeCopyOf(file);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->parent_path().filename(), "20001");
    EXPECT_EQ(permissionsOf(*copy), 0600u);
    EXPECT_EQ(permissionsOf(copy->parent_path()), 0700u);
    bool fromCopy = false;
    EXPECT_EQ(readKept(file, &fromCopy), "second");
    EXPECT_TRUE(fromCopy);
    room(file);
    EXPECT_EQ(writeKept(file, "third"), KeptAt::File);
    EXPECT_FALSE(base::exists(*copy));
    EXPECT_EQ(readKept(file, &fromCopy), "third");
    EXPECT_FALSE(fromCopy);
    forgetKept(file);
    EXPECT_EQ(readKept(file), std::nullopt);
}

// Without a session's runtime folder of hers alone, or for a file outside the home,
// nothing is kept beside the home.
TEST_F(RuntimeCopyTest, NothingIsKeptWhereThereIsNoPrivateRuntimeFolder) {
    const fs::path file = AppHome::preferences() / "x.json";
    refuse(file);
    const fs::path open = dir_.path() / "open";
    ASSERT_TRUE(makeFolders(open));
    ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
    struct Case {
        const char* name;
        std::optional<std::string> session;
    };
    const Case cases[] = {{"unset", std::nullopt},
                          {"relative", "run"},
                          {"open to others", open.string()},
                          {"missing", (dir_.path() / "none").string()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.session)
            ::setenv("XDG_RUNTIME_DIR", c.session->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(writeKept(file, "x"), KeptAt::Nowhere);
    }
    ::setenv("XDG_RUNTIME_DIR", session().c_str(), 1);
    EXPECT_EQ(runtimeCopyOf(dir_.path() / "elsewhere.json"), std::nullopt);
    EXPECT_EQ(writeKept(file, "x"), KeptAt::RuntimeCopy);
}

// The remembered sign-in made on a full disk (the account in the settings, the password
// in the keychain) is there for the next start in the same desktop session, and in
// their own files once there is room.
TEST_F(RuntimeCopyTest, TheRememberedSignInMadeOnAFullDiskIsThereAtTheNextStart) {
    const fs::path keychainFolder = AppHome::library() / "Keychain";
    const fs::path defaultsFile = AppHome::preferences() / "defaults.json";
    {
        Keychain keychain(keychainFolder);
        UserDefaults defaults(defaultsFile);
        refuse(keychain.file());
        refuse(defaultsFile);
        EXPECT_TRUE(keychain.set("password", "123456"));
        defaults.set("account", std::string("zhangxiaoming"));
        EXPECT_TRUE(defaults.synchronize());
        EXPECT_TRUE(keychain.synchronize());
    }
    {
        // The disk still full.
        Keychain keychain(keychainFolder);
        UserDefaults defaults(defaultsFile);
        EXPECT_EQ(keychain.get("password"), "123456");
        EXPECT_EQ(defaults.string("account"), "zhangxiaoming");
    }
    room(keychainFolder / "items.json");
    room(defaultsFile);
    {
        Keychain keychain(keychainFolder);
        UserDefaults defaults(defaultsFile);
        EXPECT_EQ(keychain.get("password"), "123456");
        EXPECT_EQ(defaults.string("account"), "zhangxiaoming");
    }
    EXPECT_FALSE(base::exists(*runtimeCopyOf(keychainFolder / "items.json")));
    EXPECT_FALSE(base::exists(*runtimeCopyOf(defaultsFile)));
    EXPECT_EQ(Keychain(keychainFolder).get("password"), "123456");
    EXPECT_EQ(permissionsOf(keychainFolder / "items.json"), 0600u);
}

}  // namespace
}  // namespace base
