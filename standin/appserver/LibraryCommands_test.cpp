/*
 * Drives the library commands over HTTP against a server holding the sample catalogue and compares
 * the replies with known records. In the fixture, raw sends a command with a token the caller
 * picks, get sends it with the fixture's current token and parses the reply, and ids cuts a list
 * down to one field per item. Assigning token changes the session that later get calls use.
 * Favourites and downloads change while a test runs, so the order of requests inside a test
 * matters. The HTML page test calls fileBytes directly and needs no server.
 */
#include "standin/appserver/LibraryCommands.h"

#include <gtest/gtest.h>

#include "standin/appserver/testing/SampleServerTest.h"

namespace standin {
namespace {

// The sample catalogue, signed in as the first sample account.
class LibraryCommandsTest : public SampleServerTest {
protected:
    // "Common.action?<command>&tokenId=<token><rest>"
    httplib::Result raw(const std::string& command, const std::string& rest, const std::string& withToken) {
        // The command is a bare key without a value. The rest is appended unchanged, so it must
        // bring its own leading "&".
        return client->Get("/pallido/mobile/Common.action?" + command + "&tokenId=" + withToken + rest);
    }
    base::Json get(const std::string& command, const std::string& rest = "") {
        auto res = raw(command, rest, token);
        EXPECT_TRUE(res);
        // A failed request or a body that is not JSON becomes null. The HTTP status is not looked
        // at here, so tests that need it use raw.
        return res ? base::parseJson(res->body).value_or(nullptr) : nullptr;
    }
    // Keeps the order of the reply, so comparing with an Ids value checks order as well as
    // membership. The defaults fit resource lists; categories, albums and topics pass their own
    // list and key.
    static std::vector<std::string> ids(const base::Json& reply, const char* list = "libraryList",
                                        const char* key = "libId") {
        std::vector<std::string> out;
        for (const auto& item : reply[list]) out.push_back(base::stringOrEmpty(item, key));
        return out;
    }
    using Ids = std::vector<std::string>;
};

TEST_F(LibraryCommandsTest, EveryCommandRefusesAStaleToken) {
    // The copy must be taken before the next line overwrites token: the second sign-in ends the
    // first session, which leaves this value stale.
    const std::string stale = token;
    token = signIn("zhangxiaoming", "123456");  // signed in elsewhere
    for (const char* command :
         {"getCagetInfo", "getLibraryByCate2", "getLibraryByCate3", "downloadLibraryFile", "favourLibrary",
          "getFavouredLibraryList", "getDownloadedLibraryList", "getHottestLibrarySearchTopics", "getSearchResults"}) {
        SCOPED_TRACE(command);
        // Uses raw because get would send the new, current token.
        auto res = raw(command, "&libId=1001&cate1Id=1", stale);
        ASSERT_TRUE(res);
        EXPECT_EQ(base::stringOrEmpty(base::parseJson(res->body).value_or(nullptr), "errorCode"), "10005");
    }
}

TEST_F(LibraryCommandsTest, CategoriesOfEachFirstLevelAtTwoLevels) {
    const base::Json tree = get("getCagetInfo", "&cate1Id=1");
    EXPECT_EQ(tree["errorCode"], "0");  // text, as in every reply
    EXPECT_EQ(ids(tree, "cate2List", "cate2Id"), (Ids{"11", "12"}));
    EXPECT_EQ(tree["cate2List"][0]["cate3List"].size(), 9u);  // more than a grid's 8
    EXPECT_EQ(tree["cate2List"][0]["cate3List"][1]["cate3Name"], "英文儿歌");
    // A first-level id without categories gives an empty tree.
    EXPECT_TRUE(get("getCagetInfo", "&cate1Id=9")["cate2List"].empty());
}

TEST_F(LibraryCommandsTest, ResourceListsByCategoryAndAgeBand) {
    struct Case {
        const char* command;
        const char* query;
        Ids expected;
    };
    // Album 111 shows how the band filters: it holds 1001 and 1002, band 1 gives both, band 2
    // gives only 1001, and band 5 stands for every band and gives both again. The expected order
    // is not id order: in the first case 1004 comes after 1007.
    const Case cases[] = {
        // A tab before its level-2 choice sends an empty cate2Id.
        {"getLibraryByCate2", "&ageCate=1&cate1Id=1&cate2Id=&libraryType=1", {"1001", "1002", "1005", "1007", "1004"}},
        {"getLibraryByCate2",
         "&ageCate=2&cate1Id=1&cate2Id=11&libraryType=1",
         {"1001", "1003", "1006", "1007", "1008", "1011"}},
        {"getLibraryByCate2", "&ageCate=4&cate1Id=2&cate2Id=21&libraryType=1", {}},
        // The age-band lists send cate2Id "0".
        {"getLibraryByCate2", "&ageCate=1&cate1Id=4&cate2Id=0&libraryType=1", {"4001"}},
        {"getLibraryByCate2", "&ageCate=5&cate1Id=3&cate2Id=0&libraryType=1", {"3001", "3003", "3002"}},
        {"getLibraryByCate3", "&ageCate=1&cate1Id=1&cate2Id=11&cate3Id=111&libraryType=1", {"1001", "1002"}},
        {"getLibraryByCate3", "&ageCate=2&cate1Id=1&cate2Id=11&cate3Id=111&libraryType=1", {"1001"}},
        // The album page: every band, any first and second level.
        {"getLibraryByCate3", "&ageCate=5&cate1Id=0&cate2Id=0&cate3Id=111&libraryType=1", {"1001", "1002"}},
    };
    for (const auto& c : cases) {
        // Names the failing row, since all rows share one assertion.
        SCOPED_TRACE(std::string(c.command) + c.query);
        EXPECT_EQ(ids(get(c.command, c.query)), c.expected);
    }
}

TEST_F(LibraryCommandsTest, ResourcesCarryTheRowValuesOfEachKind) {
    const base::Json list = get("getLibraryByCate2", "&ageCate=5&cate1Id=1&cate2Id=11&libraryType=1")["libraryList"];
    // Stops the test on a wrong size, because list[0] and list[1] are read below without a further
    // check.
    ASSERT_EQ(list.size(), 10u);  // every album of 儿歌 has its songs
    const base::Json& star = list[0];
    EXPECT_EQ(star["libName"], "小星星");
    EXPECT_EQ(star["cate3Name"], "经典儿歌");
    EXPECT_EQ(star["fileSuffix"], "mp3");
    EXPECT_EQ(star["isFavoured"], "1");
    // The address is absolute and starts with the running server's own base URL, so the expected
    // value is built from it too.
    EXPECT_EQ(star["fileUrl"], server->baseUrl() + "/standin/library/1001.mp3");
    EXPECT_EQ(list[1]["fileUrl"], "");  // no online play
    EXPECT_EQ(list[1]["isFavoured"], "0");
    // Counts and sizes such as openTimes and fileSize must also arrive as JSON text; a number
    // would fail here.
    for (const auto& item : list)
        for (const char* key : {"libId", "libName", "cate3Name", "openTimes", "fileSuffix", "fileMd5", "fileSize",
                                "isFavoured", "fileUrl"})
            EXPECT_TRUE(item[key].is_string()) << key;

    // Online play is served without a session.
    auto online = client->Get("/standin/library/1001.mp3");
    ASSERT_TRUE(online);
    EXPECT_EQ(online->status, 200);
    EXPECT_EQ(online->get_header_value("Content-Type"), "audio/mpeg");
}

TEST_F(LibraryCommandsTest, DownloadServesTheFileWithItsLengthAndRecordsIt) {
    struct Case {
        const char* libId;
        const char* contentType;
        size_t length;  // 0: not fixed (an HTML page)
    };
    const Case cases[] = {
        {"1004", "audio/mpeg", 150000},
        {"2001", "video/mp4", 600000},
        {"3001", "text/html;charset=UTF-8", 0},
        {"3002", "application/octet-stream", 30000},  // a kind the application refuses to open
    };
    // The order of the cases matters: each download is recorded, and the list compared at the end
    // expects 1004, 2001, 3001 and 3002 from this loop, followed by 3003 and 1001 from the
    // requests after it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.libId);
        // The application's request carries two "&" before libId.
        auto res = raw("downloadLibraryFile", std::string("&&libId=") + c.libId, token);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(res->get_header_value("Content-Type"), c.contentType);
        // Compared with the body received, so the header is checked for the HTML page too, whose
        // length is not fixed in the table.
        EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(res->body.size()));
        if (c.length) {
            EXPECT_EQ(res->body.size(), c.length);
        }
    }
    auto picture = raw("downloadLibraryFile", "&&libId=3003", token);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->get_header_value("Content-Type"), "image/jpeg");
    EXPECT_EQ(picture->body.substr(0, 3), "\xFF\xD8\xFF");  // a JPEG picture
    auto mp3 = raw("downloadLibraryFile", "&&libId=1001", token);
    ASSERT_TRUE(mp3);
    EXPECT_EQ(mp3->body.substr(0, 2), "\xFF\xFB");  // an MPEG audio frame
    // An unknown id must be refused and must leave no entry in the downloads compared next.
    EXPECT_NE(raw("downloadLibraryFile", "&&libId=9999", token)->status, 200);

    // Each resource once, in the order last downloaded ("1004" was there already).
    EXPECT_EQ(ids(get("getDownloadedLibraryList")), (Ids{"1004", "2001", "3001", "3002", "3003", "1001"}));
}

// A page is its title and its paragraphs, each written as text: a name or a line with
// markup characters reads as it was written, and a page with no paragraphs is its title.
TEST(LibraryPageTest, AnHtmlResourceIsItsTitleAndItsParagraphsAsText) {
    const std::string head = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>";
    // The suffix is in capitals here and in small letters below, so the kind has to be recognised
    // in either case. The name appears twice, in the title and in the heading, and must be escaped
    // in both.
    EXPECT_EQ(LibraryCommands::fileBytes({{"libId", "9"},
                                          {"libName", "猫 & <狗>"},
                                          {"fileSuffix", "HTML"},
                                          {"paragraphs", {"一只猫。", "a<b> \"c\""}}}),
              head + "猫 &amp; &lt;狗&gt;</title></head><body><h1>猫 &amp; &lt;狗&gt;</h1><p>一只猫。</p>" +
                  "<p>a&lt;b&gt; &quot;c&quot;</p></body></html>");
    // This record has no "paragraphs" key at all, which must not fail.
    EXPECT_EQ(LibraryCommands::fileBytes({{"libId", "9"}, {"libName", "空"}, {"fileSuffix", "html"}}),
              head + "空</title></head><body><h1>空</h1></body></html>");
}

TEST_F(LibraryCommandsTest, FavouritesAreKeptPerAccount) {
    // The starting point for the changes below: 1001 and 2001, plus 3001 (isDeleted=0), minus 1001
    // (isDeleted=1), leaves 2001 and 3001.
    EXPECT_EQ(ids(get("getFavouredLibraryList")), (Ids{"1001", "2001"}));
    get("favourLibrary", "&libId=3001&isDeleted=0");
    get("favourLibrary", "&libId=01001&isDeleted=1");  // ids compare by integer value
    EXPECT_EQ(ids(get("getFavouredLibraryList")), (Ids{"2001", "3001"}));
    // The flag in resource lists must follow the changes just made: set for the first resource of
    // album 311, cleared for 1001 in album 111.
    EXPECT_EQ(get("getLibraryByCate3", "&ageCate=5&cate1Id=0&cate2Id=0&cate3Id=311")["libraryList"][0]["isFavoured"],
              "1");
    EXPECT_EQ(get("getLibraryByCate3", "&ageCate=5&cate1Id=0&cate2Id=0&cate3Id=111")["libraryList"][0]["isFavoured"],
              "0");

    // Another account's favourites are its own.
    token = signIn("lixiaohong", "654321");
    // The new token makes get act for the second account. 2001 is still a favourite of the first
    // account, yet it must not show here until this account adds it.
    EXPECT_TRUE(get("getFavouredLibraryList")["libraryList"].empty());
    get("favourLibrary", "&libId=2001&isDeleted=0");
    EXPECT_EQ(ids(get("getFavouredLibraryList")), (Ids{"2001"}));
}

TEST_F(LibraryCommandsTest, HotTopicsAndSearch) {
    const base::Json topics = get("getHottestLibrarySearchTopics");
    EXPECT_EQ(ids(topics, "topicList", "topicName"), (Ids{"儿歌", "动画", "英文&儿歌", "睡眠"}));

    // A topic with "&" arrives as one value.
    const base::Json found =
        get("getSearchResults",
            "&topicName=%E8%8B%B1%E6%96%87%26%E5%84%BF%E6%AD%8C&libraryType=1&limitBegin=0");  // 英文&儿歌
    EXPECT_EQ(ids(found), (Ids{"1003"}));
    EXPECT_EQ(ids(found, "cate3List", "cate3Id"), (Ids{"112"}));
    // A JSON number, unlike the values in the resource rows, which are text.
    EXPECT_EQ(found["cate3List"][0]["libraryCount"], 1);

    // By album name: the album and its resources.
    const base::Json album = get("getSearchResults", "&topicName=%E7%BB%8F%E5%85%B8&libraryType=1&limitBegin=0");
    EXPECT_EQ(ids(album, "cate3List", "cate3Id"), (Ids{"111"}));
    // 1001 is called 小星星, so it is found through the name of its album and not its own.
    EXPECT_EQ(ids(album), (Ids{"1001", "1002"}));

    EXPECT_TRUE(get("getSearchResults", "&topicName=zzz&libraryType=1&limitBegin=0")["libraryList"].empty());
    // An empty topic is not treated as "no match". The count depends on the sample catalogue and
    // changes with it.
    EXPECT_EQ(get("getSearchResults", "&topicName=&libraryType=1&limitBegin=0")["libraryList"].size(), 19u);
}

}  // namespace
}  // namespace standin
