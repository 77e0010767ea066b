// The token handlers: the consent record per account, what each answer of the data
// source and the upload leads to, and answers that come when nobody waits.
#include <gtest/gtest.h>

#include "messaging/client/testing/ClientTestSupport.h"
#include "messaging/publicservice/KWJSPublicServiceDisableHandler.h"
#include "messaging/publicservice/KWJSPublicServiceEnableHandler.h"
#include "platform/base/Json.h"

namespace {

// Answers the listener before uploadUserInfo returns. Code 0 delivers the token "T0K"; any other
// code comes with an empty token and leads to the failure callback. Uploads are kept as "<name>
// <data>", so one string checks both.
class TokenEngine : public ScriptedEngine {
public:
    void uploadUserInfo(const char* name, const char* data, int, TokenListener* listener) override {
        uploads.push_back(std::string(name) + " " + data);
        listener->OnToken(code, code == 0 ? "T0K" : "");
    }
    std::vector<std::string> uploads;
    int code = 0;
};

// Writes each reply down as "<callback id> <json>", with " keep " in between when the delete flag
// is false, so the expected strings check that flag too. The prompt's callback is stored, not
// called: the test decides when, and whether, the user answers.
class FakePage : public KWPublicServiceWebViewDelegate {
public:
    void sendResultEventWithCallbackId(const KWJSCallbackId& id, const base::Json& r, bool doDelete) override {
        results.push_back(id.text + (doDelete ? " " : " keep ") + r.dump());
    }
    void presentAuthorizationViewControllerWithResult(std::function<void(bool)> result) override {
        consent = std::move(result);
    }
    uint32_t getPublicServiceType() override { return type; }
    std::string getPublicServiceId() override { return id; }
    std::string getPublicServiceName() override { return "School"; }
    std::vector<std::string> results;
    std::function<void(bool)> consent;
    uint32_t type = 8;
    std::string id = "abc";
};

// Completes both requests inside the call itself. The handler still defers its own part to the
// main queue, so tests must pump before they look at results.
class FakeSource : public KWPublicServiceDataSource {
public:
    bool respondsToIsNeedAuthorization() const override { return asksConsent; }
    void isNeedAuthorizationForPublicServiceType(uint32_t type, const std::string& id, const std::string&,
                                                 std::function<void(bool)> completion) override {
        // Noted in the same form as the account key, type then id, to show which accounts were
        // asked about.
        questions.push_back(std::to_string(type) + id);
        completion(needsConsent);
    }
    void getCurrentUserDetailInfoWithCompletion(std::function<void(std::optional<base::Json>)> completion) override {
        completion(details);
    }
    bool asksConsent = true, needsConsent = true;
    std::optional<base::Json> details = base::Json{{"name", "小明"}};
    std::vector<std::string> questions;
};

// Installs a client built on the scripted engine as the shared one, because the handler finds its
// client and data source through sharedKWIMClient.
class HandlerTest : public ClientFixture {
protected:
    void SetUp() override {
        ClientFixture::SetUp();
        client_ = std::make_shared<KWIMClient>(engine);
        client_->init("key");
        KWIMClient::setShared(client_);
        // The record lives in the standard defaults, outside the fixture, so a verdict left by one
        // test would change the path taken in the next.
        base::UserDefaults::standard().remove(KWJSPublicServiceEnableHandler::kAuthorizationKey);
    }
    void TearDown() override {
        // The shared client was built on this fixture's engine, so it is withdrawn before the
        // fixture goes.
        KWIMClient::setShared(nullptr);
        ClientFixture::TearDown();
    }
    // Returns only the replies to this request, since older ones are cleared first. An empty
    // result means that no reply has come yet, for instance while the prompt is open.
    std::vector<std::string> ask(const std::shared_ptr<KWJSPublicServiceHandler>& handler) {
        page->results.clear();
        handler->getToken({"5", 1});
        pump();
        return page->results;
    }
    base::Json record() {
        return base::UserDefaults::standard()
            .dictionary(KWJSPublicServiceEnableHandler::kAuthorizationKey)
            .value_or(base::Json::object());
    }

    TokenEngine engine;
    std::shared_ptr<FakePage> page = std::make_shared<FakePage>();
    std::shared_ptr<FakeSource> source = std::make_shared<FakeSource>();
};

// The leading 5 is the callback id that ask() sends, and the single space after it shows that the
// delete flag was true.
const std::string kError = R"(5 {"status":"error"})";
const std::string kToken = R"(5 {"status":"success","data":{"token":"T0K"}})";

TEST_F(HandlerTest, TheDisabledHandlerRefusesEveryRequest) {
    EXPECT_EQ(ask(std::make_shared<KWJSPublicServiceDisableHandler>(page)), std::vector<std::string>{kError});
}

TEST_F(HandlerTest, ConsentIsAskedOnceAndRememberedPerAccount) {
    client_->setPublicServiceDataSource(source);
    auto handler = std::make_shared<KWJSPublicServiceEnableHandler>(page);

    EXPECT_TRUE(ask(handler).empty());  // waiting for the user
    ASSERT_TRUE(page->consent);
    // The verdict is stored and the upload runs within this call, but the reply is queued on the
    // main queue, hence the pump that follows.
    page->consent(true);
    pump();
    EXPECT_EQ(page->results, std::vector<std::string>{kToken});
    EXPECT_EQ(engine.uploads, std::vector<std::string>{R"(8abc {"name":"小明"})"});

    // A second account refused: both answers are kept.
    page->id = "xyz";
    page->type = 7;
    // Emptied so that the second account has to bring its own prompt: calling an empty
    // std::function would throw.
    page->consent = nullptr;
    ask(handler);
    page->consent(false);
    pump();
    EXPECT_EQ(page->results, std::vector<std::string>{kError});
    // The second write has kept the first account's entry.
    EXPECT_EQ(record(), (base::Json{{"8abc", 1}, {"7xyz", 2}}));

    // Known answers are acted on without asking anyone.
    EXPECT_EQ(ask(handler), std::vector<std::string>{R"(5 {"status":"error","data":{"code":-1,"msg":"用户不同意"}})"});
    page->id = "abc";
    page->type = 8;
    EXPECT_EQ(ask(handler), std::vector<std::string>{kToken});
    // Four requests, but one question per account: the last two were settled from the record.
    EXPECT_EQ(source->questions, (std::vector<std::string>{"8abc", "7xyz"}));
}

TEST_F(HandlerTest, WhatTheDataSourceAndTheUploadAnswer) {
    auto handler = std::make_shared<KWJSPublicServiceEnableHandler>(page);
    EXPECT_TRUE(ask(handler).empty());  // no data source: never answered
    EXPECT_TRUE(engine.uploads.empty());

    client_->setPublicServiceDataSource(source);
    source->needsConsent = false;
    EXPECT_EQ(ask(handler), std::vector<std::string>{kToken});
    // Now the source doesn't offer the question at all, which must lead to the same upload as the
    // answer "not needed".
    source->asksConsent = false;
    EXPECT_EQ(ask(handler), std::vector<std::string>{kToken});
    // Neither way of going without consent shows the prompt or leaves a verdict behind.
    EXPECT_FALSE(page->consent);
    EXPECT_TRUE(record().empty());

    // Without details the request fails before the upload is reached.
    source->details.reset();
    EXPECT_EQ(ask(handler), std::vector<std::string>{kError});
    // Details are back, so the error that follows comes from the engine's code 30002, not from
    // missing data.
    source->details = base::Json{{"id", 1}};
    engine.code = 30002;
    EXPECT_EQ(ask(handler), std::vector<std::string>{kError});
}

TEST_F(HandlerTest, AnAnswerAfterThePageHasGoneIsDropped) {
    client_->setPublicServiceDataSource(source);
    auto handler = std::make_shared<KWJSPublicServiceEnableHandler>(page);
    ask(handler);
    // Copied because the page owns the original, which goes with it on reset.
    auto consent = page->consent;
    page.reset();
    // The handler is still alive, so the verdict is remembered; the upload method then finds no
    // delegate and returns before asking for details.
    consent(true);
    pump();
    EXPECT_TRUE(engine.uploads.empty());
}

}  // namespace
