#include "platform/web/ScriptEngine.h"

#include <gtest/gtest.h>

namespace web {
namespace {

TEST(ScriptEngineTest, EvaluatesToTextAndReportsErrors) {
    ScriptEngine engine;
    struct Case {
        const char* script;
        const char* text;
    };
    for (auto [script, text] : std::initializer_list<Case>{{"1 + 2", "3"},
                                                           {"'a' + 1", "a1"},
                                                           {"undefined", ""},
                                                           {"null", ""},
                                                           {"var x = 5", ""},
                                                           {"x * 2", "10"},
                                                           {"({})", "[object Object]"},
                                                           {"[1, 'b']", "1,b"},
                                                           {"true", "true"},
                                                           {"'\\u4f60'", "你"},
                                                           {"0.1 + 0.2", "0.30000000000000004"}}) {
        auto r = engine.evaluate(script);
        ASSERT_TRUE(r) << script << ": " << r.error().message;
        EXPECT_EQ(*r, text) << script;
    }
    auto syntax = engine.evaluate("\n\nvar = 1;", "page");
    ASSERT_FALSE(syntax);
    EXPECT_NE(syntax.error().message.find("SyntaxError"), std::string::npos) << syntax.error().message;
    auto thrown = engine.evaluate("throw 'plain'");
    ASSERT_FALSE(thrown);
    EXPECT_EQ(thrown.error().message, "plain");
    EXPECT_TRUE(engine.evaluate("function f() { f(); } try { f(); } catch (e) { 'caught' }"));
}

TEST(ScriptEngineTest, NativeFunctionsReadArgumentsAsTheBridgeDoes) {
    ScriptEngine engine;
    std::vector<ScriptArguments::Value> seen;
    engine.defineFunction("probe", [&](const ScriptArguments& a) {
        seen = a.values();
        return std::optional<std::string>(std::to_string(a.count()));
    });
    engine.defineFunction("nothing", [](const ScriptArguments&) { return std::nullopt; });
    EXPECT_EQ(
        *engine.evaluate("probe(1, '7', 3.9, -2.5, 4294967297, 'x', null, true, {valueOf: function() { return 9; }})"),
        "9");
    ASSERT_EQ(seen.size(), 9u);
    int expected[] = {1, 7, 3, -2, 1, 0, 0, 1, 9};
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(seen[i].int32, expected[i]) << i;
    EXPECT_EQ(seen[1].text, "7");
    EXPECT_TRUE(seen[1].isString);
    EXPECT_EQ(seen[6].text, "");
    EXPECT_TRUE(seen[7].boolean);
    EXPECT_EQ(*engine.evaluate("typeof nothing()"), "undefined");
    EXPECT_EQ(ScriptArguments({}).int32(2), 0);
}

TEST(ScriptEngineTest, APageCannotTakeMoreThanItsMemory) {
    ScriptEngine engine;
    auto r = engine.evaluate("var keep = 'x'; while (true) keep = keep + keep;");
    ASSERT_FALSE(r);
    EXPECT_LE(engine.memoryUsed(), ScriptEngine::kMemoryLimit);
    EXPECT_TRUE(engine.evaluate("keep = null; 'still works'"));
}

}  // namespace
}  // namespace web
