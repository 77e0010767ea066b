// FaultVfs: an SQLite file layer for the store's tests that does to the files what a
// disk does when the power goes or when it fills up. It wraps the system's file layer
// and is installed as the default one while it lives, so every database opened then
// (the store's connection and its checkpoint connection) goes through it.
//
// Power cut: a write reaches the file at once, but the layer remembers what it
// overwrote until the file is synced (a sync only marks the file; nothing waits for
// the disk). At the chosen write the power goes: every write since each file's last
// sync is undone, newest first, and each file cut back to its size at that sync, as
// if the disk had never seen them; then the caller's hook runs and the process ends
// (_exit), so a forked child is what cuts. The cut write itself is lost too.
//
// Full disk: while full, every write answers SQLITE_FULL and leaves the file as it was,
// and the shared memory beside a log cannot grow its file (SQLITE_IOERR_SHMSIZE).
//
// Test code only. Make one at a time, before the files it should see are opened, and
// destroy it after they are closed. Its calls are safe from any thread (one mutex).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <sqlite3.h>

namespace storetest {

class FaultVfs {
public:
    FaultVfs();
    ~FaultVfs();
    FaultVfs(const FaultVfs&) = delete;
    FaultVfs& operator=(const FaultVfs&) = delete;

    // Writes passed through (or refused) since the layer was made.
    uint64_t Writes();
    // The power goes at the `n`-th write counted by Writes (from 1): the unsynced
    // writes are undone, `atCut` runs (for the files SQLite does not write, such as the
    // store's journal) and the process ends with status 0.
    void CutPowerAtWrite(uint64_t n, std::function<void()> atCut);
    // The process is killed (SIGKILL) at the `n`-th write, before it is made: what was
    // written before stays in the files, as after a kill; nothing is undone.
    void KillAtWrite(uint64_t n);
    // While set, writes fail as on a full disk; RefusedWrites counts them.
    void SetFull(bool full);
    uint64_t RefusedWrites();
    // While set, a sync of a write-ahead log fails as on a failing device
    // (SQLITE_IOERR_FSYNC) and marks nothing: its writes stay unsynced.
    void SetLogSyncFails(bool fails);
    // Runs `hook` with the file's path at each sync, before the sync marks it, holding
    // nothing of the layer's (a test may stop a sync there). Null: none. Set while no
    // file syncs.
    void SetSyncHook(std::function<void(const std::string& path)> hook) { syncHook_ = std::move(hook); }

    // An open file's record (the layer's part, then the system layer's).
    struct File;

private:
    // What a file looked like at its last sync: its size and, newest last, the bytes
    // that each write since then overwrote.
    struct Unsynced {
        int64_t syncedSize = 0;
        std::vector<std::pair<int64_t, std::string>> overwritten;
    };
    static int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags);
    static int Delete(sqlite3_vfs* vfs, const char* name, int syncDir);
    static int Close(sqlite3_file* file);
    static int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset);
    static int Truncate(sqlite3_file* file, sqlite3_int64 size);
    static int Sync(sqlite3_file* file, int flags);
    static int ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out);
    // Remembers the bytes [offset, offset + amount) of `file` before they change.
    void KeepOverwritten(File* file, int64_t offset, int64_t amount);
    [[noreturn]] void CutPower();

    // The one layer installed (files find it through their own record too).
    inline static FaultVfs* self_ = nullptr;
    sqlite3_vfs* system_;
    sqlite3_vfs vfs_{};
    sqlite3_io_methods methods_{};
    std::mutex mutex_;
    std::map<std::string, Unsynced> files_;  // by path, for every file opened by name
    uint64_t writes_ = 0;
    uint64_t refused_ = 0;
    uint64_t cutAt_ = 0;
    bool killAtCut_ = false;
    bool full_ = false;
    bool logSyncFails_ = false;
    std::function<void()> atCut_;
    std::function<void(const std::string&)> syncHook_;
};

}  // namespace storetest
