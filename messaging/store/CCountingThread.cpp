#include "messaging/store/CCountingThread.h"

#include <sqlite3.h>

#include <utility>

#include "messaging/store/StoreSchema.h"

void CCountingThread::Start(std::string path) {
    {
        base::MutexLock lock(mutex_);
        stop_ = false;
        handedOver_ = false;
        counts_.reset();
    }
    thread_ = std::thread(&CCountingThread::CountFile, this, std::move(path));
}

void CCountingThread::CountFile(std::string path) {
    if (gate_) gate_(false);
    Counts counts;
    bool read = false;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        bool stop;
        {
            base::MutexLock lock(mutex_);
            stop = stop_;
            if (!stop) db_ = db;
        }
        if (!stop) {
            sqlite3_busy_timeout(db, 2000);
            sqlite3_exec(db, "PRAGMA cache_size=-16384;", nullptr, nullptr, nullptr);
            sqlite3_stmt* st = nullptr;
            int rc = sqlite3_prepare_v2(db, storeschema::kCountsSelectSql, -1, &st, nullptr);
            if (rc == SQLITE_OK)
                while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                    Count& c = counts.emplace_back();
                    c.targetId = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
                    c.type = sqlite3_column_int(st, 1);
                    c.unread = sqlite3_column_int64(st, 2);
                    c.unseen = sqlite3_column_int64(st, 3);
                    if (sqlite3_column_type(st, 4) != SQLITE_NULL) c.latestId = sqlite3_column_int64(st, 4);
                }
            read = rc == SQLITE_DONE;
            sqlite3_finalize(st);
            base::MutexLock lock(mutex_);
            db_ = nullptr;
        }
    }
    sqlite3_close(db);
    if (gate_) gate_(true);
    {
        base::MutexLock lock(mutex_);
        if (stop_) return;
        if (read) counts_ = std::make_unique<Counts>(std::move(counts));
        handedOver_ = true;
    }
    handed_.notify_all();
}

bool CCountingThread::HandedOver() const {
    base::MutexLock lock(mutex_);
    return handedOver_;
}

bool CCountingThread::Take(std::unique_ptr<Counts>* counts) {
    {
        base::MutexLock lock(mutex_);
        if (!handedOver_) return false;
        handedOver_ = false;
        *counts = std::move(counts_);
    }
    if (thread_.joinable()) thread_.join();  // it has handed over: ending
    return true;
}

void CCountingThread::Stop() {
    if (thread_.joinable()) {
        {
            base::MutexLock lock(mutex_);
            stop_ = true;
            if (db_) sqlite3_interrupt(db_);
        }
        handed_.notify_all();
        thread_.join();
    }
    base::MutexLock lock(mutex_);
    counts_.reset();
    handedOver_ = false;
}

void CCountingThread::Wait() {
    base::MutexLock lock(mutex_);
    while (!handedOver_ && !stop_) lock.Wait(handed_);
}
