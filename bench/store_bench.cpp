// Message store benchmarks.
//
// - StoreBatch/RawBatch: storing a received batch of 1,000 messages through the store
//   (one transaction, statements prepared once) beside raw SQLite running the same
//   statements (duplicate check, insert, conversation check) in one transaction with
//   prepared statements. Items per second are messages.
// - HistoryPage*: a 20-message history page from a large store (default 200,000
//   messages over 100 conversations; --store_messages=N changes the size).
// - ConversationList: the list of 500 conversations with 10 messages each.
// - TotalUnreadCount: the badge count over the large store.
//
// Run by hand for figures: build/bin/store_bench
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "messaging/engine/CMessageStore.h"
#include "platform/base/testing/TestDir.h"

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
        if (!store.InsertMessages(batch.messages, &ids, nullptr)) state.SkipWithError("batch not stored");
        benchmark::DoNotOptimize(ids.data());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_StoreBatch)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_RawBatch)->Unit(benchmark::kMillisecond);

// The large store, built once on first use (straight SQL in one transaction, so the
// setup stays short), then opened through the store.
struct LargeStore {
    TempFolder folder;
    CMessageStore store;
    int64_t newestOfBusiest = 0;

    LargeStore() {
        fs::create_directories(folder.path() / "me");
        store.Open(folder.str().c_str(), "me");
        sqlite3* db = store.RawHandleForTest();
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO KWT_MESSAGE (target_id, category_id, clazz_name, sender_id, content, "
                           "message_direction, read_status, send_status, receive_time, send_time, extra_column1) "
                           "VALUES (?, 1, 'KW:TxtMsg', ?, ?, 1, 0, 30, ?, ?, ?)",
                           -1, &insert, nullptr);
        const int conversations = 100;
        std::string content = "{\"content\":\"a message of ordinary length for the benchmark store\"}";
        for (int64_t i = 0; i < g_storeMessages; ++i) {
            std::string target = "peer" + std::to_string(i % conversations);
            sqlite3_bind_text(insert, 1, target.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, target.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, content.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int64(insert, 4, 1'600'000'000'000LL + i);
            sqlite3_bind_int64(insert, 5, 1'600'000'000'000LL + i);
            sqlite3_bind_int64(insert, 6, i % 7 == 0 ? 0 : 1);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        for (int c = 0; c < conversations; ++c) {
            std::string sql = "INSERT INTO KWT_CONVERSATION (target_id, category_id, last_time) VALUES ('peer" +
                              std::to_string(c) + "', 1, 1600000000000)";
            sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "ANALYZE", nullptr, nullptr, nullptr);
        CMessageRecord* page = nullptr;
        int count = 0;
        store.GetHistoryMessages("peer0", 1, -1, 1, &page, &count);
        newestOfBusiest = count ? page[0].messageId : 0;
        delete[] page;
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
    // The count walks the unread rows' index: its cost follows this, not the messages.
    state.counters["unread"] = unread;
}
BENCHMARK(BM_TotalUnreadCount)->Unit(benchmark::kMicrosecond);

void BM_ConversationList(benchmark::State& state) {
    TempFolder folder;
    fs::create_directories(folder.path() / "me");
    CMessageStore store;
    store.Open(folder.str().c_str(), "me");
    std::vector<CMessageStore::NewMessage> all;
    std::vector<std::string> texts;
    texts.reserve(5000 * 2);
    for (int c = 0; c < 500; ++c) {
        std::string target = "peer" + std::to_string(c);
        CProfileRecord profile;
        profile.name.Assign(("Name " + target).c_str());
        store.SaveUserInfo(target.c_str(), 1, profile);
        for (int i = 0; i < 10; ++i) {
            texts.push_back(target);
            const char* id = texts.back().c_str();
            texts.push_back("{\"content\":\"" + std::to_string(i) + "\"}");
            CMessageStore::NewMessage m;
            m.targetId = id;
            m.conversationType = c % 3 == 0 ? 3 : 1;
            m.objectName = "KW:TxtMsg";
            m.senderId = id;
            m.content = texts.back().c_str();
            m.direction = true;
            m.sendStatus = 30;
            m.sendTime = 1'600'000'000'000LL + c * 10 + i;
            all.push_back(m);
        }
    }
    store.InsertMessages(all, nullptr, nullptr);
    int32_t types[] = {1, 2, 3};
    for (auto _ : state) {
        CConversationRecord* rows = nullptr;
        int count = 0;
        store.GetConversationList(types, 3, &rows, &count);
        if (count != 500) state.SkipWithError("wrong list size");
        delete[] rows;
    }
}
BENCHMARK(BM_ConversationList)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--store_messages=", 17) == 0)
            g_storeMessages = std::atoll(argv[i] + 17);
        else
            args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
