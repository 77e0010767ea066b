// The conversation list: a full load of 500 stored conversations from the store to
// laid-out rows beside the store query alone; and one received message updating the
// open list (its row moved to the top and laid out again) beside the store work the
// message needs anyway (storing it and reading its conversation back), at 50, 500 and
// 5,000 conversations, alone and taken in turn. Goal: the update within 2x of its
// store work at every size.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "bench/Alternation.h"
#include "messaging/client/KWIMClient.h"
#include "messaging/client/KWTextMessage.h"
#include "messaging/store/CMessageStore.h"
#include "messaging/kit/KWConversationListViewController.h"
#include "messaging/kit/KWIM.h"
#include "messaging/store/testing/StoreWrites.h"
#include "platform/base/AppHome.h"
#include "platform/base/Clock.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/RunLoop.h"
#include "platform/base/testing/TestDir.h"
#include "platform/ui/Window.h"

namespace {

struct Setup {
    Setup() {
        base::DispatchQueue::setManualMode(true);
        base::AppHome::setRoot(dir.path());
        client = std::make_shared<KWIMClient>();
        KWIMClient::setShared(client);
        window = std::make_shared<ui::Window>(gfx::Rect{0, 0, 320, 568});
        window->makeKeyAndVisible();
    }
    // Opens the store of a user with `conversations` conversations of one message each,
    // made at the first call for that count.
    void useStore(int conversations) {
        const std::string user = "me" + std::to_string(conversations);
        std::filesystem::create_directories(dir.path() / user);
        CMessageStore::GetInstance().Open(dir.path().c_str(), user.c_str());
        if (made_[conversations]) return;
        made_[conversations] = true;
        for (int i = 0; i < conversations; ++i) store("p" + std::to_string(i), i);
        CMessageStore::GetInstance().Flush();
    }
    void store(const std::string& target, int64_t n) {
        bool created = false;
        const int64_t t = 1'700'000'000'000 + n;
        WritesOf(CMessageStore::GetInstance())
            .InsertMessage(target.c_str(), 1, "KW:TxtMsg", target.c_str(), R"({"content":"今天的作业已经提交"})",
                           nullptr, nullptr, true, 0, 0, t, t, 0, &created);
    }
    static void settle() {
        while (base::DispatchQueue::drainAll() + base::RunLoop::main().runUntilIdle() > 0) {
        }
    }
    base::TestDir dir;
    std::shared_ptr<KWIMClient> client;
    std::shared_ptr<ui::Window> window;

private:
    std::map<int, bool> made_;
};

Setup& setup() {
    static Setup s;
    return s;
}

void BM_StoreQuery(benchmark::State& state) {
    auto& s = setup();
    s.useStore(500);
    for (auto _ : state) {
        auto list = s.client->getConversationList(base::Json::array({1, 2}));
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(BM_StoreQuery)->Unit(benchmark::kMillisecond);

void BM_ListLoad(benchmark::State& state) {
    auto& s = setup();
    s.useStore(500);
    auto list = std::make_shared<KWConversationListViewController>(std::vector<int>{1, 2}, std::vector<int>{});
    s.window->setRootViewController(list);
    Setup::settle();
    for (auto _ : state) {
        list->refreshConversationTableViewIfNeeded();
        Setup::settle();
        s.window->layoutIfNeeded();
    }
    state.counters["rows"] = static_cast<double>(list->conversationListDataSource().size());
    s.window->setRootViewController(nullptr);
    Setup::settle();
}
BENCHMARK(BM_ListLoad)->Unit(benchmark::kMillisecond);

// The open list over the store of `conversations` conversations, each message going
// to its bottom row, so that every message moves a row all the way up.
struct OpenList {
    explicit OpenList(int conversations) : s(setup()) {
        s.useStore(conversations);
        list = std::make_shared<KWConversationListViewController>(std::vector<int>{1, 2}, std::vector<int>{});
        s.window->setRootViewController(list);
        Setup::settle();
        s.window->layoutIfNeeded();
    }
    ~OpenList() {
        s.window->setRootViewController(nullptr);
        Setup::settle();
    }
    // The store work of one received message: stored, its conversation read back.
    void storeOnly() {
        const std::string target = "p" + std::to_string(serial % conversations());
        s.store(target, serial++);
        benchmark::DoNotOptimize(s.client->getConversation(1, target));
    }
    // The same message stored, announced, and the list updated and laid out.
    void receive() {
        const auto target = list->conversationListDataSource().back()->targetId.value_or("");
        s.store(target, serial++);
        auto m = std::make_shared<KWMessage>();
        m->conversationType = 1;
        m->targetId = target;
        m->messageDirection = 2;
        m->content = KWTextMessage::messageWithContent("hi");
        base::NotificationCenter::shared().post(kKWKitDispatchMessageNotification, m, {{"left", 0}});
        Setup::settle();
        s.window->layoutIfNeeded();
    }
    size_t conversations() const { return list->conversationListDataSource().size(); }

    Setup& s;
    std::shared_ptr<KWConversationListViewController> list;
    static inline int64_t serial = 1'000'000;
};

void BM_StoreReceiveOne(benchmark::State& state) {
    OpenList open(int(state.range(0)));
    for (auto _ : state) open.storeOnly();
}
// The sizes of the lists a message is received into; the store's commits run on its
// window's thread, so the rows that store are timed on the wall clock.
void AtListSizes(benchmark::internal::Benchmark* b) {
    b->ArgName("conversations")->Arg(50)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond)->UseRealTime();
}
BENCHMARK(BM_StoreReceiveOne)->Apply(AtListSizes);

void BM_ListUpdateOnReceive(benchmark::State& state) {
    OpenList open(int(state.range(0)));
    for (auto _ : state) open.receive();
    state.counters["rows"] = double(open.conversations());
}
BENCHMARK(BM_ListUpdateOnReceive)->Apply(AtListSizes);

// The two above taken in turn, `messages` a block (bench::Alternation): the list's
// update over the store work alone. The store commits its writes on its window's
// thread, in the background, up to a window (5 ms) after they were made: each block
// ends with the commit of its own writes and the checkpoint it asked for, so that
// neither side pays for what the other left behind (a commit holds the store's mutex,
// which the next block's first write and read wait for). A block holds more messages
// than one window takes, as a steady stream of messages fills the windows.
void BM_ListUpdateBesideStoreReceive(benchmark::State& state) {
    OpenList open(int(state.range(0)));
    const int messages = int(state.range(1));
    bench::Alternation pair;
    for (auto _ : state)
        if (const char* error = pair.Round([&](bool list) -> const char* {
                for (int i = 0; i < messages; ++i) list ? open.receive() : open.storeOnly();
                if (!CMessageStore::GetInstance().Flush()) return "the store's commit failed";
                CMessageStore::GetInstance().WaitForCheckpoint();
                return nullptr;
            }))
            return state.SkipWithError(error);
    pair.Report(state, messages, 1e6, "list_us", "store_us");
}
BENCHMARK(BM_ListUpdateBesideStoreReceive)
    ->ArgNames({"conversations", "messages"})
    ->Args({50, 100})
    ->Args({500, 100})
    ->Args({5000, 100})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
