// The conversation list over 500 stored conversations: a full load from the store to
// laid-out rows beside the store query alone, and one received message updating the
// open list (its row moved to the top and laid out again) beside the store work the
// message needs anyway (storing it and reading its conversation back).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "messaging/client/KWIMClient.h"
#include "messaging/client/KWTextMessage.h"
#include "messaging/engine/CMessageStore.h"
#include "messaging/kit/KWConversationListViewController.h"
#include "messaging/kit/KWIM.h"
#include "platform/base/AppHome.h"
#include "platform/base/Clock.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/RunLoop.h"
#include "platform/base/testing/TestDir.h"
#include "platform/ui/Window.h"

namespace {

constexpr int kConversations = 500;

struct Setup {
    Setup() {
        base::DispatchQueue::setManualMode(true);
        base::AppHome::setRoot(dir.path());
        std::filesystem::create_directories(dir.path() / "me");
        CMessageStore::GetInstance().Open(dir.path().c_str(), "me");
        for (int i = 0; i < kConversations; ++i) store("p" + std::to_string(i), i);
        client = std::make_shared<KWIMClient>();
        KWIMClient::setShared(client);
        window = std::make_shared<ui::Window>(gfx::Rect{0, 0, 320, 568});
        window->makeKeyAndVisible();
    }
    void store(const std::string& target, int64_t n) {
        bool created = false;
        const int64_t t = 1'700'000'000'000 + n;
        CMessageStore::GetInstance().InsertMessage(target.c_str(), 1, "KW:TxtMsg", target.c_str(),
                                                   R"({"content":"今天的作业已经提交"})", nullptr, nullptr, true, 0, 0,
                                                   t, t, 0, &created);
    }
    static void settle() {
        while (base::DispatchQueue::drainAll() + base::RunLoop::main().runUntilIdle() > 0) {
        }
    }
    base::TestDir dir;
    std::shared_ptr<KWIMClient> client;
    std::shared_ptr<ui::Window> window;
};

Setup& setup() {
    static Setup s;
    return s;
}

void BM_StoreQuery(benchmark::State& state) {
    auto& s = setup();
    for (auto _ : state) {
        auto list = s.client->getConversationList(base::Json::array({1, 2}));
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(BM_StoreQuery)->Unit(benchmark::kMillisecond);

void BM_ListLoad(benchmark::State& state) {
    auto& s = setup();
    auto list = std::make_shared<KWConversationListViewController>(std::vector<int>{1, 2}, std::vector<int>{});
    s.window->setRootViewController(list);
    Setup::settle();
    for (auto _ : state) {
        list->refreshConversationTableViewIfNeeded();
        Setup::settle();
        s.window->layoutIfNeeded();
    }
    state.counters["rows"] = static_cast<double>(list->conversationListDataSource().size());
}
BENCHMARK(BM_ListLoad)->Unit(benchmark::kMillisecond);

// The store work a received message costs without any list.
void BM_MessageStoreOnly(benchmark::State& state) {
    auto& s = setup();
    int64_t n = kConversations;
    for (auto _ : state) {
        const std::string target = "p" + std::to_string(n % kConversations);
        s.store(target, n++);
        benchmark::DoNotOptimize(s.client->getConversation(1, target));
    }
}
BENCHMARK(BM_MessageStoreOnly)->Unit(benchmark::kMicrosecond);

void BM_MessageUpdatesOpenList(benchmark::State& state) {
    auto& s = setup();
    auto list = std::make_shared<KWConversationListViewController>(std::vector<int>{1, 2}, std::vector<int>{});
    s.window->setRootViewController(list);
    Setup::settle();
    s.window->layoutIfNeeded();
    int64_t n = 1'000'000;
    for (auto _ : state) {
        // The bottom row each time, so every message moves a row all the way up.
        const auto target = list->conversationListDataSource().back()->targetId.value_or("");
        s.store(target, n++);
        auto m = std::make_shared<KWMessage>();
        m->conversationType = 1;
        m->targetId = target;
        m->messageDirection = 2;
        m->content = KWTextMessage::messageWithContent("hi");
        base::NotificationCenter::shared().post(kKWKitDispatchMessageNotification, m, {{"left", 0}});
        Setup::settle();
        s.window->layoutIfNeeded();
    }
}
BENCHMARK(BM_MessageUpdatesOpenList)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
