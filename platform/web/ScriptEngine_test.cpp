/*
 * Runs scripts through real engines and checks both sides of the boundary: the text or error that
 * evaluate() hands back, and the arguments a native function receives. Engines are not shared
 * between tests, but evaluations on one engine share its global, so later scripts can use or
 * release what earlier ones defined. The memory and time tests push a script into a limit, expect
 * an error, then evaluate again on the same engine to show that it goes on. One of them also binds
 * an HTML document, so that text made on the C++ side meets a refused allocation too.
 */
#include "platform/web/ScriptEngine.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/web/DomBinding.h"
#include "platform/web/HtmlDocument.h"

namespace web {
namespace {

TEST(ScriptEngineTest, EvaluatesToTextAndReportsErrors) {
    ScriptEngine engine;
    // The order of the cases matters: "var x = 5" has no completion value and gives "", and "x *
    // 2" then reads that same global and gives 10.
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
    // A thrown value that is not an Error object has no name or line to add, so the message is
    // just its text.
    EXPECT_EQ(thrown.error().message, "plain");
    // Endless recursion ends in an error the script itself can catch, so the run as a whole
    // succeeds.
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
    // The result "9" is the argument count. ToInt32 cuts toward zero (3.9 gives 3, -2.5 gives -2)
    // and wraps at 2^32, so 4294967297 gives 1; 'x' is not a number and gives 0, as does null, and
    // the object is asked through its valueOf.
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
    // Each round needs room for a string twice as long while the old one is still held. One
    // character doubled 26 times is already 64 MiB, the whole limit, so an allocation is refused
    // by then at the latest.
    auto r = engine.evaluate("var keep = 'x'; while (true) keep = keep + keep;");
    ASSERT_FALSE(r);
    EXPECT_LE(engine.memoryUsed(), ScriptEngine::kMemoryLimit);
    // Dropping the big string gives its memory back, which leaves the engine room to run again.
    EXPECT_TRUE(engine.evaluate("keep = null; 'still works'"));
}

// A native function's result, or a page's text, that the engine's memory refuses ends
// the script with an error, and what the native side made for it is let go: nothing is
// left behind (the sanitizer build's leak check names any byte), and the engine goes on.
TEST(ScriptEngineTest, AResultTheEngineRefusesInsideANativeCallIsAnErrorAndLeaksNothing) {
    struct Host : DomBinding::Host {
        std::string href;
        std::string locationHref() const override { return href; }
        void assignLocation(std::string_view) override {}
        void reloadLocation() override {}
        void scheduleTimer(int, double) override {}
        void consoleLog(std::string_view) override {}
    } host;
    // At 256 KiB, four times the room left below, so a single copy of this text cannot fit.
    const std::string big(256 * 1024, 'x');
    host.href = "http://127.0.0.1/" + big;
    std::string markup =
        "<html><head><title>" + big + "</title></head><body><p id=p data-big=" + big + ">" + big + "</p>";
    // Many elements, so that a list of them outgrows the remaining room as well, though each one
    // is tiny.
    for (int i = 0; i < 5000; ++i) markup += "<i></i>";
    auto document = HtmlDocument::parse(markup + "</body></html>");
    ASSERT_TRUE(document);
    ScriptEngine engine;
    DomBinding binding(engine, *document, host);
    engine.defineFunction("big", [&](const ScriptArguments&) { return std::optional<std::string>(big); });
    ASSERT_EQ(*engine.evaluate("document.getElementById('p').id"), "p");
    // Measured after the first binding call, so what that call allocated is already counted and
    // only 64 KiB remain.
    engine.setMemoryLimit(engine.memoryUsed() + 64 * 1024);
    for (const char* script : {"big()", "document.body.innerText", "document.body.textContent", "document.title",
                               "location.href", "document.getElementById('p').getAttribute('data-big')",
                               "document.getElementsByTagName('i')", "document.body.getElementsByTagName('i')"}) {
        auto refused = engine.evaluate(script);
        EXPECT_FALSE(refused) << script;
    }
    engine.setMemoryLimit(ScriptEngine::kMemoryLimit);
    // Both parts are numbers, so they add up: 262144 + 5000 = 267144.
    EXPECT_EQ(*engine.evaluate("big().length + document.getElementsByTagName('i').length"),
              std::to_string(big.size() + 5000));
}

TEST(ScriptEngineTest, AHostileScriptIsStoppedAndTheEngineStillWorks) {
    struct Case {
        const char* name;
        const char* script;
        bool timesOut;  // stopped by the time limit (the pattern by the step cap, or the limit when slow)
    };
    for (const auto& c : std::initializer_list<Case>{
             {"endless loop", "while (true) {}", true},
             {"loop that catches the stop", "for (;;) { try { while (true) {} } catch (e) {} }", true},
             {"recursion that catches its overflow", "function f() { try { f(); } catch (e) { f(); } } f();", true},
             {"native loop", "var b = []; b.length = 1e9; b.join('abc');", true},
             {"backtracking pattern", "/^(a|a)*b$/.test(new Array(31).join('a'))", false},
         }) {
        ScriptEngine engine;
        // Shortened from the default so that the cases which run into the limit end quickly.
        engine.setTimeLimit(0.2);
        auto r = engine.evaluate(c.script);
        ASSERT_FALSE(r) << c.name;
        if (c.timesOut) {
            EXPECT_TRUE(engine.timedOut()) << c.name << ": " << r.error().message;
            EXPECT_NE(r.error().message.find("too long"), std::string::npos) << r.error().message;
        }
        // The next run has its own time.
        auto after = engine.evaluate("var n = 0; for (var i = 0; i < 1000; i++) n += i; n");
        ASSERT_TRUE(after) << c.name << ": " << after.error().message;
        // The sum of 0 to 999 is 999 * 1000 / 2 = 499500, so the loop ran to its end.
        EXPECT_EQ(*after, "499500");
        EXPECT_LE(engine.memoryUsed(), ScriptEngine::kMemoryLimit);
    }
}

}  // namespace
}  // namespace web
