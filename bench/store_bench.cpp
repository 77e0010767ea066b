// Message store benchmarks.
//
// - StoreBatch/RawBatch: storing a received batch of 1,000 messages through the store
//   (one transaction, statements prepared once) beside raw SQLite running the same
//   statements (duplicate check, insert, conversation check) in one transaction with
//   prepared statements. Items per second are messages.
// - HistoryPage*: a 20-message history page from a large store (default 200,000
//   messages over 100 conversations, counted before the timing; --store_messages=N
//   changes the size).
// - HistoryPageNewestRawQuery: the newest page's SELECT alone, the page's baseline.
// - ConversationList: the list of 500 conversations over 10,000 messages once they are
//   counted (--list_messages=10000,100000,1000000 times it at each size), and
//   ConversationListWhileCounting the same list read while the file's counts are not
//   in yet (opened without them, its counting held until the list is read).
// - TotalUnreadCount: the badge count over the large store.
// - UnreadClearOnReceive: an open chat's unread clear after each arriving message, in a
//   conversation of 1,000 / 10,000 / 100,000 messages beside one of 1,000.
// - CountsFillAtOpen: a store made before the per-conversation counts opened for the
//   first time, 500 conversations (--fill_messages=1000000,5000000 times it at those
//   sizes; stores that large are made once and kept in build/bench-stores, and their
//   counts dropped again before each open): the open itself (the chat's sign-in waits
//   for it) and the first conversation list read after it, while the file is counted
//   on the store's own thread; how long until the counts are in; and the same list
//   read once they are.
// - OpenClosedCleanly: the open of the same stores with their counts, closed cleanly
//   last time, as the chat's sign-in finds a parent's store (at every size of
//   --fill_messages): what the open reads does not grow with the file.
//
// The rows whose work runs partly on the store's own threads (its commit window's,
// its counting) are timed on the wall clock, the raw batch too, as its pair: the
// batches, the list read while counting, the unread clear and the opens.
//
// Run by hand for figures: build/bin/store_bench
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "bench/Alternation.h"
#include "messaging/store/CMessageStore.h"
#include "messaging/store/testing/StoreWrites.h"
#include "platform/base/testing/TestDir.h"
#include "messaging/store/testing/StoreTestAccess.h"

namespace fs = std::filesystem;

namespace {

int64_t g_storeMessages = 200000;

class TempFolder : public base::TestDir {
public:
    std::string str() const { return path().string(); }
};

struct Batch {
    std::string target;
    std::vector<std::string> contents;
    std::vector<CMessageStore::NewMessage> messages;
};

// A received batch of `size` distinct messages to one conversation.
Batch MakeBatch(int serial, int size) {
    Batch b;
    b.target = "peer" + std::to_string(serial % 50);
    b.contents.reserve(size);
    b.messages.resize(size);
    for (int i = 0; i < size; ++i) {
        b.contents.push_back("{\"content\":\"message " + std::to_string(serial) + "-" + std::to_string(i) +
                             " with some ordinary text in it\",\"extra\":\"\"}");
        CMessageStore::NewMessage& m = b.messages[i];
        m.targetId = b.target.c_str();
        m.conversationType = 1;
        m.objectName = "KW:TxtMsg";
        m.senderId = b.target.c_str();
        m.content = b.contents.back().c_str();
        m.direction = true;
        m.sendStatus = 30;
        m.sendTime = 1'700'000'000'000LL + static_cast<int64_t>(serial) * size + i;
        m.receiveTime = m.sendTime;
    }
    return b;
}

void BM_StoreBatch(benchmark::State& state) {
    TempFolder folder;
    fs::create_directories(folder.path() / "me");
    CMessageStore store;
    store.Open(folder.str().c_str(), "me");
    int serial = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Batch batch = MakeBatch(serial++, 1000);
        state.ResumeTiming();
        std::vector<int64_t> ids;
        if (!WritesAs(store, "me").InsertMessages(batch.messages, &ids, nullptr))
            state.SkipWithError("batch not stored");
        // The log's checkpoint that the batch's commit may ask of the store's window
        // thread is the batch's work too (raw SQLite runs it in the commit).
        store.WaitForCheckpoint();
        benchmark::DoNotOptimize(ids.data());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_StoreBatch)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same statements, straight on SQLite.
void BM_RawBatch(benchmark::State& state) {
    TempFolder folder;
    fs::create_directories(folder.path() / "me");
    {
        CMessageStore schema;  // the same file layout; the pragmas below are the store's
        schema.Open(folder.str().c_str(), "me");
    }
    sqlite3* db = nullptr;
    sqlite3_open((folder.path() / "me" / "storage").string().c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-16384;", nullptr, nullptr,
                 nullptr);
    sqlite3_stmt* dup = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* exists = nullptr;
    sqlite3_stmt* create = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT 1 FROM KWT_MESSAGE WHERE target_id = ? AND category_id = ? AND send_time = ? "
                       "AND content IS ? AND sender_id IS ? AND message_direction = ? LIMIT 1",
                       -1, &dup, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO KWT_MESSAGE (target_id, category_id, clazz_name, sender_id, content, "
                       "message_direction, read_status, send_status, receive_time, send_time, extra_column1, "
                       "extra_column4, extra_column6) VALUES (?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?)",
                       -1, &insert, nullptr);
    sqlite3_prepare_v2(db, "SELECT 1 FROM KWT_CONVERSATION WHERE target_id = ? AND category_id = ?", -1, &exists,
                       nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO KWT_CONVERSATION (target_id, category_id, last_time) VALUES (?, ?, ?)", -1,
                       &create, nullptr);
    int serial = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Batch batch = MakeBatch(serial++, 1000);
        state.ResumeTiming();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (const auto& m : batch.messages) {
            sqlite3_bind_text(dup, 1, m.targetId, -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(dup, 2, m.conversationType);
            sqlite3_bind_int64(dup, 3, m.sendTime);
            sqlite3_bind_text(dup, 4, m.content, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(dup, 5, m.senderId, -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(dup, 6, 1);
            bool duplicate = sqlite3_step(dup) == SQLITE_ROW;
            sqlite3_reset(dup);
            if (duplicate) continue;
            sqlite3_bind_text(insert, 1, m.targetId, -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 2, m.conversationType);
            sqlite3_bind_text(insert, 3, m.objectName, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 4, m.senderId, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 5, m.content, -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert, 6, 1);
            sqlite3_bind_int64(insert, 7, m.sendStatus);
            sqlite3_bind_int64(insert, 8, m.receiveTime);
            sqlite3_bind_int64(insert, 9, m.sendTime);
            sqlite3_bind_int64(insert, 10, 0);
            sqlite3_bind_null(insert, 11);
            sqlite3_bind_null(insert, 12);
            sqlite3_step(insert);
            sqlite3_reset(insert);
            benchmark::DoNotOptimize(sqlite3_last_insert_rowid(db));
            sqlite3_bind_text(exists, 1, m.targetId, -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(exists, 2, m.conversationType);
            bool found = sqlite3_step(exists) == SQLITE_ROW;
            sqlite3_reset(exists);
            if (!found) {
                sqlite3_bind_text(create, 1, m.targetId, -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(create, 2, m.conversationType);
                sqlite3_bind_int64(create, 3, m.sendTime);
                sqlite3_step(create);
                sqlite3_reset(create);
            }
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    for (sqlite3_stmt* st : {dup, insert, exists, create}) sqlite3_finalize(st);
    sqlite3_close(db);
}
BENCHMARK(BM_RawBatch)->Unit(benchmark::kMillisecond)->UseRealTime();

// Inserts `count` received messages spread evenly over "peer0".."peer<conversations-1>"
// straight through SQL in one transaction (every seventh unread), so that a large store
// is made quickly. The store's per-conversation counts know nothing of these rows:
// ReopenCounted makes the store count them as it counts an older file's.
void InsertRawMessages(sqlite3* db, int64_t count, int conversations, int32_t (*typeOf)(int conversation)) {
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO KWT_MESSAGE (target_id, category_id, clazz_name, sender_id, content, "
                       "message_direction, read_status, send_status, receive_time, send_time, extra_column1) "
                       "VALUES (?, ?, 'KW:TxtMsg', ?, ?, 1, 0, 30, ?, ?, ?)",
                       -1, &insert, nullptr);
    for (int64_t i = 0; i < count; ++i) {
        const int c = static_cast<int>(i % conversations);
        const std::string target = "peer" + std::to_string(c);
        const std::string content =
            "{\"content\":\"message " + std::to_string(i) + " of ordinary length for the benchmark store\"}";
        sqlite3_bind_text(insert, 1, target.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 2, typeOf(c));
        sqlite3_bind_text(insert, 3, target.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, content.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 5, 1'600'000'000'000LL + i);
        sqlite3_bind_int64(insert, 6, 1'600'000'000'000LL + i);
        sqlite3_bind_int64(insert, 7, i % 7 == 0 ? 0 : 1);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

// InsertRawMessages over "peer0".."peer<conversations-1>" of type 1, with their
// conversation rows.
void InsertRawConversations(sqlite3* db, int64_t messages, int conversations) {
    InsertRawMessages(db, messages, conversations, [](int) { return int32_t{1}; });
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int c = 0; c < conversations; ++c) {
        std::string sql = "INSERT INTO KWT_CONVERSATION (target_id, category_id, last_time) VALUES ('peer" +
                          std::to_string(c) + "', 1, 1600000000000)";
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

// Drops the store's per-conversation counts and opens the file again: the store fills
// them from the messages at open, as for a file made before it kept them.
void ReopenCounted(CMessageStore& store, const std::string& folder) {
    sqlite3_exec(StoreTestAccess::RawHandle(store), "DROP TABLE KWT_COUNTS", nullptr, nullptr, nullptr);
    store.Close();
    store.Open(folder.c_str(), "me");
}

// The large store, built once on first use (straight SQL in one transaction, so the
// setup stays short), then opened through the store.
struct LargeStore {
    TempFolder folder;
    CMessageStore store;
    int64_t newestOfBusiest = 0;

    LargeStore() {
        fs::create_directories(folder.path() / "me");
        store.Open(folder.str().c_str(), "me");
        sqlite3* db = StoreTestAccess::RawHandle(store);
        InsertRawConversations(db, g_storeMessages, 100);
        sqlite3_exec(db, "ANALYZE", nullptr, nullptr, nullptr);
        ReopenCounted(store, folder.str());
        // The reads below are timed over the counts, not racing the thread that makes them.
        store.WaitForCountsForTest();
        db = StoreTestAccess::RawHandle(store);
        CMessageRecord* page = nullptr;
        int count = 0;
        store.GetHistoryMessages("peer0", 1, -1, 1, &page, &count);
        newestOfBusiest = count ? page[0].messageId : 0;
        delete[] page;
        // The marking above and the large log it follows are put behind the timed runs.
        store.Flush();
        sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    }
    static LargeStore& Get() {
        static LargeStore large;
        return large;
    }
};

void BM_HistoryPageNewest(benchmark::State& state) {
    CMessageStore& store = LargeStore::Get().store;
    for (auto _ : state) {
        CMessageRecord* page = nullptr;
        int count = 0;
        store.GetHistoryMessages("peer0", 1, -1, 20, &page, &count);
        if (count != 20) state.SkipWithError("short page");
        delete[] page;
    }
}
BENCHMARK(BM_HistoryPageNewest)->Unit(benchmark::kMicrosecond);

void BM_HistoryPageFromId(benchmark::State& state) {
    LargeStore& large = LargeStore::Get();
    for (auto _ : state) {
        CMessageRecord* page = nullptr;
        int count = 0;
        large.store.GetHistoryMessages("peer0", 1, large.newestOfBusiest - 5000, 20, &page, &count);
        if (count != 20) state.SkipWithError("short page");
        delete[] page;
    }
}
BENCHMARK(BM_HistoryPageFromId)->Unit(benchmark::kMicrosecond);

void BM_TotalUnreadCount(benchmark::State& state) {
    CMessageStore& store = LargeStore::Get().store;
    int unread = 0;
    for (auto _ : state) benchmark::DoNotOptimize(unread = store.GetTotalUnreadCount());
    state.counters["messages"] = static_cast<double>(g_storeMessages);
    // The count adds up the conversations' counts: its cost follows the conversations,
    // not the messages or the unread rows.
    state.counters["unread"] = unread;
}
BENCHMARK(BM_TotalUnreadCount)->Unit(benchmark::kMicrosecond);

// A store holding one conversation ("peer0") of `messages` received messages, all read.
struct OneConversationStore {
    TempFolder folder;
    CMessageStore store;
    int64_t sent = 0;

    explicit OneConversationStore(int64_t messages) {
        fs::create_directories(folder.path() / "me");
        store.Open(folder.str().c_str(), "me");
        InsertRawConversations(StoreTestAccess::RawHandle(store), messages, 1);
        ReopenCounted(store, folder.str());
        store.WaitForCountsForTest();
        WritesOf(store).ClearUnreadStatus("peer0", 1);
        store.Flush();
        sqlite3_exec(StoreTestAccess::RawHandle(store), "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    }
    // One more message arrives in the open chat.
    bool Receive() {
        const std::string content = "{\"content\":\"arriving " + std::to_string(++sent) + "\"}";
        return WritesOf(store).InsertMessage("peer0", 1, "KW:TxtMsg", "peer0", content.c_str(), nullptr, nullptr, true,
                                             0, 30, 0, 1'700'000'000'000LL + sent, 0, nullptr) > 0;
    }
};

// Sorted times, microseconds.
struct Times {
    std::vector<double> us;
    void Add(std::chrono::steady_clock::duration took) {
        us.push_back(std::chrono::duration<double, std::micro>(took).count());
    }
    double At(double fraction) {
        if (us.empty()) return 0;
        std::sort(us.begin(), us.end());
        return us[std::min(us.size() - 1, static_cast<size_t>(double(us.size()) * fraction))];
    }
};

// The unread clear an open chat makes for every message that arrives in it, in a
// conversation of `state.range(0)` messages beside the same in one of 1,000, taken in
// turn (bench::Alternation): a message arrives (not timed), then the clear is handed to
// the store (the caller's time, "handoff") and written, timed until a read of the
// conversation's unread count, which runs it, returns ("clear"): the store's whole work
// for it. The clear should cost the same whatever the conversation's length.
void BM_UnreadClearOnReceive(benchmark::State& state) {
    OneConversationStore measured(state.range(0));
    OneConversationStore small(1000);
    bench::Alternation pair;
    Times clear[2], handoff;
    auto block = [&](bool first) -> const char* {
        OneConversationStore& side = first ? measured : small;
        if (!side.Receive()) return "message not stored";
        const auto start = std::chrono::steady_clock::now();
        WritesOf(side.store).ClearUnreadStatus("peer0", 1);
        const auto handed = std::chrono::steady_clock::now();
        const int unread = side.store.GetUnreadCount("peer0", 1);
        const auto done = std::chrono::steady_clock::now();
        if (unread != 0) return "the clear left unread messages";
        clear[first ? 0 : 1].Add(done - start);
        if (first) handoff.Add(handed - start);
        pair.Credit(std::chrono::duration<double>(done - start).count());
        return nullptr;
    };
    for (auto _ : state)
        if (const char* error = pair.Round(block)) return state.SkipWithError(error);
    state.counters["clear_p50_us"] = clear[0].At(0.5);
    state.counters["clear_max_us"] = clear[0].At(1.0);
    state.counters["clear_1k_p50_us"] = clear[1].At(0.5);
    state.counters["clear_1k_max_us"] = clear[1].At(1.0);
    state.counters["handoff_max_us"] = handoff.At(1.0);
    state.counters["time_ratio"] = pair.Ratio();
}
BENCHMARK(BM_UnreadClearOnReceive)
    ->ArgName("messages")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// A store of 500 conversations over `messages` stored messages (spread evenly; every
// seventh unread), opened with its counts dropped, as a file made before them.
struct ListStore {
    static constexpr int kConversations = 500;
    TempFolder folder;
    CMessageStore store;

    explicit ListStore(int64_t messages) {
        fs::create_directories(folder.path() / "me");
        store.Open(folder.str().c_str(), "me");
        for (int c = 0; c < kConversations; ++c) {
            std::string target = "peer" + std::to_string(c);
            CProfileRecord profile;
            profile.name.Assign(("Name " + target).c_str());
            store.Write("me", [&](CStoreWriter& writer) { writer.SaveUserInfo(target.c_str(), 1, profile); });
            WritesOf(store).CreateConversation(target.c_str(), c % 3 == 0 ? 3 : 1);
        }
        InsertRawMessages(StoreTestAccess::RawHandle(store), messages, kConversations,
                          [](int c) { return int32_t{c % 3 == 0 ? 3 : 1}; });
        Reopen();
    }
    // Drops the counts and opens the file again; its counting starts.
    void Reopen() {
        ReopenCounted(store, folder.str());
        sqlite3_exec(StoreTestAccess::RawHandle(store), "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    }
    // The whole list; false when it is not.
    bool ReadList() {
        int32_t types[] = {1, 2, 3};
        CConversationRecord* rows = nullptr;
        int count = 0;
        store.GetConversationList(types, 3, &rows, &count);
        delete[] rows;
        return count == kConversations;
    }
};

// The list of 500 conversations over `state.range(0)` stored messages, once they are
// counted, to show that its cost follows the conversations, not the messages.
void BM_ConversationList(benchmark::State& state) {
    ListStore list(state.range(0));
    list.store.WaitForCountsForTest();
    for (auto _ : state)
        if (!list.ReadList()) state.SkipWithError("wrong list size");
    state.counters["messages"] = static_cast<double>(state.range(0));
}

// The same list read while its counts are not in yet: the file just opened without
// them, its counting thread held before it hands them over until the list is read.
void BM_ConversationListWhileCounting(benchmark::State& state) {
    ListStore list(state.range(0));
    list.store.WaitForCountsForTest();
    std::mutex lock;
    std::condition_variable changed;
    bool read = false;
    list.store.SetCountsGateForTest([&](bool counted) {
        if (!counted) return;
        std::unique_lock<std::mutex> held(lock);
        changed.wait(held, [&] { return read; });
    });
    for (auto _ : state) {
        state.PauseTiming();
        {
            std::lock_guard<std::mutex> held(lock);
            read = false;
        }
        list.Reopen();
        state.ResumeTiming();
        const bool whole = list.ReadList();
        state.PauseTiming();
        {
            std::lock_guard<std::mutex> held(lock);
            read = true;
        }
        changed.notify_all();
        list.store.WaitForCountsForTest();
        state.ResumeTiming();
        if (!whole) return state.SkipWithError("wrong list size");
    }
    list.store.Close();
    state.counters["messages"] = static_cast<double>(state.range(0));
}

// Baseline for the newest page: the page's own SELECT, prepared once, straight on the
// same file (no read marking, no records made).
void BM_HistoryPageNewestRawQuery(benchmark::State& state) {
    sqlite3* db = StoreTestAccess::RawHandle(LargeStore::Get().store);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT sender_id, clazz_name, content, extra_content, extra_column4, extra_column6, id, "
                       "message_direction, read_status, send_status, send_time, receive_time FROM KWT_MESSAGE "
                       "WHERE target_id = ? AND category_id = ? AND send_time IS NOT NULL "
                       "ORDER BY send_time DESC, id DESC LIMIT ?",
                       -1, &select, nullptr);
    for (auto _ : state) {
        sqlite3_bind_text(select, 1, "peer0", -1, SQLITE_STATIC);
        sqlite3_bind_int64(select, 2, 1);
        sqlite3_bind_int64(select, 3, 20);
        int rows = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
            for (int column = 0; column < 6; ++column) benchmark::DoNotOptimize(sqlite3_column_text(select, column));
            for (int column = 6; column < 12; ++column) benchmark::DoNotOptimize(sqlite3_column_int64(select, column));
            ++rows;
        }
        sqlite3_reset(select);
        if (rows != 20) state.SkipWithError("short page");
    }
    sqlite3_finalize(select);
}
BENCHMARK(BM_HistoryPageNewestRawQuery)->Unit(benchmark::kMicrosecond);

// A store of `messages` received messages in 500 conversations without its counts, as
// a store made before them: kept under the build folder when it is large (making one
// of millions of messages takes minutes), else made in a temporary folder.
struct FillStore {
    explicit FillStore(int64_t messages) {
        constexpr int kConversations = 500;
        if (messages >= 1'000'000) {
            folder = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "bench-stores" /
                     ("counts-" + std::to_string(messages));
        } else {
            temp = std::make_unique<TempFolder>();
            folder = temp->path();
        }
        if (fs::exists(folder / "me" / "made")) return;
        fs::remove_all(folder / "me");  // a fill a killed run left half made starts over
        fs::create_directories(folder / "me");
        CMessageStore store;
        store.Open(folder.string().c_str(), "me");
        sqlite3* db = StoreTestAccess::RawHandle(store);
        InsertRawConversations(db, messages, kConversations);
        sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        store.Close();
        std::ofstream(folder / "me" / "made") << messages << "\n";
    }
    // Takes the counts out of the file, as a store made before them.
    void dropCounts() {
        sqlite3* db = nullptr;
        sqlite3_open((folder / "me" / "storage").string().c_str(), &db);
        sqlite3_exec(db, "DROP TABLE IF EXISTS KWT_COUNTS; PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr,
                     nullptr);
        sqlite3_close(db);
    }
    std::unique_ptr<TempFolder> temp;
    fs::path folder;
};

void BM_CountsFillAtOpen(benchmark::State& state) {
    FillStore fill(state.range(0));
    std::chrono::duration<double> openTime{0}, firstListTime{0}, listTime{0}, countedTime{0};
    int32_t types[] = {1};
    auto readList = [&](CMessageStore& store) {
        CConversationRecord* rows = nullptr;
        int count = 0;
        store.GetConversationList(types, 1, &rows, &count);
        delete[] rows;
        return count;
    };
    for (auto _ : state) {
        state.PauseTiming();
        fill.dropCounts();
        CMessageStore store;
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        if (!store.Open(fill.folder.string().c_str(), "me")) return state.SkipWithError("the store did not open");
        auto opened = std::chrono::steady_clock::now();
        const int first = readList(store);
        auto listed = std::chrono::steady_clock::now();
        state.PauseTiming();
        if (first != 500) return state.SkipWithError("the first list is not whole");
        store.WaitForCountsForTest();
        auto again = std::chrono::steady_clock::now();
        countedTime += again - start;
        if (readList(store) != 500) return state.SkipWithError("the list is not whole");
        listTime += std::chrono::steady_clock::now() - again;
        openTime += opened - start;
        firstListTime += listed - opened;
        store.Close();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["open_ms"] = openTime.count() * 1e3 / n;
    state.counters["first_list_ms"] = firstListTime.count() * 1e3 / n;
    state.counters["counted_list_ms"] = listTime.count() * 1e3 / n;
    state.counters["counts_in_ms"] = countedTime.count() * 1e3 / n;
    state.counters["messages"] = double(state.range(0));
}

void BM_OpenClosedCleanly(benchmark::State& state) {
    FillStore fill(state.range(0));
    {
        CMessageStore store;
        if (!store.Open(fill.folder.string().c_str(), "me")) return state.SkipWithError("the store did not open");
        store.WaitForCountsForTest();
        store.Close();
    }
    std::chrono::duration<double> openTime{0};
    for (auto _ : state) {
        CMessageStore store;
        auto start = std::chrono::steady_clock::now();
        if (!store.Open(fill.folder.string().c_str(), "me")) return state.SkipWithError("the store did not open");
        openTime += std::chrono::steady_clock::now() - start;
        state.PauseTiming();
        store.Close();
        state.ResumeTiming();
    }
    state.counters["open_ms"] = openTime.count() * 1e3 / double(state.iterations());
    state.counters["messages"] = double(state.range(0));
}

// Appends the sizes of a comma-separated list ("10000,100000").
void ParseSizes(const char* list, std::vector<int64_t>& sizes) {
    for (const char* p = list; *p;) {
        sizes.push_back(std::atoll(p));
        p = std::strchr(p, ',');
        if (!p) break;
        ++p;
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args;
    // --list_messages=10000,100000,1000000: the store sizes the conversation list is
    // timed at (one size by default, so a short run stays short).
    std::vector<int64_t> listSizes, fillSizes;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--store_messages=", 17) == 0) {
            g_storeMessages = std::atoll(argv[i] + 17);
        } else if (std::strncmp(argv[i], "--fill_messages=", 16) == 0) {
            ParseSizes(argv[i] + 16, fillSizes);
        } else if (std::strncmp(argv[i], "--list_messages=", 16) == 0) {
            ParseSizes(argv[i] + 16, listSizes);
        } else {
            args.push_back(argv[i]);
        }
    }
    if (listSizes.empty()) listSizes.push_back(10000);
    using Timed = void (*)(benchmark::State&);
    const std::pair<const char*, Timed> atListSizes[] = {
        {"BM_ConversationList", BM_ConversationList},
        {"BM_ConversationListWhileCounting", BM_ConversationListWhileCounting}};
    for (const auto& [name, function] : atListSizes) {
        auto* list = benchmark::RegisterBenchmark(name, function);
        list->ArgName("messages")->Unit(benchmark::kMicrosecond);
        // The counting runs on its own thread, and the read waits for it between its steps.
        if (function == BM_ConversationListWhileCounting) list->UseRealTime();
        for (int64_t size : listSizes) list->Arg(size);
    }
    if (fillSizes.empty()) fillSizes.push_back(20000);
    const std::pair<const char*, Timed> atFillSizes[] = {{"BM_CountsFillAtOpen", BM_CountsFillAtOpen},
                                                         {"BM_OpenClosedCleanly", BM_OpenClosedCleanly}};
    for (const auto& [name, function] : atFillSizes) {
        auto* atSizes = benchmark::RegisterBenchmark(name, function);
        atSizes->ArgName("messages")->Unit(benchmark::kMillisecond)->UseRealTime();
        for (int64_t size : fillSizes) atSizes->Arg(size);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
