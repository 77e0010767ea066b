/*
 * Checks what Keychain keeps on disk: items in a file that only the owner can read, inside a
 * folder that only the owner can enter. Each test works in a TestDir of its own. Where persistence
 * matters, a second Keychain is opened on the same folder, so the value has to come from the file
 * and not from the first object's memory.
 */
#include "platform/base/Keychain.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/base/AppHome.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/testing/TestDir.h"
#include "platform/base/UserDefaults.h"

namespace base {
namespace {

// Permission bits alone, with the file type masked off. A failed stat gives 0, so a missing file
// can't pass a comparison with 0600 or 0700.
unsigned modeOf(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return 0;
    return st.st_mode & 0777;
}

TEST(KeychainTest, ItemsPersistInAnOwnerOnlyFileInAPrivateFolder) {
    TestDir dir;
    fs::path folder = dir.path() / "Keychain";
    {
        Keychain k(folder);
        EXPECT_EQ(k.get("password"), std::nullopt);
        EXPECT_TRUE(k.set("password", "s3cret-&=pwd"));
        EXPECT_TRUE(k.set("other", ""));
        EXPECT_TRUE(k.remove("other"));
        EXPECT_TRUE(k.remove("never-set"));
    }
    Keychain k(folder);
    EXPECT_EQ(k.get("password"), "s3cret-&=pwd");
    EXPECT_EQ(k.get("other"), std::nullopt);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(k.file()), 0600u);
    k.set("password", "");  // emptied on log-out
    // An emptied item still exists: it reads back as "", while a removed one gives nullopt.
    EXPECT_EQ(Keychain(folder).get("password"), "");
}

TEST(KeychainTest, SecretsStayOutOfUserDefaultsAndLogs) {
    TestDir dir;
    auto saved = AppHome::root();
    AppHome::setRoot(dir.path());
    std::string logged;
    setLogSink([&](LogLevel, const std::string& line) { logged += line + "\n"; });
    UserDefaults::standard().set("account", "parent1");
    Keychain::shared().set("password", "Zq9-unique-secret");
    Keychain::shared().get("password");
    setLogSink(nullptr);
    // redact() masks only what follows a secret-bearing key, so a value logged bare would show up
    // here.
    EXPECT_EQ(logged.find("Zq9-unique-secret"), std::string::npos);
    auto defaults = readFile(UserDefaults::standard().file());
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->find("Zq9-unique-secret"), std::string::npos);
    EXPECT_EQ(Keychain::shared().file().parent_path(), dir.path() / "Library/Keychain");
    AppHome::setRoot(saved);
}

TEST(KeychainTest, CorruptFileIsSetAsideAndTheStoreStartsEmpty) {
    TestDir dir;
    fs::path folder = dir.path() / "Keychain";
    // Text that doesn't parse, an item that isn't a string, and a root that isn't an object.
    for (const std::string bad : {"{not json", "{\"password\": 5}", "[]"}) {
        // Each round starts without the folder, so a .corrupt file from the round before can't
        // satisfy the checks.
        ASSERT_TRUE(removeAll(folder));
        ASSERT_TRUE(writeFileAtomic(folder / "items.json", bad));
        Keychain k(folder);
        EXPECT_EQ(k.get("password"), std::nullopt) << bad;
        EXPECT_EQ(readFile(folder / "items.json.corrupt"), bad);
        EXPECT_EQ(modeOf(folder / "items.json.corrupt"), 0600u);
        EXPECT_TRUE(k.set("password", "p"));
        EXPECT_EQ(Keychain(folder).get("password"), "p");
    }
}

TEST(KeychainTest, AFileLeftTooOpenIsTightened) {
    TestDir dir;
    fs::path folder = dir.path() / "Keychain";
    ASSERT_TRUE(writeFileAtomic(folder / "items.json", R"({"password":"p"})", 0644));
    ::chmod(folder.c_str(), 0755);
    Keychain k(folder);
    EXPECT_EQ(k.get("password"), "p");
    EXPECT_EQ(modeOf(folder / "items.json"), 0600u);
    EXPECT_EQ(modeOf(folder), 0700u);
}

}  // namespace
}  // namespace base
