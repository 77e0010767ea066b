// The reply mappings of the library records and the age band codes.
#include <gtest/gtest.h>

#include "library/AlbumMode.h"
#include "library/LibraryCodes.h"
#include "library/LibraryRequests.h"
#include "library/SearchMode.h"
#include "library/TCateLibMode.h"
#include "library/TreasuryMode.h"
#include "platform/base/Json.h"

namespace library {
namespace {

// Dereferences the result without a check, so `text` has to be valid JSON.
base::Json parse(const char* text) { return *base::parseJson(text); }

// Three records, from a filled one to an empty object; even the empty one must give a record, so
// that rows keep the positions they have in the reply.
TEST(LibraryRecords, ResourcesReadLooselyInReplyOrder) {
    auto list = TCateLibMode::listFromReply(parse(R"({"libraryList":[
        {"libId":"7","libName":"小星星","cate3Name":"儿歌","openTimes":12,"fileSuffix":"MP3",
         "fileMd5":"abc","fileSize":"1.2M","isFavoured":"1","fileUrl":"http://h/a.mp3",
         "isDown":true,"isDowning":true,"extra":"x"},
        {"libId":8,"libName":null,"fileUrl":""},
        {}
    ]})"));
    ASSERT_EQ(list.size(), 3u);
    const auto& a = list[0];
    EXPECT_EQ(a.libId, "7");
    EXPECT_EQ(a.libName, "小星星");
    EXPECT_EQ(a.cate3Name, "儿歌");
    EXPECT_EQ(a.openTimes, "12");  // a number arrives as its text
    EXPECT_EQ(a.fileSuffix, "MP3");
    EXPECT_EQ(a.fileMd5, "abc");
    EXPECT_EQ(a.fileSize, "1.2M");
    EXPECT_EQ(a.isFavoured, "1");
    EXPECT_EQ(a.fileUrl, "http://h/a.mp3");
    // Row state never comes from the reply.
    EXPECT_FALSE(a.isDown);
    EXPECT_FALSE(a.isDowning);

    EXPECT_EQ(list[1].libId, "8");
    // `value_or` accepts a missing field as well as an empty text, so the test leaves open which
    // of the two a null gives.
    EXPECT_EQ(list[1].libName.value_or(""), "");
    EXPECT_EQ(list[1].fileUrl.value_or(""), "");
    EXPECT_EQ(list[2].fileUrl.value_or(""), "");
    EXPECT_EQ(list[2].isFavoured.value_or(""), "");
}

// Covers an empty list, a missing key, a text where the list belongs and a reply that is an array.
// Albums, topics and categories are read from other keys, so for them the first three replies are
// all cases of a missing key.
TEST(LibraryRecords, MissingOrMisshapenListsGiveNoRecords) {
    for (const char* reply : {R"({"libraryList":[]})", R"({})", R"({"libraryList":"x"})", R"([])"}) {
        SCOPED_TRACE(reply);
        EXPECT_TRUE(TCateLibMode::listFromReply(parse(reply)).empty());
        EXPECT_TRUE(AlbumMode::listFromReply(parse(reply)).empty());
        EXPECT_TRUE(SearchMode::listFromReply(parse(reply)).empty());
        EXPECT_TRUE(TreasuryMode::level2ListFromReply(parse(reply)).empty());
    }
}

TEST(LibraryRecords, CategoriesAtTwoLevels) {
    auto level2 = TreasuryMode::level2ListFromReply(parse(R"({"errorCode":0,"cate2List":[
        {"cate2Id":"21","cate2Name":"儿歌","cate3List":[{"cate3Id":"31","cate3Name":"经典"},{"cate3Id":32,"cate3Name":"新歌"}]},
        {"cate2Id":"22","cate2Name":"故事"}
    ]})"));
    ASSERT_EQ(level2.size(), 2u);
    EXPECT_EQ(level2[0].TCateId, "21");
    EXPECT_EQ(level2[0].TCateIdName, "儿歌");
    // The first level-2 category starts out selected, the others do not.
    EXPECT_TRUE(level2[0].Selected);
    EXPECT_FALSE(level2[1].Selected);
    EXPECT_EQ(level2[0].TCateListArr.size(), 2u);
    EXPECT_TRUE(level2[1].TCateListArr.empty());

    // `TCateListArr` holds the nested entries, and `level3List` turns them into records of their
    // own.
    auto level3 = level2[0].level3List();
    ASSERT_EQ(level3.size(), 2u);
    EXPECT_EQ(level3[0].TCateId, "31");
    EXPECT_EQ(level3[1].TCateId, "32");
    EXPECT_EQ(level3[1].TCateIdName, "新歌");
    // Unlike at level 2, the first entry is not selected beforehand.
    EXPECT_FALSE(level3[0].Selected);
    EXPECT_TRUE(level3[0].TCateListArr.empty());
    EXPECT_TRUE(level2[1].level3List().empty());
}

TEST(LibraryRecords, AlbumsAndTopics) {
    // One reply serves both mappings, since each picks its own key. "a&b=c" must come through
    // unchanged: its signs have a meaning in a query string but none in JSON.
    auto reply = parse(R"({"cate3List":[{"cate3Id":"31","cate3Name":"经典","libraryCount":12},
                                        {"cate3Id":"32","cate3Name":"a&b=c","libraryCount":"3"}],
                           "topicList":[{"topicName":"a&b=c","count":5},{"topicName":"儿歌"}]})");
    auto albums = AlbumMode::listFromReply(reply);
    ASSERT_EQ(albums.size(), 2u);
    EXPECT_EQ(albums[0].libraryCount, "12");
    EXPECT_EQ(albums[1].libraryCount, "3");
    EXPECT_EQ(albums[1].cate3Name, "a&b=c");
    auto topics = SearchMode::listFromReply(reply);
    ASSERT_EQ(topics.size(), 2u);
    EXPECT_EQ(topics[0].topicName, "a&b=c");
    EXPECT_EQ(topics[0].count, "5");
    EXPECT_EQ(topics[1].count.value_or(""), "");
}

TEST(LibraryCodes, AgeBandTextToCode) {
    const std::pair<const char*, const char*> cases[] = {
        {"0-3岁", "1"}, {"3-4岁", "2"}, {"4-5岁", "3"}, {"5-6岁", "4"}, {"全部", "5"},
    };
    for (auto [text, code] : cases) EXPECT_EQ(LibraryCodes::ageCodeForBand(text), code) << text;
    // A text that looks like a band but is not in the table, and an empty one, must give no code
    // at all, not the first or the nearest.
    EXPECT_FALSE(LibraryCodes::ageCodeForBand("6-7岁"));
    EXPECT_FALSE(LibraryCodes::ageCodeForBand(""));
}

TEST(LibraryRecords, ALongReplyIsLoggedAsItsLengthAndAPrefix) {
    // Below the 200-byte limit a reply is logged unchanged, without the length in front.
    const base::Json small = parse(R"({"errorCode":"0"})");
    EXPECT_EQ(LibraryRequests::forLog(small), small.dump());
    base::Json big = base::Json::object();
    big["libraryList"] = std::string(3 << 20, 'x');
    const std::string line = LibraryRequests::forLog(big);
    // 16 bytes of length note, 200 of the reply and 3 for the ellipsis make 219.
    EXPECT_LT(line.size(), 300u);
    // `rfind` from position 0 can match at the start alone, so this is a "starts with" check; the
    // length named is that of the whole reply.
    EXPECT_EQ(line.rfind("(" + std::to_string(big.dump().size()) + " bytes) {\"libraryList\":\"xxx", 0), 0u);
    // Cut between characters, never inside one: "星" is three bytes.
    std::string stars;
    for (int i = 0; i < 200; ++i) stars += "星";
    // The text before the first star takes 6 bytes, so byte 200 is 194 bytes into the stars, the
    // last byte of one. The cut moves back to 198 and keeps 64 stars, 192 bytes.
    const std::string cut = LibraryRequests::forLog(base::Json{{"n", stars}});
    // Leaves the stars and the 3-byte ellipsis, 195 bytes. A cut at 200 would leave 197, which 3
    // does not divide.
    const std::string kept = cut.substr(cut.find("{\"n\":\"") + 6);
    EXPECT_EQ(kept.size() % 3, 0u) << kept;  // whole characters and the closing ellipsis
}

}  // namespace
}  // namespace library
