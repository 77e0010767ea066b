/*
 * Drives a real WebView through loads, scripts, links and timers, and compares the delegate calls
 * it makes, in order, with what the shown page then holds. The fixture gives each view test a
 * temporary application home, a view in the test window and a recorder as its delegate. Tests
 * write pages into the documents folder or hand over markup, then pump the main run loop, because
 * loads finish and script navigations run in queued tasks. Reading the recorder's log also empties
 * it, so an expectation covers only the calls since the last reading. Timer tests move time
 * forward themselves, while network loads are waited for with a time limit.
 */
#include "platform/web/WebView.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/base/AppHome.h"
#include "platform/base/Files.h"
#include "platform/base/testing/TestDir.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/testing/UiTestSupport.h"
#include "platform/web/ScriptLiteral.h"
#include "standin/appserver/AppServer.h"

namespace web {
namespace {

// Gives the last word of a "should" entry. Both form types fall to the default and read "form".
const char* typeName(NavigationType t) {
    switch (t) {
        case NavigationType::LinkClicked:
            return "link";
        case NavigationType::BackForward:
            return "back";
        case NavigationType::Reload:
            return "reload";
        case NavigationType::Other:
            return "other";
        default:
            return "form";
    }
}

// Writes down every delegate call; `allow` decides should-start.
class Recorder : public WebViewDelegate {
public:
    // The entry is written before `allow` is asked, so a refused navigation still leaves its
    // "should" line, with no "start" after it. With `allow` empty every navigation goes ahead.
    bool shouldStartLoadWithRequest(WebView& view, const WebRequest& request, NavigationType type) override {
        events.push_back("should " + request.url.str() + " " + typeName(type));
        return allow ? allow(view, request) : true;
    }
    void webViewDidStartLoad(WebView&) override { events.push_back("start"); }
    // Logged before the hook runs, so whatever `onFinish` sets off is recorded after "finish".
    void webViewDidFinishLoad(WebView& view) override {
        events.push_back("finish");
        if (onFinish) onFinish(view);
    }
    // Code and message go into one string, such as "fail 2 unsupported URL", so a single
    // comparison checks both.
    void didFailLoadWithError(WebView&, const base::Error& e) override {
        events.push_back("fail " + std::to_string(e.code) + " " + e.message);
    }

    // Hands over the log and leaves an empty one. Calling it and ignoring the result discards the
    // events of a setup load.
    std::vector<std::string> take() { return std::exchange(events, {}); }

    std::vector<std::string> events;
    std::function<bool(WebView&, const WebRequest&)> allow;
    std::function<void(WebView&)> onFinish;
};

class WebViewTest : public ui::testing::UiTest {
protected:
    // The base class goes first because it supplies window_. The home root is set before a test
    // can ask for the documents folder.
    void SetUp() override {
        UiTest::SetUp();
        base::AppHome::setRoot(home.path());
        view = std::make_shared<WebView>(gfx::Rect{0, 0, 320, 568});
        view->setDelegate(recorder);
        window_->addSubview(view);
    }
    // Drops the fixture's own reference before the base class tears down, so that nothing here
    // keeps the view alive beyond its window.
    void TearDown() override {
        view.reset();
        UiTest::TearDown();
    }

    // Writes the bytes as given, so it serves scripts and binary files as well as pages. A name
    // with a subfolder needs that folder to exist already. A failed write is reported but does not
    // stop the test.
    net::Url fileUrl(const std::string& name, const std::string& html) {
        auto path = base::AppHome::documents() / name;
        EXPECT_TRUE(base::writeFileAtomic(path, html));
        return *net::Url::fromFilePath(path.string());
    }
    // An error, null and undefined all come back as "", so tests use typeof where they must tell a
    // missing name from an empty text.
    std::string eval(const std::string& script) { return view->stringByEvaluatingJavaScriptFromString(script); }
    // Runs what is due now, including zero-delay page timers. Later timers also need advance().
    void pump() { base::RunLoop::main().runUntilIdle(); }

    base::TestDir home;
    // The view holds its delegate weakly, so the fixture has to own the recorder for the calls to
    // arrive.
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<WebView> view;
};

// The page never defines jsFunctionIsShowADDFabuDel. Its call sits in a zero-delay timer, which
// runs after the finish event in which the application binds that name; called directly, it would
// be a ReferenceError.
const char* const kNoticePage = R"(<html><head><title>通知</title></head><body>
<h1 id="head">班级通知</h1>
<p id="msg" class="old">明天 <b>春游</b>，请带水。</p>
<ul><li>水壶</li><li>帽子</li></ul>
<script>
  var msg = document.getElementById('msg');
  msg.innerText = msg.innerText + ' 8:00 出发';
  msg.setAttribute('class', 'new');
  document.title = document.title + '(2)';
  var count = document.getElementsByTagName('li').length;
  window.onload = function() { document.getElementById('head').setAttribute('data-ready', 'yes'); };
  setTimeout(function() { jsFunctionIsShowADDFabuDel(0, '1'); }, 0);
</script></body></html>)";

TEST_F(WebViewTest, NoticePageWithAScriptThatEditsItsDocument) {
    std::vector<std::vector<int>> calls;
    // Bound at each load event on whatever page is shown, as the notices screen does.
    auto bind = [&](WebView& v) {
        v.scriptContext().setFunction("jsFunctionIsShowADDFabuDel", [&](const ScriptArguments& a) {
            // The page passes 0 and the string '1', and the string is converted, so the row
            // becomes 0, 1, 0.
            calls.push_back({a.int32(0), a.int32(1), a.int32(2)});
            return std::nullopt;
        });
    };
    recorder->onFinish = bind;
    // Only the address the markup is shown at. The html is supplied, so nothing is fetched from
    // it, and location.href must give it back unchanged.
    auto base = *net::Url::parse("http://127.0.0.1:9//pallido/pqparentmobilenotification?parentnotification");
    view->loadHTMLString(kNoticePage, base);
    // The load has begun but the page arrives through the run loop, so handlers set before pump()
    // are still in time.
    EXPECT_TRUE(view->isLoading());
    pump();

    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"should " + base.str() + " other", "start", "finish"}));
    EXPECT_EQ(eval("document.title"), "通知(2)");
    // Blocks are parted by a blank line and list items by a single break. The bold tag is gone
    // because the script assigned innerText, which replaced the paragraph's markup with text.
    EXPECT_EQ(eval("document.body.innerText"), "班级通知\n\n明天 春游，请带水。 8:00 出发\n\n水壶\n帽子");
    // The class 'new', the two li elements and the attribute set by onload join to "new2yes".
    // `msg` and `count` are reachable because top-level vars live in the page's global.
    EXPECT_EQ(eval("msg.getAttribute('class') + count + document.getElementById('head').getAttribute('data-ready')"),
              "new2yes");
    // Looking an element up twice must yield the same script object, or pages comparing elements
    // with === would break.
    EXPECT_EQ(eval("document.getElementById('msg') === msg"), "true");
    EXPECT_EQ(eval("document.getElementById('none')"), "");
    EXPECT_EQ(eval("location.href"), base.str());
    EXPECT_EQ(calls, (std::vector<std::vector<int>>{{0, 1, 0}}));  // a missing argument reads as 0
    EXPECT_EQ(view->visibleText(), eval("document.body.innerText"));
    EXPECT_NE(view->pageLayout().text().find("8:00 出发"), std::string::npos);

    // The next page starts with a fresh global.
    recorder->onFinish = nullptr;
    // With the finish hook still set, the function would be bound again on this page and typeof
    // would report "function".
    view->loadHTMLString("<p>two</p>", base);
    pump();
    EXPECT_EQ(eval("typeof msg + typeof jsFunctionIsShowADDFabuDel"), "undefinedundefined");
    EXPECT_TRUE(view->canGoBack());
}

TEST_F(WebViewTest, ScriptErrorsReachTheExceptionHandlerAndTheNextScriptStillRuns) {
    std::vector<std::string> errors;
    // Set before the load, yet it hears the page's scripts: the handler stays with the context
    // although each page gets a fresh global.
    view->scriptContext().setExceptionHandler([&](ScriptContext& c, const std::string& e) {
        errors.push_back(e);
        // Keeps the message in the context, which is why exception() later returns the last error.
        c.setException(e);
    });
    view->loadHTMLString(
        "<p id=p>x</p><script>undefinedFunction();</script>"
        "<script>document.getElementById('p').innerText = 'second ran';</script>"
        "<script>var broken = ;</script>",
        std::nullopt);
    pump();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("ReferenceError"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("SyntaxError"), std::string::npos) << errors[1];
    EXPECT_EQ(view->scriptContext().exception(), errors[1]);
    EXPECT_EQ(recorder->take().back(), "finish");
    EXPECT_EQ(eval("document.body.innerText"), "second ran");

    // An evaluation that throws gives "" to the plain call and the reason through the context.
    EXPECT_EQ(eval("null.x"), "");
    auto r = view->scriptContext().evaluateScript("throw new Error('boom')");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("boom"), std::string::npos);
    // The page's two errors plus one more: of the two throwing evaluations just made, exactly one
    // reaches the handler.
    EXPECT_EQ(errors.size(), 3u);
    EXPECT_EQ(eval("undefined") + eval("null") + eval("1 + 1") + eval("'a' + 'b'"), "2ab");

    // A page from a downloaded package is only read: its scripts never run.
    view->setPageScriptsEnabled(false);
    // The switch is set before the load, whose inline script then stays unrun. The application's
    // own evaluation still works, which is how the text is read below.
    view->loadHTMLString("<p id=p>question</p><script>document.getElementById('p').innerText = 'changed';</script>",
                         std::nullopt);
    pump();
    EXPECT_EQ(eval("document.body.innerText"), "question");
}

TEST_F(WebViewTest, APageThatNavigatesItselfQueuesEachAssignmentInOrder) {
    auto b = fileUrl("b.html", "<title>B</title>");
    auto c = fileUrl("c.html", "<title>C</title>");
    auto a = fileUrl("a.html", "<script>location.href = 'b.html'; window.location = 'c.html#top';</script>");
    // Refusing the first, as the bridge does with its own requests: the second still comes.
    recorder->allow = [&](WebView&, const WebRequest& r) { return r.url.str() != b.str(); };
    view->loadRequest({a});
    pump();
    auto c2 = *c.resolve("#top");
    // Both assignments are made while the first page's script runs, yet their entries come after
    // its "finish", because each is queued as its own task. Refusing b.html leaves the asking page
    // shown, so the request for c.html is still valid.
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"should " + a.str() + " other", "start", "finish",
                                                          "should " + b.str() + " other",
                                                          "should " + c2.str() + " other", "start", "finish"}));
    EXPECT_EQ(eval("document.title"), "C");
    EXPECT_EQ(view->currentUrl()->str(), c2.str());

    // Back on the first page: its script asks again, and this time everything but it is refused.
    recorder->allow = [&](WebView&, const WebRequest& r) { return r.url.str() == a.str(); };
    view->goBack();
    // Read before pump(), so this also shows that the delegate is asked within the goBack() call
    // itself.
    EXPECT_EQ(recorder->take().front(), "should " + a.str() + " back");
    pump();
    // The first page is back at the start of the history. Its script's two refused requests added
    // nothing and did not cut off the entry ahead, so going forward is still possible.
    EXPECT_FALSE(view->canGoBack());
    EXPECT_TRUE(view->canGoForward());
    recorder->take();
    view->reload();
    EXPECT_EQ(recorder->take().front(), "should " + a.str() + " reload");
    pump();

    // A new fragment is asked about but keeps the page; reload() from the page reloads it.
    recorder->allow = nullptr;
    view->loadHTMLString("<script>var mark = 1;</script>", b);
    pump();
    recorder->take();
    uint64_t generation = view->pageGeneration();
    eval("location.href = '#part2'");
    pump();
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"should " + b.str() + "#part2 other"}));
    // `mark` still being 1 shows that the script global survived the change of fragment, while
    // location took up the new address.
    EXPECT_EQ(eval("mark + location.href"), "1" + b.str() + "#part2");
    EXPECT_EQ(view->pageGeneration(), generation);
    eval("location.reload()");
    pump();
    // The reload keeps the fragment in the address and, unlike the fragment change, makes a new
    // page, so the generation differs.
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"should " + b.str() + "#part2 reload", "start", "finish"}));
    EXPECT_NE(view->pageGeneration(), generation);
}

TEST_F(WebViewTest, UnknownSchemesAreNeverFetchedAndTheBridgeRequestStaysWithTheDelegate) {
    int fetched = 0;
    recorder->allow = [&](WebView& v, const WebRequest& r) {
        // The telprompt address is let through here on purpose: a "yes" from the delegate is not
        // enough for a scheme that is never fetched, and the load ends in failure code 2.
        if (r.url.scheme() != "kwjsbridge") return true;
        // Read synchronously from the page that asked; it is still the one shown.
        ++fetched;
        EXPECT_EQ(v.stringByEvaluatingJavaScriptFromString("pending"), "{\"task\":\"config\"}");
        return false;
    };
    view->loadHTMLString(
        "<script>var pending = '{\"task\":\"config\"}';"
        "location.href = 'kwjsbridge://PUBLIC_SERVICE?operationId=3';"
        "setTimeout(function() { location.href = 'telprompt:12345'; }, 0);</script>",
        std::nullopt);
    uint64_t generation = 0;
    // Set after the load was asked but before pump(), which is early enough because "finish" comes
    // from the run loop.
    recorder->onFinish = [&](WebView& v) { generation = v.pageGeneration(); };
    pump();
    EXPECT_EQ(fetched, 1);
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"should about:blank other", "start", "finish",
                                                          "should kwjsbridge://PUBLIC_SERVICE?operationId=3 other",
                                                          "should telprompt:12345 other", "fail 2 unsupported URL"}));
    // Neither the refused request nor the failed one may replace the page.
    EXPECT_EQ(view->pageGeneration(), generation);
    EXPECT_FALSE(view->isLoading());
}

TEST_F(WebViewTest, BridgeResultsAreEscapedCompletelyAndDroppedAfterTheUserMovesOn) {
    const char* page = R"(<p id=out>none</p><script>
        function KWJSBridge_retResultForObjectWithId(id, doDelete, text) {
            setTimeout(function() { document.getElementById('out').innerText = id + ':' + text; }, 0);
        }</script>)";
    view->loadHTMLString(page, std::nullopt);
    pump();
    // Holds both kinds of quote, a backslash, line breaks, the two Unicode line separators and a
    // closing script tag. The page treats it as plain text and never parses it, so the comparison
    // below covers every character.
    const std::string result = "{\"msg\":\"it's \\\"q\\\" \\\\ a\nb\r\u2028\u2029</script><script>x()</script>\"}";
    auto call = [&](uint64_t gen) {
        view->evaluateOnPage(gen, "KWJSBridge_retResultForObjectWithId(3,1," + ScriptLiteral::quoted(result) + ")");
    };
    call(view->pageGeneration());
    EXPECT_EQ(eval("document.getElementById('out').textContent"), "none");  // after the current event
    pump();
    EXPECT_EQ(eval("document.getElementById('out').textContent"), "3:" + result);

    // The page moves on before the result arrives: it never sees it.
    uint64_t old = view->pageGeneration();
    view->loadHTMLString(page, std::nullopt);
    // Queued behind the new load with the old page's number, which is stale by the time the call's
    // turn comes.
    call(old);
    pump();
    // The new page has the same markup and so the same function. Had the call run there, the text
    // would start with "3:".
    EXPECT_EQ(eval("document.getElementById('out').textContent"), "none");
}

TEST(ScriptLiteralTest, NothingInTheTextCanEndTheLiteralOrTheScript) {
    struct Case {
        std::string text, quoted;
    };
    for (const auto& [text, quoted] : std::vector<Case>{
             {"", "''"},
             {"plain 中文", "'plain 中文'"},
             {"it's \"x\"", R"('it\'s \"x\"')"},
             {"a\\b", R"('a\\b')"},
             {"l1\nl2\r\t", R"('l1\nl2\r\t')"},
             {"\u2028\u2029", R"('\u2028\u2029')"},
             {"</script>", R"('\u003C/script\u003E')"},
             {std::string("\x01\x7f", 2), R"('\u0001\u007F')"},
             {"\xff\xe2\x80", R"('\u00FF\u00E2\u0080')"},
         }) {
        EXPECT_EQ(ScriptLiteral::quoted(text), quoted);
    }
}

TEST_F(WebViewTest, APageReplacedBeforeItsTimerFiresNeverRunsIt) {
    int fired = 0;
    auto bindFired = [&](WebView& v) {
        v.scriptContext().setFunction("fired", [&](const ScriptArguments&) {
            ++fired;
            return std::nullopt;
        });
    };
    // Bound at each finish, since a new page's global has no functions from the one before.
    recorder->onFinish = bindFired;
    view->loadHTMLString(
        "<script>setTimeout(function() { fired(); }, 1000);"
        "var t = setTimeout(function() { fired(); }, 10); clearTimeout(t);</script>",
        std::nullopt);
    pump();
    advance(0.5);
    view->loadHTMLString("<p>next</p><script>setTimeout(function() { fired(); fired(); }, 2000);</script>",
                         std::nullopt);
    pump();
    // 1.5 seconds have now passed since the first page loaded, beyond its 1000 ms timer, but only
    // 1.0 since the second, whose timer is due at 2000 ms. The count must still be 0.
    advance(1.0);
    EXPECT_EQ(fired, 0);
    // Brings the second page to 2.5 seconds, past its timer, which calls the function twice.
    advance(1.5);
    EXPECT_EQ(fired, 2);  // the new page's own timer runs
}

TEST_F(WebViewTest, APageWhoseScriptRanTooLongRunsNoMoreTimers) {
    // This is a static default, so it outlasts the test unless it is put back, as is done below
    // before the checks.
    ScriptEngine::setDefaultTimeLimit(0.2);
    int fired = 0;
    recorder->onFinish = [&](WebView& v) {
        v.scriptContext().setFunction("fired", [&](const ScriptArguments&) {
            ++fired;
            return std::nullopt;
        });
    };
    // A timer that re-arms itself, and a page that loops on the third tick.
    view->loadHTMLString(
        "<p>busy</p><script>var ticks = 0;"
        "function tick() { fired(); setTimeout(tick, 1000); if (++ticks == 3) { while (true) {} } }"
        "setTimeout(tick, 1000);</script>",
        std::nullopt);
    pump();
    // Each step makes one tick due. The third tick calls fired() and arms the next timer before it
    // enters the endless loop, so a fourth is waiting when the time limit stops the script. The
    // last three steps give it the chance to run, and the count must stay at 3.
    for (int i = 0; i < 6; ++i) advance(1.0);
    ScriptEngine::setDefaultTimeLimit(ScriptEngine::kTimeLimit);
    EXPECT_EQ(fired, 3);
    // The page itself stays: it is read, and its text laid out.
    EXPECT_EQ(eval("document.body.innerText"), "busy");
}

TEST_F(WebViewTest, FilesOnlyFromTheApplicationsFoldersAndNeverFromARemotePage) {
    base::TestDir outside;
    ASSERT_TRUE(base::writeFileAtomic(outside.path() / "secret.html", "<p>secret</p>"));
    view->loadRequest({*net::Url::fromFilePath((outside.path() / "secret.html").string())});
    pump();
    EXPECT_EQ(recorder->take().back(), "fail 4 file outside the application's folders");
    // The path begins in the documents folder but climbs out of it. No x.html is ever written, yet
    // the code is 4 and not 3, so the folder check comes before the look for the file.
    auto escape = *net::Url::parse("file://" + (base::AppHome::documents() / ".." / ".." / "x.html").string());
    view->loadRequest({escape});
    pump();
    EXPECT_EQ(recorder->take().back(), "fail 4 file outside the application's folders");
    // The link's own path is inside the documents folder and only its target is outside, so
    // comparing the path as written would let it through.
    std::filesystem::create_symlink(outside.path() / "secret.html", base::AppHome::documents() / "link.html");
    view->loadRequest({*net::Url::fromFilePath((base::AppHome::documents() / "link.html").string())});
    pump();
    EXPECT_EQ(recorder->take().back(), "fail 4 file outside the application's folders");
    view->loadRequest({*net::Url::fromFilePath((base::AppHome::documents() / "missing.html").string())});
    pump();
    EXPECT_EQ(recorder->take().back(), "fail 3 file not found");

    // A page from the network asks for a local file by script and by link: nothing is asked or loaded.
    auto local = fileUrl("local.html", "<title>local</title>");
    // Both local files really exist, so if the rule failed, the title or `fromFile` would show it.
    auto localScript = fileUrl("local.js", "var fromFile = 'yes';");
    standin::AppServer server(standin::SampleData::fromJson(base::Json::object()));
    server.handlePath("/page.html", [&](const standin::AppRequest&) {
        return standin::AppReply::text(200,
                                       "<title>remote</title><p><a id=l href='" + local.str() +
                                           "'>open</a></p>"
                                           "<script src='/lib.js'></script><script src='" +
                                           localScript.str() +
                                           "'></script>"
                                           "<script>location.href = '" +
                                           local.str() + "';</script>",
                                       "text/html");
    });
    // The counterpart to the local script: it shows that script files from the server do load, so
    // the missing `fromFile` is not just script loading failing altogether.
    server.handlePath("/lib.js", [](const standin::AppRequest&) {
        return standin::AppReply::text(200, "var fromServer = 'yes';", "application/javascript");
    });
    server.handlePath("/missing.html",
                      [](const standin::AppRequest&) { return standin::AppReply::text(404, "not here", "text/html"); });
    ASSERT_TRUE(server.start()) << server.error();
    auto client = std::make_unique<net::HttpClient>();
    // The view keeps a plain pointer, so the client must outlive its use here and be unset before
    // it is destroyed.
    view->setHttpClient(client.get());
    view->loadRequest({*net::Url::parse(server.baseUrl() + "/page.html")});
    // The reply comes over a socket, and an idle run loop does not mean it has arrived. The limit
    // of 20 seconds stops a lost reply from hanging the test; pump() then runs the navigation the
    // script queued.
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return !view->isLoading(); }, 20));
    pump();
    EXPECT_EQ(eval("document.title"), "remote");
    EXPECT_EQ(eval("fromServer + typeof fromFile"), "yesundefined");
    // No "should" entry for the file address appears: the request is dropped before the delegate
    // is asked.
    EXPECT_EQ(recorder->take(),
              (std::vector<std::string>{"should " + server.baseUrl() + "/page.html other", "start", "finish"}));
    window_->layoutIfNeeded();
    const auto& blocks = view->pageLayout().blocks();
    ASSERT_FALSE(blocks.empty());
    ui::TestDriver driver;
    // The title is not drawn, so the first block is the paragraph with the link. Five points in
    // from its corner lands on the link's text, and a null target converts to window coordinates,
    // which the tap needs.
    gfx::Point inWindow =
        view->convertPointToView({blocks[0].frame.origin.x + 5, blocks[0].frame.origin.y + 5}, nullptr);
    driver.tap(inWindow);
    pump();
    EXPECT_TRUE(recorder->take().empty());
    EXPECT_EQ(eval("document.title"), "remote");

    // An HTTP error still shows the server's page and finishes; a refused connection fails.
    view->loadRequest({*net::Url::parse(server.baseUrl() + "/missing.html")});
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return !view->isLoading(); }, 20));
    EXPECT_EQ(recorder->take().back(), "finish");
    int port = server.port();
    // Order matters: the view lets go of its pointer before the client is destroyed. With none
    // set, the next load goes through the shared client.
    view->setHttpClient(nullptr);
    client.reset();  // closes its kept-alive connection, so the server stops at once
    server.stop();
    view->loadRequest({*net::Url::parse("http://127.0.0.1:" + std::to_string(port) + "/gone.html")});
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return !view->isLoading(); }, 20));
    auto events = recorder->take();
    // Only "fail 1 ", seven characters, is compared, because the rest is the HTTP client's own
    // wording.
    EXPECT_EQ(events.back().substr(0, 7), "fail 1 ") << events.back();
}

TEST_F(WebViewTest, ATextFileKeepsItsLinesAndShowsMarkupAsText) {
    // The upper-case extension must count as plain text too. The content mixes both kinds of line
    // ending and has a tag, an ampersand and a double space.
    view->loadRequest({fileUrl("notice.TXT", "家长须知\r\n\r\n1. <b>每天</b> 二十分钟 & 不超过\n2.  完成后回答\n")});
    pump();
    EXPECT_EQ(recorder->take().back(), "finish");
    window_->layoutIfNeeded();
    // The carriage returns are gone, but the blank line, the double space and the tag's characters
    // all stay.
    EXPECT_EQ(view->pageLayout().text(), "家长须知\n\n1. <b>每天</b> 二十分钟 & 不超过\n2.  完成后回答\n");
    // Four lines, not one run-together paragraph.
    const double line = gfx::Font::systemFont(PageLayout::kBodyFontSize).lineHeight();
    EXPECT_GE(view->pageLayout().height(), 4 * line);

    view->loadRequest({fileUrl("page.html", "<p>一\n二</p>")});
    pump();
    window_->layoutIfNeeded();
    EXPECT_EQ(view->pageLayout().text(), "一 二");  // markup keeps collapsing its white space
}

TEST_F(WebViewTest, ScriptFilesRunInDocumentOrderWithThePagesOwn) {
    // The other scripts push to this array, so they would fail if they ran before this file had
    // arrived.
    fileUrl("lib.js", "var order = ['lib'];");
    std::filesystem::create_directories(base::AppHome::documents() / "sub");
    fileUrl("sub/two.js", "order.push('two'); document.title = order.join();");
    // The missing file is skipped without holding up the rest. The last script joins the array, so
    // the title records the order in which the scripts ran.
    auto page = fileUrl("scripts.html",
                        "<script src='lib.js'></script><script src='missing.js'></script>"
                        "<script>order.push('inline');</script><script src='sub/two.js'></script>");
    view->loadRequest({page});
    pump();
    EXPECT_EQ(recorder->take().back(), "finish");
    EXPECT_EQ(eval("document.title"), "lib,inline,two");
}

// A page is read paragraph by paragraph where it is drawn: one below the view's edge
// is read once the page is scrolled to it, and the page is no one text.
TEST_F(WebViewTest, APageIsReadParagraphByParagraphWhereItShows) {
    std::string html = "<h2>学校通知</h2>";
    // Forty paragraphs make the page much taller than the 568-point view, so the last line starts
    // out below its edge.
    for (int i = 0; i < 40; ++i) html += "<p>第" + std::to_string(i) + "条</p>";
    view->loadHTMLString(html + "<p>页面底部</p>", std::nullopt);
    pump();
    window_->layoutIfNeeded();
    ui::TestDriver driver;
    EXPECT_TRUE(driver.sightOfText("学校通知").seen());
    EXPECT_TRUE(driver.sightOfText("第0条").seen());
    // The whole page text must not be found as one piece, since only the separate paragraphs are
    // offered for reading.
    EXPECT_EQ(driver.sightOfText(view->visibleText()).kind, ui::TestDriver::Sight::Kind::Absent);
    EXPECT_EQ(driver.sightOfText("页面底部").describe("页面底部"), "\"页面底部\" lies off screen");
    // Page height less view height is the furthest offset that still fills the view, so the last
    // paragraph shows and the heading has left.
    view->scrollView().setContentOffset({0, view->pageLayout().height() - view->bounds().height()});
    EXPECT_TRUE(driver.sightOfText("页面底部").seen());
    EXPECT_FALSE(driver.sightOfText("学校通知").seen());
}

// A document the view cannot draw says so plainly instead of showing its bytes.
TEST_F(WebViewTest, APdfOrABinaryFileSaysPlainlyItCannotBeShown) {
    // The second row gives its length, 4 + 4 + 8 = 16 bytes, because a string made from the bare
    // literal would end at the first zero byte. The markup after the zeros must not be drawn.
    const struct {
        const char* name;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"sheet.pdf", "%PDF-1.5\n%\xe2\xe3\n1 0 obj << /Type /Catalog >> endobj", "这是 PDF 文档，无法在这里打开。"},
        {"lesson.doc", std::string("\xd0\xcf\x11\xe0\0\0\0\0<p>x</p>", 16), "这个文件不是网页或文本，无法在这里打开。"},
    };
    for (const auto& c : cases) {
        view->loadRequest({fileUrl(c.name, c.bytes)});
        pump();
        window_->layoutIfNeeded();
        EXPECT_EQ(view->pageLayout().text(), std::string("无法显示此文件\n") + c.says) << c.name;
    }
    // An ordinary text file loaded next must show normally, so the notice page leaves nothing
    // behind.
    view->loadRequest({fileUrl("notice.txt", "家长须知")});
    pump();
    EXPECT_EQ(view->visibleText(), "家长须知");
}

TEST_F(WebViewTest, TappingALinkNavigatesRelativeToThePage) {
    auto next = fileUrl("next.html", "<title>next</title>");
    auto first = fileUrl("first.html", "<h2>Title</h2><p><a href='next.html'>Read the notice</a></p>");
    view->loadRequest({first});
    pump();
    window_->layoutIfNeeded();
    const auto& blocks = view->pageLayout().blocks();
    ASSERT_EQ(blocks.size(), 2u);
    // The heading is not part of the link, so a point inside it finds none.
    EXPECT_FALSE(view->pageLayout().linkAt({blocks[0].frame.origin.x + 2, blocks[0].frame.origin.y + 5}));
    recorder->take();
    ui::TestDriver driver;
    driver.tap(view->convertPointToView({blocks[1].frame.origin.x + 5, blocks[1].frame.origin.y + 5}, nullptr));
    pump();
    // The relative address is resolved against first.html's folder, and the type "link" sets a tap
    // apart from a script's navigation, which reads "other".
    EXPECT_EQ(recorder->take(), (std::vector<std::string>{"should " + next.str() + " link", "start", "finish"}));
    EXPECT_EQ(eval("document.title"), "next");
}

}  // namespace
}  // namespace web
