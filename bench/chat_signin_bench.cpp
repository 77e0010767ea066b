// Signing in to the chat and opening the conversation list, as a parent who taps
// 家校联系 on the home screen, over stores of 10,000, 200,000 and 1,000,000 messages
// in 500 conversations (--messages=N,... chooses others): from connectWithToken to its
// success block (the engine opens the user's store on the way), and from the list's
// appearing to its first screen of rows laid out, the list opened once signed in or
// while signing in. Real threads and the stand-in messaging and navigation servers
// over loopback. Goals: the first screen within 100 ms of the list's appearing,
// whatever the store's size, and the application's start to it over a million
// messages within 1.1x of the start over the smallest store. The store was closed cleanly at the last sign-out
// (clean:1), or, as a killed process leaves it, without its clean-close mark
// (clean:0, at 200,000 messages; --killed_messages=N,... chooses others), when the
// open reads the whole file to check it; and the first screen over each larger store
// beside the smallest, taken in turn; and the application's start to that first screen
// in a fresh process, over each larger store beside the smallest, the store closed
// cleanly at the end of the start before, as the application's end closes it. Stores
// of a million messages and more are made once and kept in build/bench-stores.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/Alternation.h"
#include "messaging/client/KWIMClient.h"
#include "messaging/store/CCleanClose.h"
#include "messaging/store/CMessageStore.h"
#include "messaging/kit/KWConversationListViewController.h"
#include "platform/base/AppHome.h"
#include "platform/base/Config.h"
#include "platform/base/DispatchQueue.h"
#include "platform/base/RunLoop.h"
#include "platform/base/testing/TestDir.h"
#include "platform/ui/Window.h"
#include "standin/messaging/MessagingServer.h"
#include "standin/messaging/MessagingService.h"
#include "standin/navigation/NavigationServer.h"
#include "messaging/store/testing/StoreTestAccess.h"

namespace {

constexpr const char* kAppKey = "benchkey0002";
constexpr int kConversations = 500;

// Stores `messages` received messages spread over 500 conversations straight through
// SQL in the user's store file, then opens it through the store, which counts them.
void MakeStore(const std::filesystem::path& folder, const std::string& user, int64_t messages) {
    CMessageStore store;
    std::filesystem::create_directories(folder / user);
    store.Open(folder.c_str(), user.c_str());
    sqlite3* db = StoreTestAccess::RawHandle(store);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO KWT_MESSAGE (target_id, category_id, clazz_name, sender_id, content, "
                       "message_direction, read_status, send_status, receive_time, send_time, extra_column1) "
                       "VALUES (?, 1, 'KW:TxtMsg', ?, ?, 1, 1, 30, ?, ?, ?)",
                       -1, &insert, nullptr);
    for (int64_t i = 0; i < messages; ++i) {
        const std::string target = "teacher" + std::to_string(i % kConversations);
        const std::string content =
            R"({"content":"第)" + std::to_string(i) + R"(条：明天上午九点开家长会，请准时参加。"})";
        sqlite3_bind_text(insert, 1, target.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, target.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, content.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 4, 1'700'000'000'000LL + i * 1000);
        sqlite3_bind_int64(insert, 5, 1'700'000'000'000LL + i * 1000);
        sqlite3_bind_int64(insert, 6, messages - i <= 2 * kConversations ? 0 : 1);  // the latest ones unread
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    for (int c = 0; c < kConversations; ++c) {
        const std::string sql =
            "INSERT OR IGNORE INTO KWT_CONVERSATION (target_id, category_id, last_time) VALUES "
            "('teacher" +
            std::to_string(c) + "', 1, 1700000000000)";
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3_exec(db, "DROP TABLE KWT_COUNTS", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    store.Close();
    // Opened again, the store counts what was stored behind its back.
    store.Open(folder.c_str(), user.c_str());
    store.WaitForCountsForTest();
    sqlite3_exec(StoreTestAccess::RawHandle(store), "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    store.Close();
}

// The user's store of `messages` messages: made in place, or for a million and more
// copied from one made once under the build folder (making it takes minutes) and
// opened once, so that it is closed cleanly as after a sign-out.
void FillStore(const std::filesystem::path& folder, const std::string& user, int64_t messages) {
    namespace fs = std::filesystem;
    if (messages < 1'000'000) return MakeStore(folder, user, messages);
    const fs::path kept = fs::canonical("/proc/self/exe").parent_path().parent_path() / "bench-stores" /
                          ("signin-" + std::to_string(messages));
    if (!fs::exists(kept / "made")) {
        fs::remove_all(kept);  // a store a killed run left half made starts over
        MakeStore(kept, user, messages);
        std::ofstream(kept / "made") << messages << "\n";
    }
    fs::create_directories(folder / user);
    fs::copy_file(kept / user / "storage", folder / user / "storage", fs::copy_options::overwrite_existing);
    CMessageStore store;
    store.Open(folder.c_str(), user.c_str());
    store.Close();
}

// The stand-ins, a facade and a window, once per process; one account per store size.
struct World {
    base::TestDir dir;
    standin::MessagingServer messaging;
    standin::MessagingService service{messaging};
    standin::NavigationServer navi;
    std::shared_ptr<KWIMClient> client;
    std::shared_ptr<ui::Window> window;
    std::map<int64_t, std::string> users;  // messages -> user
    bool ok = false;

    static World& get() {
        static World* world = [] {
            auto* made = new World;
            made->dir.removeAtExit();
            return made;
        }();
        return *world;
    }
    World() {
        base::AppHome::setRoot(dir.path());
        if (!messaging.Start()) return;
        navi.SetAppKey(kAppKey);
        navi.AcceptAnyToken(true);
        navi.SetServer("127.0.0.1:" + std::to_string(messaging.Port()));
        if (!navi.Start()) return;
        base::Config::shared().set("naviAddress", navi.Address());
        client = std::make_shared<KWIMClient>();
        client->init(kAppKey);
        KWIMClient::setShared(client);
        window = std::make_shared<ui::Window>(gfx::Rect{0, 0, 320, 568});
        window->makeKeyAndVisible();
        ok = true;
    }
    // The user whose store holds `messages` messages, made at the first call.
    const std::string& userWith(int64_t messages) {
        auto it = users.find(messages);
        if (it != users.end()) return it->second;
        const std::string user = "parent-" + std::to_string(messages);
        messaging.AddAccount(kAppKey, "tok-" + user, user);
        FillStore(base::AppHome::documents() / kAppKey, user, messages);
        return users[messages] = user;
    }
};

bool pumpUntil(const std::function<bool()>& done) { return base::RunLoop::main().runUntil(done, 30); }

// Unless `clean`, leaves the user's closed store as a killed process would: without
// its clean-close mark.
void leaveStore(const std::string& user, bool clean) {
    if (clean) return;
    const auto store = base::AppHome::documents() / kAppKey / user / "storage";
    std::filesystem::remove(CCleanClose::MarkPath(store.string()));
}

// Signs out and waits for the store to close, then leaves it as `clean` says.
void signOut(World& w, const std::string& user, bool clean) {
    w.window->setRootViewController(nullptr);
    w.client->disconnect(false);
    pumpUntil([] { return !CMessageStore::GetInstance().IsOpen(); });
    leaveStore(user, clean);
}

// The store sizes the benchmarks sign in over, closed cleanly and as a killed process
// leaves them.
std::vector<int64_t> g_cleanSizes{10'000, 200'000, 1'000'000}, g_killedSizes{200'000};

void StoresOpened(benchmark::internal::Benchmark* b) {
    b->ArgNames({"messages", "clean"})->Unit(benchmark::kMillisecond)->UseRealTime();
    for (int64_t size : g_cleanSizes) b->Args({size, 1});
    for (int64_t size : g_killedSizes) b->Args({size, 0});
}

void BM_SignInAndFirstRows(benchmark::State& state) {
    World& w = World::get();
    if (!w.ok) return state.SkipWithError("the stand-ins did not start");
    const std::string user = w.userWith(state.range(0));
    const bool clean = state.range(1) != 0;
    leaveStore(user, clean);
    std::chrono::duration<double> signIn{0}, firstRows{0};
    for (auto _ : state) {
        std::atomic<bool> connected{false};
        const auto start = std::chrono::steady_clock::now();
        w.client->connectWithToken(
            std::string("tok-" + user), [&](const std::string&) { connected = true; }, nullptr, nullptr);
        if (!pumpUntil([&] { return connected.load(); })) return state.SkipWithError("no sign-in");
        const auto signedIn = std::chrono::steady_clock::now();
        auto list = std::make_shared<KWConversationListViewController>(std::vector<int>{1, 2}, std::vector<int>{});
        w.window->setRootViewController(list);
        const bool shown = pumpUntil([&] {
            w.window->layoutIfNeeded();
            return !list->conversationListTableView()->visibleCells().empty();
        });
        const auto rows = std::chrono::steady_clock::now();
        if (!shown) return state.SkipWithError("the list showed no rows");
        signIn += signedIn - start;
        firstRows += rows - signedIn;
        state.PauseTiming();
        signOut(w, user, clean);
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["signin_ms"] = signIn.count() * 1e3 / n;
    state.counters["first_rows_ms"] = firstRows.count() * 1e3 / n;
}

// Opens the list as the sign-in of `user` starts and loads it again once signed in (as
// the application's home screen does): the seconds from the list's appearing to its
// first screen of rows, or nothing when it showed none.
std::optional<double> FirstScreenWhileSigningIn(ui::Window& window, KWIMClient& client, const std::string& user) {
    const auto start = std::chrono::steady_clock::now();
    auto list = std::make_shared<KWConversationListViewController>(std::vector<int>{1, 2}, std::vector<int>{});
    window.setRootViewController(list);
    std::weak_ptr<KWConversationListViewController> weak = list;
    client.connectWithToken(
        std::string("tok-" + user),
        [weak](const std::string&) {
            base::DispatchQueue::main()->async([weak] {
                if (auto shown = weak.lock()) shown->refreshConversationTableViewIfNeeded();
            });
        },
        nullptr, nullptr);
    const bool shown = pumpUntil([&] {
        window.layoutIfNeeded();
        return !list->conversationListTableView()->visibleCells().empty();
    });
    if (!shown) return std::nullopt;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
std::optional<double> FirstScreenWhileSigningIn(World& w, const std::string& user) {
    return FirstScreenWhileSigningIn(*w.window, *w.client, user);
}

void BM_ListOpenedDuringSignIn(benchmark::State& state) {
    World& w = World::get();
    if (!w.ok) return state.SkipWithError("the stand-ins did not start");
    const std::string user = w.userWith(state.range(0));
    const bool clean = state.range(1) != 0;
    leaveStore(user, clean);
    double firstRows = 0;
    for (auto _ : state) {
        const auto took = FirstScreenWhileSigningIn(w, user);
        if (!took) return state.SkipWithError("the list showed no rows");
        firstRows += *took;
        state.PauseTiming();
        signOut(w, user, clean);
        state.ResumeTiming();
    }
    state.counters["first_rows_ms"] = firstRows * 1e3 / double(state.iterations());
}

// The same first screen over a store of `state.range(0)` messages and over the smallest
// store, closed cleanly, taken in turn (bench::Alternation, each side credited with the
// time from its list's appearing to its first screen): time_ratio is the larger store's
// over the smallest's, both seen at the same moments of the machine.
void BM_FirstScreenBesideSmallestStore(benchmark::State& state) {
    World& w = World::get();
    if (!w.ok) return state.SkipWithError("the stand-ins did not start");
    const std::string larger = w.userWith(state.range(0));
    const std::string smallest = w.userWith(g_cleanSizes.front());
    // Once each first: a row before may have left a store as a killed process does.
    for (const std::string* user : {&larger, &smallest}) {
        if (!FirstScreenWhileSigningIn(w, *user)) return state.SkipWithError("the list showed no rows");
        signOut(w, *user, true);
    }
    bench::Alternation pair;
    for (auto _ : state)
        if (const char* error = pair.Round([&](bool first) -> const char* {
                const std::string& user = first ? larger : smallest;
                const auto took = FirstScreenWhileSigningIn(w, user);
                if (!took) return "the list showed no rows";
                pair.Credit(*took);
                signOut(w, user, true);
                return nullptr;
            }))
            return state.SkipWithError(error);
    pair.Report(state, 1, 1e3, "larger_ms", "smallest_ms");
}

// ---- the application's start: a process of its own ----

// The application's side, in a fresh process of this program (--start FD USER NAVI
// HOME): over the stand-ins and the home folder of the process that started it, it
// makes the chat's client and a window, opens the list as the sign-in of `user`
// starts, says "shown" on FD once the list has its first screen of rows, and ends as
// the application ends: the chat signs out and its store closes cleanly ("closed").
int StartAndEnd(int answer, const std::string& user, const std::string& navi, const std::string& home) {
    FILE* out = fdopen(answer, "w");
    if (!out) return 1;
    base::AppHome::setRoot(home);
    base::Config::shared().set("naviAddress", navi);
    auto client = std::make_shared<KWIMClient>();
    client->init(kAppKey);
    KWIMClient::setShared(client);
    auto window = std::make_shared<ui::Window>(gfx::Rect{0, 0, 320, 568});
    window->makeKeyAndVisible();
    const bool shown = FirstScreenWhileSigningIn(*window, *client, user).has_value();
    std::fputs(shown ? "shown\n" : "no rows\n", out);
    std::fflush(out);
    window->setRootViewController(nullptr);
    client->disconnect(false);
    const bool closed = pumpUntil([] { return !CMessageStore::GetInstance().IsOpen(); });
    std::fputs(closed ? "closed\n" : "still open\n", out);
    std::fclose(out);
    return shown && closed ? 0 : 1;
}

// Starts the application over `user`'s store in a fresh process (StartAndEnd) and
// waits for its end: the seconds from its spawning to the list's first screen of rows,
// or nothing, with what went wrong in *why (also when the store was not left marked
// as closed cleanly).
std::optional<double> StartInFreshProcess(World& w, const std::string& user, const char** why) {
    int answer[2];
    if (pipe2(answer, O_CLOEXEC) != 0) {
        *why = "no pipe";
        return std::nullopt;
    }
    fcntl(answer[1], F_SETFD, 0);  // the child's end stays open across its exec
    const std::string fd = std::to_string(answer[1]), navi = w.navi.Address(), home = w.dir.path().string();
    char* argv[] = {const_cast<char*>("chat_signin_bench"),
                    const_cast<char*>("--start"),
                    const_cast<char*>(fd.c_str()),
                    const_cast<char*>(user.c_str()),
                    const_cast<char*>(navi.c_str()),
                    const_cast<char*>(home.c_str()),
                    nullptr};
    pid_t pid = -1;
    const auto start = std::chrono::steady_clock::now();
    const bool spawned = posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, environ) == 0;
    close(answer[1]);
    FILE* in = fdopen(answer[0], "r");
    char line[32] = "";
    const bool shown = spawned && in && std::fgets(line, sizeof line, in) && std::strcmp(line, "shown\n") == 0;
    const auto rows = std::chrono::steady_clock::now();
    const bool closed = shown && std::fgets(line, sizeof line, in) && std::strcmp(line, "closed\n") == 0;
    if (in)
        std::fclose(in);
    else
        close(answer[0]);
    if (pid > 0) waitpid(pid, nullptr, 0);
    const auto store = base::AppHome::documents() / kAppKey / user / "storage";
    if (!shown || !closed || !std::filesystem::exists(CCleanClose::MarkPath(store.string()))) {
        *why = !shown ? "the started application showed no rows" : "the started application left its store unmarked";
        return std::nullopt;
    }
    return std::chrono::duration<double>(rows - start).count();
}

// The application's start to the list's first screen over a store of `state.range(0)`
// messages and over the smallest store, each in a fresh process that ends by closing
// its store cleanly, as the application's end does, taken in turn (bench::Alternation,
// each side credited with the time from its spawning to its first screen): time_ratio
// is the larger store's over the smallest's.
void BM_StartBesideSmallestStore(benchmark::State& state) {
    World& w = World::get();
    if (!w.ok) return state.SkipWithError("the stand-ins did not start");
    const std::string larger = w.userWith(state.range(0));
    const std::string smallest = w.userWith(g_cleanSizes.front());
    const char* why = nullptr;
    // Once each first: a row before may have left a store as a killed process does.
    for (const std::string* user : {&larger, &smallest})
        if (!StartInFreshProcess(w, *user, &why)) return state.SkipWithError(why);
    bench::Alternation pair;
    for (auto _ : state)
        if (const char* error = pair.Round([&](bool first) -> const char* {
                const auto took = StartInFreshProcess(w, first ? larger : smallest, &why);
                if (!took) return why;
                pair.Credit(*took);
                return nullptr;
            }))
            return state.SkipWithError(error);
    pair.Report(state, 1, 1e3, "larger_ms", "smallest_ms");
}

// Replaces `sizes` with those of a comma-separated list ("10000,200000").
void ParseSizes(const char* list, std::vector<int64_t>& sizes) {
    sizes.clear();
    for (const char* p = list; *p;) {
        sizes.push_back(std::atoll(p));
        p = std::strchr(p, ',');
        if (!p) break;
        ++p;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], "--start") == 0)
        return StartAndEnd(std::atoi(argv[2]), argv[3], argv[4], argv[5]);
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--messages=", 11) == 0)
            ParseSizes(argv[i] + 11, g_cleanSizes);
        else if (std::strncmp(argv[i], "--killed_messages=", 18) == 0)
            ParseSizes(argv[i] + 18, g_killedSizes);
        else
            args.push_back(argv[i]);
    }
    benchmark::RegisterBenchmark("BM_SignInAndFirstRows", BM_SignInAndFirstRows)->Apply(StoresOpened);
    benchmark::RegisterBenchmark("BM_ListOpenedDuringSignIn", BM_ListOpenedDuringSignIn)->Apply(StoresOpened);
    if (!g_cleanSizes.empty()) {
        auto* pair =
            benchmark::RegisterBenchmark("BM_FirstScreenBesideSmallestStore", BM_FirstScreenBesideSmallestStore);
        pair->ArgName("messages")->Unit(benchmark::kMillisecond)->UseRealTime();
        for (size_t i = 1; i < g_cleanSizes.size(); ++i) pair->Arg(g_cleanSizes[i]);
        auto* start = benchmark::RegisterBenchmark("BM_StartBesideSmallestStore", BM_StartBesideSmallestStore);
        start->ArgName("messages")->Unit(benchmark::kMillisecond)->UseRealTime();
        for (size_t i = 1; i < g_cleanSizes.size(); ++i) start->Arg(g_cleanSizes[i]);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
