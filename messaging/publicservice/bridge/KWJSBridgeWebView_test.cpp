// The bridge web view: what a page's request turns into, which requests are refused,
// how results are written back, and that a result reaches only the page that asked.
#include "messaging/publicservice/bridge/KWJSBridgeWebView.h"

#include <gtest/gtest.h>

#include "messaging/publicservice/bridge/testing/BridgePage.h"
#include "platform/base/AppHome.h"
#include "platform/base/Base64.h"
#include "platform/base/Json.h"
#include "platform/base/testing/TestDir.h"
#include "platform/graphics/Image.h"
#include "platform/ui/testing/UiTestSupport.h"

namespace {

// Records what the bridge view passes on. Requests and ids are added together, so the same index
// in both lists means the same request. Ordinary loads are noted in asked and allowed, so the test
// pages do load.
class BridgeRecorder : public KWJSBridgeWebViewDelegate {
public:
    void didReceiveJSNotificationWithDictionary(KWJSBridgeWebView&, const KWJSBridgeDictionary& d,
                                                const KWJSCallbackId& id) override {
        requests.push_back(d);
        ids.push_back(id);
    }
    bool shouldStartLoadWithRequest(web::WebView&, const web::WebRequest& r, web::NavigationType) override {
        asked.push_back(r.url.str());
        return true;
    }
    void webViewDidStartLoad(web::WebView&) override { ++starts; }
    std::vector<KWJSBridgeDictionary> requests;
    std::vector<KWJSCallbackId> ids;
    std::vector<std::string> asked;
    int starts = 0;
};

class BridgeTest : public ui::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        base::AppHome::setRoot(home.path());
        view = std::make_shared<KWJSBridgeWebView>(gfx::Rect{0, 0, 320, 480});
        // The view holds its delegate weakly; the fixture's recorder member keeps it alive.
        view->setDelegate(recorder);
        window_->addSubview(view);
    }
    void TearDown() override {
        view.reset();
        UiTest::TearDown();
    }
    void show(const std::string& html, const char* address = "http://127.0.0.1:9/article") {
        view->loadHTMLString(html, net::Url::parse(address));
        base::RunLoop::main().runUntilIdle();
    }
    // The value is taken before the loop runs. Work already waiting on the main queue, such as an
    // answer to the page, is therefore not in this result but shows in the next call.
    std::string eval(const std::string& script) {
        auto out = view->stringByEvaluatingJavaScriptFromString(script);
        base::RunLoop::main().runUntilIdle();
        return out;
    }

    base::TestDir home;
    std::shared_ptr<BridgeRecorder> recorder = std::make_shared<BridgeRecorder>();
    std::shared_ptr<KWJSBridgeWebView> view;
};

base::Json entry(const char* type, base::Json value) { return {{"type", type}, {"value", std::move(value)}}; }

// One request holds good and bad entries side by side, which also shows that a bad entry does not
// spoil the others.
TEST(BridgeTranslation, EachTypeAndWhatIsLeftOut) {
    // The uneven size of 2 by 3 lets the width check further down tell that this very picture was
    // decoded.
    const std::string png = *gfx::Image::colorImage(gfx::Color::white(), {2, 3})->pngData();
    base::Json request = {
        {"s", entry("string", "text")},
        {"untyped", {{"value", "plain"}}},
        {"n", entry("number", "3.5kg")},
        {"b", entry("boolean", "true")},
        {"img", entry("image", base::base64Encode(png))},
        {"badImg", entry("image", "not*base64")},
        {"notPng", entry("image", base::base64Encode("text"))},
        {"odd", entry("date", "2024")},
        {"noValue", {{"type", "string"}}},
        {"list", entry("array", {{"obj0", entry("string", "a")}, {"obj1", entry("number", "2")}})},
        {"gappy", entry("array", {{"obj0", entry("string", "a")}, {"obj5", entry("string", "lost")}})},
        {"nested", entry("array", {{"obj0", entry("array", {{"obj0", entry("boolean", "NO")}})}})},
        {"notEntry", "x"},
    };
    auto d = KWJSBridgeWebView::translateDictionary(request);
    std::vector<std::string> names;
    for (auto& [name, v] : d) names.push_back(name);
    // The map gives the names in sorted order. Missing are badImg (not Base64), notPng (no
    // picture), odd (unknown type), noValue and notEntry (not an object).
    EXPECT_EQ(names, (std::vector<std::string>{"b", "gappy", "img", "list", "n", "nested", "s", "untyped"}));
    EXPECT_EQ(d["s"].text(), "text");
    EXPECT_EQ(d["untyped"].text(), "plain");
    EXPECT_EQ(d["n"].kind, KWJSBridgeValue::Kind::Number);
    // The number is read from the start of "3.5kg" and the rest is ignored.
    EXPECT_EQ(d["n"].number, 3.5);
    EXPECT_TRUE(d["b"].boolean);
    ASSERT_TRUE(d["img"].image);
    EXPECT_EQ(d["img"].image->size().width, 2);
    ASSERT_EQ(d["list"].array.size(), 2u);
    EXPECT_EQ(d["list"].array[0].text(), "a");
    EXPECT_EQ(d["list"].array[1].number, 2);
    ASSERT_EQ(d["gappy"].array.size(), 1u);  // two entries, only obj0 among obj0..obj1
    ASSERT_EQ(d["nested"].array.size(), 1u);
    // The text "NO" reads as false. at(0) throws if the inner array came out empty, where [0]
    // would be undefined.
    EXPECT_FALSE(d["nested"].array[0].array.at(0).boolean);
    EXPECT_TRUE(KWJSBridgeWebView::translateDictionary(base::Json::array()).empty());
}

// In "TW E=\n" the space, the "=" and the line break are skipped, which leaves TWE and so "Ma".
// "TWFuT" ends in a lone character, whose 6 bits cannot make a byte.
TEST(BridgeTranslation, Base64) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"", std::string()},        {"TWFu", std::string("Man")}, {"TW E=\n", std::string("Ma")},
        {"TQ==", std::string("M")}, {"TWF*", std::nullopt},       {"TWFuT", std::nullopt},
    };
    for (auto& [text, bytes] : cases) EXPECT_EQ(KWJSBridgeWebView::dataWithBase64EncodedString(text), bytes) << text;
}

// Checks the script text itself, without a page. The awkward text further down is written as two
// literals because a hex escape takes in all hex digits that follow, and the "e" would become part
// of \xA8.
TEST(BridgeResults, ScriptsEscapeEverythingAndRefuseOtherIds) {
    EXPECT_EQ(KWJSBridgeWebView::resultScript("3", base::Json::object(), true),
              "KWJSBridge_retResultForObjectWithId(3,1,'')");
    EXPECT_EQ(KWJSBridgeWebView::resultScript("12", {{"status", "success"}}, false),
              R"(KWJSBridge_retResultForObjectWithId(12,0,'{\"status\":\"success\"}'))");
    // Refused are an empty id, one that would close the call and add another, a sign, an exponent,
    // and sixteen digits, one more than the limit.
    for (const char* id : {"", "3);alert(1", "-1", "1e3", "1234567890123456"})
        EXPECT_FALSE(KWJSBridgeWebView::resultScript(id, {{"a", 1}}, true)) << id;
    // Whatever the text, the page gets it back unchanged.
    auto script = KWJSBridgeWebView::resultScript("0",
                                                  {{"t",
                                                    "a'b\\c\nd\xE2\x80\xA8"
                                                    "e</script>"}},
                                                  true);
    ASSERT_TRUE(script);
    // A raw line break would end the quoted script text early. The bytes E2 80 A8 are U+2028, a
    // line separator that older script engines also treat as a line end inside a string.
    EXPECT_EQ(script->find('\n'), std::string::npos);
    EXPECT_EQ(script->find("\xE2\x80\xA8"), std::string::npos);
}

TEST_F(BridgeTest, APageRequestReachesTheDelegateAndItsAnswerThePage) {
    show(bridgePage());
    // Counted after the page itself has loaded, so that only the bridge navigation could raise it.
    int startsBefore = recorder->starts;
    eval("ask('config', ['x', 7])");
    ASSERT_EQ(recorder->ids.size(), 1u);
    EXPECT_EQ(recorder->ids[0].text, "0");
    EXPECT_EQ(recorder->starts, startsBefore);  // the bridge address is never loaded
    // The one address noted here is that of the page loaded by show().
    EXPECT_TRUE(recorder->asked.size() == 1);   // nor offered to the delegate's policy
    auto& request = recorder->requests[0];
    EXPECT_EQ(request["task"].text(), "config");
    ASSERT_EQ(request["extra"].array.size(), 2u);
    // The page's list ['x', 7] arrives as an array whose elements keep their own kinds, a string
    // and a number.
    EXPECT_EQ(request["extra"].array[0].text(), "x");
    EXPECT_EQ(request["extra"].array[1].number, 7);
    EXPECT_EQ(eval("KWJSBridge_objArray[0]"), "");  // read once

    const std::string awkward = "it's \\ \"quoted\"\n\xE2\x80\xA8 </script>";
    // Two answers go to the same request. The first passes false so that the page keeps the
    // request's entry; the second passes true and is the last one.
    view->sendResultEventWithCallbackId(recorder->ids[0], {{"msg", awkward}}, false);
    view->sendResultEventWithCallbackId(recorder->ids[0], base::Json::object(), true);
    // eval reads the length before it runs the loop, so both answers are still waiting at this
    // moment.
    EXPECT_EQ(eval("answers.length"), "0");  // delivered after the current event
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(eval("answers.length"), "2");
    // Compared as parsed JSON, since the text may be escaped differently and still mean the same.
    EXPECT_EQ(*base::parseJson(eval("answers[0]")), (base::Json{{"msg", awkward}}));
    EXPECT_EQ(eval("answers[1]"), "");
    // The second answer's doDelete has removed the entry from the page.
    EXPECT_EQ(eval("typeof KWJSBridge_bridgeArray[0]"), "undefined");
}

TEST_F(BridgeTest, RequestsThatAreNotNumbersAreRefusedUnread) {
    show(bridgePage());
    // A digit followed by a letter, no number at all, script in place of a number, and twenty
    // digits where fifteen are allowed.
    for (const char* id : {"3x", "", "1);evil(", "99999999999999999999"}) {
        eval(std::string("location.href = 'kwjsbridge://PUBLIC_SERVICE?operationId=") + id + "'");
        EXPECT_TRUE(recorder->ids.empty()) << id;
    }
    // Any letter case of the scheme and host is the bridge address.
    eval(
        "KWJSBridge_objArray[4] = '\"task\": {\"value\": \"getToken\"}';"
        "location.href = 'KWJSBridge://public_service?operationId=4'");
    // The four refused ids left no trace, so this is the first request recorded.
    ASSERT_EQ(recorder->ids.size(), 1u);
    // The entry was written without a type and is therefore read as a string.
    EXPECT_EQ(recorder->requests[0]["task"].text(), "getToken");
    // Only the page's own load was offered to the delegate, neither the refused bridge addresses
    // nor the accepted one.
    EXPECT_EQ(recorder->asked.size(), 1u);
}

// Both pages number their first request 0, so the page generation is all that tells the two
// callback ids apart.
TEST_F(BridgeTest, AnAnswerForAPageNoLongerShownIsDropped) {
    show(bridgePage("first"));
    eval("ask('getToken')");
    // A copy, because the next request makes the vector grow and could leave a reference dangling.
    KWJSCallbackId first = recorder->ids.at(0);
    show(bridgePage("second"));
    eval("ask('getToken')");  // the same number, 0, on the new page
    ASSERT_EQ(recorder->ids.size(), 2u);
    EXPECT_EQ(recorder->ids[1].text, first.text);
    // Sent with the first page's generation while the second is shown. If the number alone
    // counted, the second page would receive the first page's token.
    view->sendResultEventWithCallbackId(first, {{"token", "for the first page"}}, true);
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(eval("answers.length"), "0");
    // The same number with the current generation does arrive, so the empty list above is not due
    // to a page that cannot receive answers.
    view->sendResultEventWithCallbackId(recorder->ids[1], {{"status", "error"}}, true);
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(eval("answers[0]"), R"({"status":"error"})");
}

TEST_F(BridgeTest, ARemotePageCannotOpenAFile) {
    show(bridgePage(), "http://127.0.0.1:9/a");
    // Taken after the page has loaded, so that a further question to the delegate would show as a
    // higher count.
    size_t asked = recorder->asked.size();
    eval("location.href = 'file:///etc/passwd'");
    // The recorder allows whatever it is asked, so the refusal must come before the delegate's
    // policy and not from it.
    EXPECT_EQ(recorder->asked.size(), asked);
    EXPECT_EQ(view->currentUrl()->str(), "http://127.0.0.1:9/a");
}

}  // namespace
