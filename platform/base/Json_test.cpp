/*
 * Pins the loose reading rules of the JSON readers and the limits of the parser. The conversion
 * tests mostly run a table of inputs and expected results through one reader and print the failing
 * value as JSON; the others build small documents and query them by key. Values at a boundary and
 * just past it stand next to ordinary ones. The tests share no state and can run in any order.
 */
#include "platform/base/Json.h"

#include <gtest/gtest.h>

#include <limits>

namespace base {
namespace {

TEST(JsonTest, IntValueReadsTheLeadingDecimalIntegerOfTextsAndTheValueOfNumbers) {
    const long long max = std::numeric_limits<long long>::max();
    const long long min = std::numeric_limits<long long>::min();
    struct Case {
        Json value;
        long long expected;
    };
    // The row "-9223372036854775808" reaches the minimum without overflowing, unlike the longer
    // one above it. The text "3.9" gives 3 because reading stops at the point, while the number
    // 3.9 is cut by a cast.
    const std::vector<Case> cases = {
        {"12", 12},
        {"  42abc", 42},  // leading blanks skipped, stops at the first non-digit
        {"\t-7", -7},
        {"+5", 5},
        {"- 3", 0},  // a sign must touch its digits
        {"abc", 0},
        {"", 0},
        {"3.9", 3},
        {"0010", 10},
        {"99999999999999999999", max},  // saturates
        {"-99999999999999999999", min},
        {"-9223372036854775808", min},
        {17, 17},
        {-4, -4},
        {3.9, 3},  // cut towards zero
        {-3.9, -3},
        {1e30, max},
        {true, 1},
        {false, 0},
        {nullptr, 0},
        {Json::array({1}), 0},
        {Json::object(), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(intValue(c.value), c.expected) << c.value.dump();
}

TEST(JsonTest, Int32ValueSaturatesToThe32BitRange) {
    // This is 2^32, whose low 32 bits are all zero: plain narrowing would give 0, not the maximum.
    EXPECT_EQ(int32Value(Json("4294967296")), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(int32Value(Json("-4294967296")), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(int32Value(Json("2147483647")), 2147483647);
    EXPECT_EQ(int32Value(Json{{"statusId", "10"}}, "statusId"), 10);
}

TEST(JsonTest, StringValueTakesNumbersAsTheirDecimalTextAndOtherKindsAsAbsent) {
    struct Case {
        Json value;
        std::optional<std::string> expected;
    };
    // The expected side is optional, so an empty text, which is present, stays distinct from null,
    // which is absent. 18446744073709551615 is beyond the signed range and would be rounded if it
    // went through a double.
    const std::vector<Case> cases = {
        {"abc", "abc"},
        {"", ""},
        {12, "12"},
        {-12, "-12"},
        {Json(18446744073709551615ull), "18446744073709551615"},
        {3.5, "3.5"},
        {0.1, "0.1"},
        {-2.25, "-2.25"},
        {2.0, "2"},  // a whole double has no fraction
        {1e21, "1e+21"},
        {true, "1"},
        {nullptr, std::nullopt},
        {Json::array(), std::nullopt},
        {Json::object(), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(stringValue(c.value), c.expected) << c.value.dump();
}

TEST(JsonTest, DictionaryReadersTreatMissingKeysAndNonObjectsAlike) {
    // A braced list becomes an object when every entry is a pair starting with a text; {1, 2} is
    // not such a list, so nums is an array.
    Json reply = {{"errorCode", 0}, {"token", "t1"}, {"list", "not an array"}, {"nums", {1, 2}}};
    EXPECT_EQ(stringValue(reply, "errorCode"), "0");
    EXPECT_EQ(stringValue(reply, "missing"), std::nullopt);
    EXPECT_EQ(stringOrEmpty(reply, "missing"), "");
    EXPECT_EQ(intValue(reply, "missing"), 0);
    EXPECT_EQ(intValue(Json::array({1, 2}), "errorCode"), 0);
    EXPECT_TRUE(arrayMember(reply, "list").empty());
    EXPECT_EQ(arrayMember(reply, "nums").size(), 2u);
    // token is a text, so this is the shared empty object and not the member.
    EXPECT_TRUE(objectMember(reply, "token").is_object());
    EXPECT_EQ(member(Json("text"), "x"), nullptr);
}

TEST(JsonTest, ParseJsonAcceptsAnyValueAndRefusesMalformedText) {
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(parseJson(R"({"a":[1,"2",null]})"), (Json{{"a", {1, "2", nullptr}}}));
    EXPECT_EQ(parseJson("\"x\""), Json("x"));
    // In order: no value, an unclosed object, a key without a value, a trailing comma, a cut
    // literal, and text after a complete value.
    for (const char* bad : {"", "{", "{\"a\":}", "[1,]", "nul", "{} x"}) EXPECT_EQ(parseJson(bad), std::nullopt) << bad;
    // Object keys keep their order, as the server sent them.
    EXPECT_EQ(parseJson(R"({"z":1,"a":2})")->begin().key(), "z");
}

TEST(JsonTest, ParseJsonRefusesNestingPastTheLimitWithoutRecursing) {
    // Repeats the constant of Json.cpp, which its unnamed namespace hides from here; the two must
    // change together.
    constexpr int kMaxJsonDepth = 256;  // the deepest document the parser takes
    // For example, nested(2, "[", "", "]") gives [[]].
    auto nested = [](int depth, const std::string& open, const std::string& inner, const std::string& close) {
        std::string text;
        for (int i = 0; i < depth; ++i) text += open;
        text += inner;
        for (int i = 0; i < depth; ++i) text += close;
        return text;
    };
    // A 40 KB login reply of depth 20,000 once overflowed the stack when copied.
    EXPECT_FALSE(parseJson(nested(20000, "[", "", "]")));
    EXPECT_FALSE(parseJson(nested(20000, "{\"a\":", "1", "}")));
    EXPECT_FALSE(parseJson(nested(20000, "[", "", "")));  // unclosed as well
    // One level past the limit; together with the 256 levels accepted next, this fixes the
    // boundary exactly.
    EXPECT_FALSE(parseJson(nested(kMaxJsonDepth + 1, "[", "", "]")));
    auto deepest = parseJson(nested(kMaxJsonDepth, "[", "", "]"));
    ASSERT_TRUE(deepest);
    Json copy = *deepest;  // a value within the limit copies and prints safely
    // 256 opening and 256 closing brackets with nothing between them make 512 characters.
    EXPECT_EQ(copy.dump().size(), size_t(2 * kMaxJsonDepth));
    // Brackets inside strings, escaped quotes included, are text, not nesting.
    const std::string inString = "{\"s\":\"" + std::string(5000, '[') + "\\\"{\"}";
    auto parsed = parseJson(inString);
    ASSERT_TRUE(parsed);
    // 5000 brackets, the unescaped quote and the brace make 5002.
    EXPECT_EQ((*parsed)["s"].get<std::string>().size(), 5002u);
}

TEST(JsonTest, DoubleValueReadsTheLeadingNumberOfTexts) {
    EXPECT_DOUBLE_EQ(doubleValue(Json(" 3.5s")), 3.5);
    EXPECT_DOUBLE_EQ(doubleValue(Json("-0.25")), -0.25);
    EXPECT_DOUBLE_EQ(doubleValue(Json("x1")), 0.0);
    EXPECT_DOUBLE_EQ(doubleValue(Json(7)), 7.0);
    EXPECT_DOUBLE_EQ(doubleValue(Json{{"t", "1700000000"}}, "t"), 1700000000.0);
}

TEST(JsonTest, BoolValueFollowsTheTextRuleOfLeadingCharacters) {
    struct Case {
        Json value;
        bool expected;
    };
    // " +007" passes a blank, the sign and two zeros before the 7 decides. "NO" and "false" are
    // false only because N and f are not among the accepted letters.
    const std::vector<Case> cases = {
        {true, true},     {false, false},
        {1, true},        {0, false},
        {0.5, true},      {"YES", true},
        {"yes", true},    {"true", true},
        {"T", true},      {"1", true},
        {" +007", true},  {"-1", true},
        {"0", false},     {"000", false},
        {"NO", false},    {"false", false},
        {"", false},      {"  ", false},
        {"x1", false},    {"0x", false},
        {nullptr, false}, {Json::object(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(boolValue(c.value), c.expected) << c.value.dump();
    EXPECT_TRUE(boolValue(Json{{"on", "Y"}}, "on"));
    EXPECT_FALSE(boolValue(Json{{"on", "Y"}}, "off"));
}

TEST(JsonTest, StringOrJsonTextReadsNestedValuesAsTheirJsonText) {
    const Json dict =
        Json::parse(R"({"extra":{"url":"http://x/a?b=1","n":[1,2]},"list":["a"],"t":"plain","n":3,"z":null})");
    // The inner keys come out in the order they were read, url before n, with no blanks added.
    EXPECT_EQ(stringOrJsonText(dict, "extra"), R"({"url":"http://x/a?b=1","n":[1,2]})");
    EXPECT_EQ(stringOrJsonText(dict, "list"), R"(["a"])");
    EXPECT_EQ(stringOrJsonText(dict, "t"), "plain");
    EXPECT_EQ(stringOrJsonText(dict, "n"), "3");
    EXPECT_EQ(stringOrJsonText(dict, "z"), std::nullopt);
    EXPECT_EQ(stringOrJsonText(dict, "missing"), std::nullopt);
    // The text reads back as the same object.
    EXPECT_EQ(Json::parse(*stringOrJsonText(dict, "extra")), dict["extra"]);
}

}  // namespace
}  // namespace base
