/*
 * Feeds literal XML to xmlToDictionary and looks at the resulting JSON. One sample covers
 * prefixes, attributes, CDATA, repeated and empty elements; the other test covers input that must
 * be refused and an entity that must not be read.
 */
#include "platform/base/XmlDictionary.h"

#include "platform/base/Json.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(XmlDictionaryTest, ElementsBecomeDictionariesWithTrimmedText) {
    auto d = xmlToDictionary(R"(<?xml version="1.0"?>
<navi xmlns="urn:kw" xmlns:k="urn:k">
  <k:server>
     127.0.0.1:8000
  </k:server>
  <uploadServer port="80">files.local</uploadServer>
  <location><![CDATA[{"configure":1}]]></location>
  <item>a</item><item>b</item><item>c</item>
  <empty/>
</navi>)");
    ASSERT_TRUE(d);
    const Json& navi = (*d)["navi"];
    EXPECT_EQ(navi["server"][kXmlTextKey], "127.0.0.1:8000");
    EXPECT_EQ(navi["uploadServer"][kXmlTextKey], "files.local");
    EXPECT_EQ(navi["uploadServer"]["port"], "80");
    // The CDATA content arrives as plain text; the JSON inside it is not parsed.
    EXPECT_EQ(navi["location"][kXmlTextKey], "{\"configure\":1}");
    ASSERT_TRUE(navi["item"].is_array());
    EXPECT_EQ(navi["item"][2][kXmlTextKey], "c");
    EXPECT_EQ(navi["empty"], Json::object());
    EXPECT_FALSE(navi.contains("xmlns"));
    EXPECT_FALSE(navi.contains(kXmlTextKey));  // only blanks between children
}

TEST(XmlDictionaryTest, MalformedTextAndEntitiesFail) {
    EXPECT_FALSE(xmlToDictionary(""));
    EXPECT_FALSE(xmlToDictionary("<navi><server>x</navi>"));
    EXPECT_FALSE(xmlToDictionary("just text"));
    // An external entity is never fetched: the reference is not expanded.
    auto d = xmlToDictionary(R"(<!DOCTYPE n [<!ENTITY e SYSTEM "file:///etc/passwd">]><n>&e;</n>)");
    // Refusing the document or returning it with the reference unexpanded are both accepted; only
    // the content of the named file must not appear.
    if (d) {
        EXPECT_EQ((*d)["n"].value(kXmlTextKey, std::string()).find("root:"), std::string::npos);
    }
}

}  // namespace
}  // namespace base
