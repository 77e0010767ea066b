// The kit's core: it connects through the shared facade, hands status changes to the
// application's delegate on main and posts each received message where it arrived.
#include "messaging/kit/KWIM.h"

#include <thread>

#include "messaging/client/ClientTestSupport.h"
#include "messaging/engine/CMessageRecord.h"
#include "platform/base/NotificationCenter.h"

namespace {

class AppDelegateProbe : public KWIMConnectionStatusDelegate {
public:
    void onKWIMConnectionStatusChanged(int status) override {
        statuses.push_back(status);
        onMain = onMain && base::RunLoop::main().isMainThread();
    }
    std::vector<int> statuses;
    bool onMain = true;
};

class KWIMTest : public ClientFixture {
public:
    void SetUp() override {
        ClientFixture::SetUp();
        KWIMClient::setShared(client_);
        kit_ = std::make_shared<KWIM>();
        KWIM::setShared(kit_);
        kit_->initWithAppKey("key");
    }
    void TearDown() override {
        KWIM::setShared(nullptr);
        KWIMClient::setShared(nullptr);
        kit_.reset();
        ClientFixture::TearDown();
    }
    std::shared_ptr<KWIM> kit_;
};

TEST_F(KWIMTest, ConnectsReportsStatusAndPostsMessagesOnTheDeliveringThread) {
    auto app = std::make_shared<AppDelegateProbe>();
    kit_->setConnectionStatusDelegate(app);
    std::string connectedAs;
    kit_->connectWithToken("tok", [&](const std::string& id) { connectedAs = id; }, nullptr, nullptr);
    engine_.ack(0, "u1");
    pump();
    EXPECT_EQ(connectedAs, "u1");
    EXPECT_EQ(app->statuses, (std::vector<int>{10, 10, 0}));
    EXPECT_TRUE(app->onMain);

    std::thread::id postedOn;
    int left = -1;
    auto token = base::NotificationCenter::shared().observe(kKWKitDispatchMessageNotification, nullptr,
                                                            [&](const base::Notification& n) {
                                                                postedOn = std::this_thread::get_id();
                                                                left = static_cast<int>(base::intValue(n.userInfo, "left"));
                                                            });
    std::thread::id channel;
    std::thread([&] {
        channel = std::this_thread::get_id();
        CMessageRecord r;
        r.targetId.Assign("t");
        r.objectName.Assign("KW:TxtMsg");
        r.content.Assign(R"({"content":"hi"})");
        r.direction = true;
        engine_.messageListener->OnReceived(&r, 2);
    }).join();
    EXPECT_EQ(postedOn, channel);
    EXPECT_EQ(left, 2);

    kit_->logout();
    EXPECT_EQ(kit_->getConnectionStatus(), KWConnectionStatusSignOut);
    EXPECT_EQ(engine_.callsOf("disconnect"), std::vector<std::string>{"disconnect 4"});
    EXPECT_EQ(app->statuses.size(), 3u);  // signing out is not reported
}

}  // namespace
