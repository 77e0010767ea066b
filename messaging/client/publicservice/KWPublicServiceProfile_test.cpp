/*
 * Checks how a profile reads its two JSON sources: content text with a nested menu, content that
 * is partly or wholly unusable, and a property dictionary. The menu decoder is reached through
 * initContent, as the profile uses it, and a helper reduces a list of items to names for
 * comparison.
 */
#include "messaging/client/publicservice/KWPublicServiceProfile.h"

#include <gtest/gtest.h>

namespace {

// A missing name becomes "?", so it shows up in the comparison instead of throwing.
std::vector<std::string> names(const KWPublicServiceMenuItems& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i->name.value_or("?"));
    return out;
}

TEST(KWPublicServiceProfile, MenuDecodesGroupsAtAnyDepth) {
    KWPublicServiceProfile p;
    p.initContent(std::string(R"({"introduction":"园所公告","follow":true,"isGlobal":false,"menu":[
        {"id":"a","name":"通知","type":2},
        {"name":"园所","type":"0","children":[
            {"id":"b1","name":"食谱","type":2},
            {"name":"更多","type":0,"children":[{"name":"主页","type":1,"url":"http://127.0.0.1/home"}]}]},
        {"name":"主页","type":1,"url":"http://127.0.0.1/x","children":[{"name":"ignored","type":2}]}]})"));
    EXPECT_EQ(p.introduction, "园所公告");
    EXPECT_TRUE(p.followed);
    EXPECT_FALSE(p.global);
    ASSERT_TRUE(p.menu);
    const auto& row = p.menu->menuItems;
    EXPECT_EQ(names(row), (std::vector<std::string>{"通知", "园所", "主页"}));
    EXPECT_EQ(row[0]->type, KWPublicServiceMenuItem::Click);
    EXPECT_EQ(row[0]->id, "a");
    EXPECT_FALSE(row[0]->subMenuItems);
    // Asserted rather than expected, because the next lines dereference the sub-items, which only
    // a group has.
    ASSERT_EQ(row[1]->type, KWPublicServiceMenuItem::Group);  // "0" as a text
    EXPECT_EQ(names(*row[1]->subMenuItems), (std::vector<std::string>{"食谱", "更多"}));
    const auto& deep = *(*row[1]->subMenuItems)[1]->subMenuItems;
    ASSERT_EQ(deep.size(), 1u);
    EXPECT_EQ(deep[0]->url, "http://127.0.0.1/home");
    EXPECT_EQ(row[2]->type, KWPublicServiceMenuItem::View);
    EXPECT_FALSE(row[2]->subMenuItems);  // children of a view item are not read
}

TEST(KWPublicServiceProfile, BadMenuElementsCutTheListAndBadContentChangesNothing) {
    KWPublicServiceProfile p;
    // The 7 is not an object, so decoding stops there: "1" and "2" stay, and "4" is lost although
    // it is an object itself.
    p.initContent(std::string(R"({"menu":[{"name":"1","type":2},{"name":"2","type":0},7,{"name":"4"}]})"));
    ASSERT_TRUE(p.menu);
    EXPECT_EQ(names(p.menu->menuItems), (std::vector<std::string>{"1", "2"}));
    ASSERT_TRUE(p.menu->menuItems[1]->subMenuItems);  // a group without children has none
    EXPECT_TRUE(p.menu->menuItems[1]->subMenuItems->empty());

    auto before = p.menu;
    // The first two texts are refused before a field is set. The last two are objects, so their
    // introduction and flags are applied and just the menu step is skipped.
    for (const char* text : {"not json", "[1,2]", R"({"menu":[]})", R"({"menu":"x"})"}) {
        p.initContent(std::string(text));
        // Pointers are compared, so a menu decoded anew with equal items would fail too.
        EXPECT_EQ(p.menu, before) << text;  // an empty or missing menu keeps the last one
    }
    p.initContent(std::nullopt);
    EXPECT_EQ(p.menu, before);

    KWPublicServiceProfile fresh;
    // With no earlier menu to keep, an empty array must leave the pointer null.
    fresh.initContent(std::string(R"({"introduction":"x","menu":[]})"));
    EXPECT_FALSE(fresh.menu);
}

TEST(KWPublicServiceProfile, PropertiesFillTheFieldsTheyName) {
    auto p = KWPublicServiceProfile::publicServiceWithProperties(base::Json::parse(
        R"({"name":"阳光幼儿园","descriptions":"d","userID":"school","thumbnailUrl":"http://p","owner":"o",
            "ownerUrl":"http://o","serviceTel":"010","histroyMsgUrl":"http://h","scope":"s",
            "followed":true,"latitude":39.9,"longitude":"116.4"})"));
    EXPECT_EQ(p->name, "阳光幼儿园");
    EXPECT_EQ(p->introduction, "d");
    EXPECT_EQ(p->publicServiceId, "school");
    EXPECT_EQ(p->publicServiceTel, "010");
    EXPECT_EQ(p->histroyMsgUrl, "http://h");
    EXPECT_TRUE(p->followed);
    EXPECT_FALSE(p->global);
    // The longitude comes as the text "116.4" and must still be read as a number.
    EXPECT_EQ(p->location, (device::LocationCoordinate2D{39.9, 116.4}));
    // The dictionary reader does not set the type, so the default stays.
    EXPECT_EQ(p->publicServiceType, 0u);
    EXPECT_FALSE(p->menu);
    EXPECT_EQ((*p->jsonDict)["owner"], "o");
    auto empty = KWPublicServiceProfile::publicServiceWithProperties(base::Json::object());
    EXPECT_FALSE(empty->name || empty->scope || empty->followed);
}

}  // namespace
