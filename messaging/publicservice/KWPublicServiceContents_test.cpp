// The public-service contents: what each body decodes to, what a command writes, and
// that the client's registry decodes received bodies into these classes.
#include <gtest/gtest.h>

#include "messaging/client/KWMessageMapper.h"
#include "messaging/client/testing/ClientTestSupport.h"
#include "messaging/publicservice/KWPublicServiceCommandMessage.h"
#include "messaging/publicservice/KWPublicServiceMultiRichContentMessage.h"
#include "messaging/publicservice/KWPublicServiceRichContentMessage.h"
#include "messaging/publicservice/PublicServiceSetup.h"
#include "platform/base/Json.h"

namespace {

using Strings = std::vector<std::optional<std::string>>;

// Lists the fields in a fixed order, title, digest, picture, page, extra, so that one comparison
// covers the whole article. Optionals are kept as they are, which makes an absent field differ
// from an empty one.
Strings fields(const KWRichContentItem& a) { return {a.title, a.digest, a.imageURL, a.url, a.extra}; }

TEST(PublicServiceContents, SingleArticleTakesTheFirstObjectArticle) {
    const std::string first = R"({"title":"Open day","digest":"Come","picurl":"http://p/1.png","url":"http://a/1"})";
    struct Case {
        const char* name;
        std::string body;
        std::optional<Strings> article;  // nothing: no article decoded
        std::optional<std::string> extra;
    } cases[] = {
        {"two articles keep the first", R"({"articles":[)" + first + R"(,{"title":"Later"}],"extra":"x"})",
         Strings{"Open day", "Come", "http://p/1.png", "http://a/1", std::nullopt}, "x"},
        {"a leading string is passed over", R"({"articles":["junk",{"title":"Second"}]})",
         Strings{"Second", std::nullopt, std::nullopt, std::nullopt, std::nullopt}, std::nullopt},
        {"an object field reads as its text, a number as nothing", R"({"articles":[{"title":{"a":1},"digest":5}]})",
         Strings{R"({"a":1})", std::nullopt, std::nullopt, std::nullopt, std::nullopt}, std::nullopt},
        {"no articles", R"({"extra":"only"})", std::nullopt, "only"},
        {"articles not an array", R"({"articles":{"title":"t"}})", std::nullopt, std::nullopt},
        {"not an object", R"([1,2])", std::nullopt, std::nullopt},
        {"not JSON", "{oops", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        KWPublicServiceRichContentMessage m;
        m.decodeWithData(c.body);
        // Presence is compared first and the fields only when both sides have an article, so a
        // failing case reports its name and the loop goes on instead of reading through a null
        // pointer.
        EXPECT_EQ(m.richConent != nullptr, c.article.has_value()) << c.name;
        if (m.richConent && c.article) {
            EXPECT_EQ(fields(*m.richConent), *c.article) << c.name;
        }
        EXPECT_EQ(m.extra, c.extra) << c.name;
        // These contents are only received, so encoding yields nothing even after a successful
        // decode.
        EXPECT_FALSE(m.encode()) << c.name;
    }
    // A missing body is a separate input from unreadable text: the decoder gets an empty optional
    // and must leave the article unset.
    KWPublicServiceRichContentMessage untouched;
    untouched.decodeWithData(std::nullopt);
    EXPECT_FALSE(untouched.richConent);
}

TEST(PublicServiceContents, MultiArticleKeepsEveryObjectInOrder) {
    KWPublicServiceMultiRichContentMessage m;
    m.decodeWithData(R"({"articles":[{"title":"A","picurl":"p"},3,{"title":"B","url":"u"},null],"extra":"e"})");
    // Four entries go in, and the number and the null are passed over, so A and B remain at
    // positions 0 and 1.
    ASSERT_EQ(m.richConents.size(), 2u);
    EXPECT_EQ(fields(*m.richConents[0]), (Strings{"A", std::nullopt, "p", std::nullopt, std::nullopt}));
    EXPECT_EQ(fields(*m.richConents[1]), (Strings{"B", std::nullopt, std::nullopt, "u", std::nullopt}));
    EXPECT_EQ(m.extra, "e");

    // A body without articles leaves an empty list, also over an earlier decode.
    m.decodeWithData(R"({"extra":"again"})");
    EXPECT_TRUE(m.richConents.empty());
    EXPECT_EQ(m.extra, "again");
    EXPECT_FALSE(m.encode());
}

TEST(PublicServiceContents, CommandWritesOnlyWhatIsSet) {
    auto entry = KWPublicServiceCommandMessage::messageWithCommand("entry", std::nullopt);
    // With a single key the exact text can be compared, which also proves that unset data, extra
    // and user leave no key behind.
    EXPECT_EQ(*entry->encode(), R"({"cmd":"entry"})");

    auto click = KWPublicServiceCommandMessage::messageWithCommand("CLICK", "m2");
    click->extra = "x";
    // The middle argument is the missing name. The expected user object therefore has an icon and
    // an id but no name key at all.
    click->senderUserInfo = std::make_shared<KWUserInfo>(std::string("p1"), std::nullopt, std::string("http://i"));
    // Both sides are parsed before comparing, so the test does not depend on the order in which
    // keys are written.
    EXPECT_EQ(*base::parseJson(*click->encode()),
              *base::parseJson(R"({"cmd":"CLICK","data":"m2","extra":"x","user":{"icon":"http://i","id":"p1"}})"));

    // Menu items: a click sends its id, a view its page, a group nothing.
    KWPublicServiceMenuItem item;
    // Both id and url are filled for every type, so a command that picked the wrong one would show
    // up in its data.
    item.id = "m1";
    item.url = "http://p";
    // Type 2 takes the click branch and type 1 the view branch; 0 and 7 both fall to the default
    // branch and give a null command.
    const std::pair<uint32_t, const char*> items[] = {
        {2, R"({"cmd":"CLICK","data":"m1"})"}, {1, R"({"cmd":"VIEW","data":"http://p"})"}, {0, nullptr}, {7, nullptr}};
    for (auto [type, body] : items) {
        item.type = type;
        auto command = KWPublicServiceCommandMessage::messageFromMenuItem(item);
        EXPECT_EQ(command ? command->encode() : std::nullopt, body ? std::optional<std::string>(body) : std::nullopt)
            << type;
    }

    // What the server sends back under this type keeps nothing and is not stored.
    KWPublicServiceCommandMessage received;
    received.decodeWithData(R"({"cmd":"entry","data":"d"})");
    // The decoder of this class has an empty body, so the fields keep their initial unset state
    // although the JSON names them.
    EXPECT_FALSE(received.command);
    EXPECT_FALSE(received.data);
    EXPECT_EQ(KWPublicServiceCommandMessage::persistentFlag(), 0u);
}

TEST(PublicServiceContents, TheClientRegistersTheInstalledClasses) {
    // The classes have to be installed before the client is initialised, because the checks below
    // look at what initialisation registered with the engine.
    installPublicService();
    ScriptedEngine engine;
    std::make_shared<KWIMClient>(engine)->init("key");
    // The class list is static and would outlive this test, so it is emptied again. What was
    // already registered stays, which the remaining checks rely on.
    KWIMClient::setPublicServiceContentClasses({});
    EXPECT_EQ(engine.registered["KW:PSImgTxtMsg"], 3);
    EXPECT_EQ(engine.registered["KW:PSMultiImgTxtMsg"], 3);
    EXPECT_EQ(engine.registered["KW:PSCmd"], 0);

    auto content = KWMessageMapper::sharedMapper().messageContentWithTypeIdentifier("KW:PSImgTxtMsg",
                                                                                    R"({"articles":[{"title":"A"}]})");
    // The cast proves that the mapper chose the article class itself. Had it returned nothing or
    // some other content, the pointer would be null and the assertion would stop the test before
    // the title is read.
    auto* article = dynamic_cast<KWPublicServiceRichContentMessage*>(content.get());
    ASSERT_TRUE(article && article->richConent);
    EXPECT_EQ(article->richConent->title, "A");
}

}  // namespace
