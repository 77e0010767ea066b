// StandinWorldFixture: the stand-in servers the integration tests talk to over real
// loopback sockets, started as cubby-standin starts them: the file store, the
// messaging server with its service (uploads go to that file store), and the
// navigation server naming both for any token of kAppKey; the engine's channels reset
// and pointed at that navigation server; the main run loop on a manual clock over a
// private home folder (the engine keeps real time). A test gives the world its
// accounts, teachers and handlers in wire(), which runs before the messaging server
// takes requests, and an application server there when it needs one: a fresh one on
// the sample data (startAppServer) or the program's. TearDown signs the test's client
// out, waits for the engine's threads and stops the servers.
// Test code only; the test's thread only.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "messaging/client/testing/ChatSessionForTest.h"
#include "messaging/client/KWIMClient.h"
#include "messaging/client/testing/ProcessEngine.h"
#include "messaging/engine/ChannelApi.h"
#include "messaging/kit/KWIM.h"
#include "platform/base/AppHome.h"
#include "platform/base/Clock.h"
#include "platform/base/Config.h"
#include "platform/base/Json.h"
#include "platform/base/RunLoop.h"
#include "platform/base/testing/SourceDir.h"
#include "platform/base/testing/TestDir.h"
#include "standin/ListedTeachers.h"
#include "standin/appserver/AppServer.h"
#include "standin/appserver/FrameCommands.h"
#include "standin/filestore/FileStoreServer.h"
#include "standin/messaging/MessagingServer.h"
#include "standin/messaging/MessagingService.h"
#include "standin/navigation/NavigationServer.h"

class StandinWorldFixture : public ::testing::Test {
protected:
    static constexpr const char* kAppKey = "cubbykinder01";

    void SetUp() override {
        clock_ = std::make_shared<base::ManualClock>(1'700'000'000.0);
        base::setClock(clock_);
        base::RunLoop::main().reset();
        base::AppHome::setRoot(home_.path());
        ASSERT_TRUE(fileStore_.Start());
        service_.SetFileStore(fileStore_.HostPort());
        service_.SetUploadTokenListener([this](const std::string& token) { fileStore_.AcceptToken(token); });
        wire();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(messaging_.Start());
        navigation_.SetAppKey(kAppKey);
        navigation_.AcceptAnyToken(true);  // chat tokens are issued by the application server
        navigation_.SetServer("127.0.0.1:" + std::to_string(messaging_.Port()));
        navigation_.SetUploadServer(fileStore_.HostPort());
        ASSERT_TRUE(navigation_.Start());
        ChannelResetForTesting();
        base::Config::shared().set("naviAddress", navigation_.Address());
    }

    void TearDown() override {
        if (client_) client_->logout();
        ChannelWaitForThreads(15000);
        // The next test's client makes an engine of its own, in its own home: one kept
        // would read back the navigation this test cached, naming servers now stopped.
        EndProcessEngine();
        KWIM::setShared(nullptr);
        KWIMClient::setShared(nullptr);
        client_.reset();
        base::RunLoop::main().reset();
        base::setClock(nullptr);
        base::Config::shared().resetToDefaults();
        navigation_.Stop();
        messaging_.Stop();
        fileStore_.Stop();
        if (ownApp_) ownApp_->stop();
    }

    // The test's accounts, teachers and handlers; the servers before it are listening.
    virtual void wire() {}

    // A fresh application server on the sample data, listening, as app_; `install`
    // gives it its handlers before it starts.
    void startAppServer(const std::function<void(standin::AppServer&)>& install = {}) {
        std::string why;
        auto data = standin::SampleData::load(base::sourceDir() / "standin/data/appserver", &why);
        ASSERT_TRUE(data) << why;
        ownApp_ = std::make_unique<standin::AppServer>(data);
        if (install) install(*ownApp_);
        ASSERT_TRUE(ownApp_->start()) << ownApp_->error();
        app_ = ownApp_.get();
    }

    // A fresh application server whose chat tokens each sign their user in on the
    // messaging server, where the teachers it lists answer.
    void wireChatTokensAndListedTeachers() {
        ASSERT_NO_FATAL_FAILURE(startAppServer([this](standin::AppServer& app) {
            standin::FrameCommands::install(app, [this](const std::string& token, const std::string& userId) {
                messaging_.AddAccount(kAppKey, token, userId);
            });
        }));
        standin::AddListedTeachers(*app_, service_);
    }

    // Signs in at the application server: the session token, "" when refused.
    std::string sessionOf(const std::string& account, const std::string& password) {
        httplib::Client http("127.0.0.1", app_->port());
        auto signIn = http.Post("/pallido/mobile/StudentLogin.action?iosLogin=&tokenId=",
                                "account=" + account + "&pwd=" + password, "application/x-www-form-urlencoded");
        return signIn ? base::stringOrEmpty(base::parseJson(signIn->body).value_or(nullptr), "tokenId") : "";
    }
    // Signs in and asks for a chat token, as the application does after every sign-in;
    // "" when either is refused.
    std::string chatTokenFor(const std::string& account, const std::string& password) {
        httplib::Client http("127.0.0.1", app_->port());
        auto chat = http.Get("/pallido/mobile/Common.action?getChatToken&tokenId=" + sessionOf(account, password));
        return chat ? base::stringOrEmpty(base::parseJson(chat->body).value_or(nullptr), "token") : "";
    }

    bool pumpUntil(const std::function<bool()>& done) { return base::RunLoop::main().runUntil(done, 15); }

    base::TestDir home_;
    std::shared_ptr<base::ManualClock> clock_;
    standin::AppServer* app_ = nullptr;
    standin::FileStoreServer fileStore_;
    standin::MessagingServer messaging_;
    standin::MessagingService service_{messaging_};
    standin::NavigationServer navigation_;
    std::shared_ptr<KWIMClient> client_;
    // The chat session of the parent a test signs in (zhangxiaoming unless it says):
    // begun with the client before it connects, handed to the screens it opens.
    std::shared_ptr<KWChatSession> parent_ = ChatSessionForTest("20001");

private:
    std::unique_ptr<standin::AppServer> ownApp_;
};
