/*
 * Checks the layers of Config on objects of the tests' own, not on the shared one. Such an object
 * starts from the built-in values and reads the environment's file only when told to, so the
 * configuration a test program is started with does not leak into these results. Files to load are
 * written to a temporary folder.
 */
#include "platform/base/Config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "platform/base/Files.h"
#include "platform/base/Json.h"
#include "platform/base/testing/TestDir.h"

namespace base {
namespace {

TEST(ConfigTest, BuiltInDefaultsHaveTheFormsTheApplicationNeeds) {
    Config c;
    struct Case {
        const char* key;
        const char* form;
    };
    // These are forms rather than values, so a default may change without touching the test as
    // long as it keeps its shape; regex_match needs the whole value to fit.
    const std::vector<Case> cases = {
        {"imAppKey", "[a-z0-9]{13}"},      {"pushAppId", "[A-Za-z0-9]{22}"},
        {"pushAppKey", "[A-Za-z0-9]{22}"}, {"pushAppSecret", "[A-Za-z0-9]{22}"},
        {"appServerBase", "http://[^/]+"}, {"naviAddress", "http://[^/]+/navi\\.xml"},
        {"uploadPort", "[0-9]+"},
    };
    for (const auto& k : cases) {
        EXPECT_TRUE(std::regex_match(c.get(k.key), std::regex(k.form))) << k.key << " = " << c.get(k.key);
    }
    EXPECT_EQ(c.get("desKey"), c.get("bundleId"));
    EXPECT_EQ(c.get("no such key"), "");
    EXPECT_EQ(c.getInt("uploadPort"), 80);
    // A value that does not begin with a number yields the caller's fallback, not 0.
    EXPECT_EQ(c.getInt("imAppKey", -1), -1);
}

TEST(ConfigTest, DefaultsInTheBinaryMatchTheShippedFile) {
    const char* source = std::getenv("CUBBY_SOURCE_DIR");
    if (!source) GTEST_SKIP() << "CUBBY_SOURCE_DIR not set";
    auto text = readFile(fs::path(source) / "resources/config/cubby.json");
    ASSERT_TRUE(text);
    auto json = parseJson(*text);
    ASSERT_TRUE(json && json->is_object());
    Config c;
    // stringValue gives no value for an entry it cannot turn into text, and that equals no string,
    // so such an entry in the shipped file fails here.
    for (const auto& [key, value] : json->items()) EXPECT_EQ(c.get(key), stringValue(value)) << key;
}

TEST(ConfigTest, FileAndSetOverrideDefaults) {
    TestDir dir;
    Config c;
    const std::string navi = c.get("naviAddress");
    ASSERT_TRUE(
        writeFileAtomic(dir.path() / "c.json", R"({"appServerBase":"http://127.0.0.1:5555","uploadPort":8080})"));
    EXPECT_TRUE(c.loadFile(dir.path() / "c.json"));
    EXPECT_EQ(c.get("appServerBase"), "http://127.0.0.1:5555");
    // The file holds the number 8080; Config keeps it as text.
    EXPECT_EQ(c.get("uploadPort"), "8080");
    EXPECT_EQ(c.get("naviAddress"), navi);  // untouched keys keep their defaults
    // Which keys were given (a server configured or not) is told apart from the defaults.
    EXPECT_FALSE(c.isBuiltIn("appServerBase"));
    EXPECT_TRUE(c.isBuiltIn("naviAddress"));

    // Valid JSON, but an array: this reaches the object check, not the parser's refusal.
    ASSERT_TRUE(writeFileAtomic(dir.path() / "bad.json", R"(["not", "an", "object"])"));
    EXPECT_FALSE(c.loadFile(dir.path() / "bad.json"));
    EXPECT_FALSE(c.loadFile(dir.path() / "missing.json"));
    EXPECT_EQ(c.get("appServerBase"), "http://127.0.0.1:5555");

    c.set("naviAddress", "http://127.0.0.1:1/navi.xml");
    EXPECT_EQ(c.get("naviAddress"), "http://127.0.0.1:1/navi.xml");
    EXPECT_FALSE(c.isBuiltIn("naviAddress"));
    c.resetToDefaults();
    // This object has not loaded an environment file yet, so the reset returns to the built-in
    // value alone.
    EXPECT_EQ(c.get("naviAddress"), navi);
    EXPECT_TRUE(c.isBuiltIn("naviAddress"));
    EXPECT_TRUE(c.isBuiltIn("appServerBase"));

    ::setenv("CUBBY_CONFIG", (dir.path() / "c.json").c_str(), 1);
    EXPECT_TRUE(c.loadEnvironmentFile());
    // The reset had dropped this address, so it can only have come back through the environment's
    // file.
    EXPECT_EQ(c.get("appServerBase"), "http://127.0.0.1:5555");
    ::unsetenv("CUBBY_CONFIG");
    EXPECT_FALSE(c.loadEnvironmentFile());
}

}  // namespace
}  // namespace base
