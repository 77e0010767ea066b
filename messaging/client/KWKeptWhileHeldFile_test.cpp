#include "messaging/client/KWKeptWhileHeldFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/base/Files.h"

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

// The side file is outside input: a file too large is not read at all, one past the
// count is read up to it, odd ids are never taken; each says what it left in one line,
// and the file stays as it was.
TEST(KWKeptWhileHeldFileTest, AHostileFileIsNamedInOneLineAndLeftAsItIs) {
    auto message = [](const std::string& target, const std::string& sender = "20001") {
        return R"({"type":1,"target":")" + target + R"(","sender":")" + sender +
               R"(","name":"KW:TxtMsg","content":"{}"})";
    };
    std::string overCount = R"({"messages":[)";
    for (int i = 0; i < 203; ++i) overCount += (i ? "," : "") + message(std::to_string(300 + i));
    overCount += "]}";
    std::string oversized = R"({"drafts":[{"type":1,"target":"302","text":")";
    oversized += std::string(KWKeptWhileHeldFile::kMaxBytes, 'x') + R"("}]})";
    struct Case {
        const char* name;
        std::string text;
        std::optional<size_t> messages;  // taken in; none: the file is not
        std::string said;                // a part of the one line said ("": none)
    };
    const Case cases[] = {
        {"oversized", oversized, std::nullopt, "is larger than 8 MB; it is left as it is"},
        {"not a file of its kind", "[1,2]", std::nullopt, "could not be read; it is left as it is"},
        {"over the count", overCount, 200, ": 3 entries past the 200 kept and 0 unusable ones"},
        {"odd targets",
         R"({"messages":[)" + message("../../20002") + "," + message("302/..") + "," + message("..") + "," +
             message("302", "../20002") + "," + message(std::string(65, '3')) + "," + message("302") + "," +
             message("class-1-20001") + R"(],"drafts":[{"type":1,"target":"../../20002","text":"x"}]})",
         2, ": 0 entries past the 200 kept and 6 unusable ones"},
        {"sound", "{\"messages\":[" + message("302") + "]}", 1, ""},
    };
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kept-hostile-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto path = folder / "kept-while-held.json";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(base::writeFileAtomic(path, c.text));
        std::string said;
        const auto read = KWKeptWhileHeldFile::read(path, 200, &said);
        ASSERT_EQ(read.has_value(), c.messages.has_value());
        if (read) {
            EXPECT_EQ(read->messages.size(), *c.messages);
            for (const auto& m : read->messages) EXPECT_TRUE(KWKeptWhileHeldFile::plainId(m.targetId));
            EXPECT_TRUE(read->drafts.empty());
        }
        EXPECT_EQ(said.find('\n'), std::string::npos);
        if (c.said.empty()) {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
            EXPECT_NE(said.find(path.string()), std::string::npos) << said;
        }
        EXPECT_EQ(base::readFile(path).value_or(""), c.text);  // left as it was
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
