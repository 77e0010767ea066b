#include "messaging/client/KWKeptWhileHeldFile.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Read back as written; a file that is not one, or entries missing what they need, are
// left out rather than taken in as something else; the count is bounded.
TEST(KWKeptWhileHeldFileTest, ReadsBackWhatItWroteAndLeavesOutWhatItCannotUse) {
    KWKeptWhileHeldFile kept;
    kept.drafts[{1, "302"}] = "满盘时的草稿";
    kept.messages.push_back({1, "302", "20001", "KW:TxtMsg", R"({"content":"满盘时发"})", 1'790'000'123'456});
    kept.messages.push_back({1, "302", std::nullopt, "KW:ImgMsg", R"({"imageUri":"/h/Held_1"})"});
    EXPECT_EQ(KWKeptWhileHeldFile::decode(kept.encode(), 10), kept);

    struct Case {
        const char* name;
        std::string text;
        size_t drafts, messages;  // read; -1: not a file at all
    };
    const Case cases[] = {
        {"not JSON", "{", size_t(-1), 0},
        {"not an object", "[]", size_t(-1), 0},
        {"empty", "{}", 0, 0},
        {"entries missing fields",
         R"({"drafts":[{"type":1,"text":"x"},{"type":-1,"target":"302","text":"x"},7,{"type":1,"target":"302","text":"ok"}],)"
         R"("messages":[{"type":1,"target":"302","content":"{}"},{"type":1,"target":"302","name":"KW:TxtMsg","content":"{}"}]})",
         1, 1},
        {"more than the limit",
         R"({"messages":[{"type":1,"target":"1","name":"n","content":""},{"type":1,"target":"2","name":"n","content":""},)"
         R"({"type":1,"target":"3","name":"n","content":""}]})",
         0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = KWKeptWhileHeldFile::decode(c.text, 2);
        if (c.drafts == size_t(-1)) {
            EXPECT_FALSE(read);
            continue;
        }
        ASSERT_TRUE(read);
        EXPECT_EQ(read->drafts.size(), c.drafts);
        EXPECT_EQ(read->messages.size(), c.messages);
    }
    EXPECT_EQ(KWKeptWhileHeldFile::pathOf("/d", "../x"), std::nullopt);
    EXPECT_EQ(KWKeptWhileHeldFile::pathOf("/d", "20001"), std::filesystem::path("/d/20001/kept-while-held.json"));
}

}  // namespace
