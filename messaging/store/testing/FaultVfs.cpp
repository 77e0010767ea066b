/*
 * Registers a default SQLite file layer in which each open file is a pair of records: this layer's
 * File and, directly behind it, the system layer's own. Open links the two and hands SQLite
 * methods_. From then on Write and Truncate first save the bytes they are about to change in
 * files_, Sync drops what was saved, and CutPower writes it back before ending the process. The
 * calls that need no bookkeeping are forwarded to the system layer. files_, the counters and the
 * fault switches serve all connections and are guarded by mutex_.
 */
#include "messaging/store/testing/FaultVfs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace storetest {

// An open file: the layer's part, then the system layer's own file record behind it.
struct FaultVfs::File {
    // Must stay the first member: SQLite knows the file only as a sqlite3_file*, and the methods
    // cast that pointer back to File.
    sqlite3_file base;
    FaultVfs* owner;
    sqlite3_file* system;
    std::string path;  // empty for files without a name (temporary ones, not followed)
};

namespace {

sqlite3_file* SystemFile(sqlite3_file* file) { return reinterpret_cast<FaultVfs::File*>(file)->system; }

// The calls that change nothing a power cut could undo go straight to the system's file.
int Read(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
    sqlite3_file* s = SystemFile(f);
    // The system's method gets its own record, never the layer's, because it casts the pointer to
    // its own file type.
    return s->pMethods->xRead(s, data, amount, offset);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) {
    sqlite3_file* s = SystemFile(f);
    return s->pMethods->xFileSize(s, size);
}
int LockFile(sqlite3_file* f, int level) {
    sqlite3_file* s = SystemFile(f);
    return s->pMethods->xLock(s, level);
}
int UnlockFile(sqlite3_file* f, int level) {
    sqlite3_file* s = SystemFile(f);
    return s->pMethods->xUnlock(s, level);
}
int CheckReservedLock(sqlite3_file* f, int* out) {
    sqlite3_file* s = SystemFile(f);
    return s->pMethods->xCheckReservedLock(s, out);
}
int FileControl(sqlite3_file* f, int op, void* arg) {
    sqlite3_file* s = SystemFile(f);
    return s->pMethods->xFileControl(s, op, arg);
}
int SectorSize(sqlite3_file* f) {
    sqlite3_file* s = SystemFile(f);
    return s->pMethods->xSectorSize(s);
}
int DeviceCharacteristics(sqlite3_file* f) {
    sqlite3_file* s = SystemFile(f);
    return s->pMethods->xDeviceCharacteristics(s);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
    sqlite3_file* s = SystemFile(f);
    return s->pMethods->xShmLock(s, offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) {
    sqlite3_file* s = SystemFile(f);
    s->pMethods->xShmBarrier(s);
}
int ShmUnmap(sqlite3_file* f, int deleteFlag) {
    sqlite3_file* s = SystemFile(f);
    return s->pMethods->xShmUnmap(s, deleteFlag);
}
int Fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    sqlite3_file* s = SystemFile(f);
    return s->pMethods->xFetch(s, offset, amount, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
    sqlite3_file* s = SystemFile(f);
    return s->pMethods->xUnfetch(s, offset, page);
}

// The rest of the layer's calls are the system's.
int FullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
    // The system layer is called with its own sqlite3_vfs, since its functions may read their own
    // pAppData, which in this layer's struct holds something else.
    auto* system = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return system->xFullPathname(system, name, size, out);
}
int Access(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
    auto* system = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return system->xAccess(system, name, flags, out);
}
void* DlOpen(sqlite3_vfs* vfs, const char* name) {
    auto* system = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return system->xDlOpen(system, name);
}
void DlError(sqlite3_vfs* vfs, int size, char* out) {
    auto* system = static_cast<sqlite3_vfs*>(vfs->pAppData);
    system->xDlError(system, size, out);
}
void (*DlSym(sqlite3_vfs* vfs, void* handle, const char* symbol))(void) {
    auto* system = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return system->xDlSym(system, handle, symbol);
}
void DlClose(sqlite3_vfs* vfs, void* handle) {
    auto* system = static_cast<sqlite3_vfs*>(vfs->pAppData);
    system->xDlClose(system, handle);
}
int Randomness(sqlite3_vfs* vfs, int size, char* out) {
    auto* system = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return system->xRandomness(system, size, out);
}
int SleepFor(sqlite3_vfs* vfs, int microseconds) {
    auto* system = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return system->xSleep(system, microseconds);
}
int CurrentTime(sqlite3_vfs* vfs, double* out) {
    auto* system = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return system->xCurrentTime(system, out);
}
int GetLastError(sqlite3_vfs* vfs, int size, char* out) {
    auto* system = static_cast<sqlite3_vfs*>(vfs->pAppData);
    // The pointer is checked before the call; without a function the answer is 0.
    return system->xGetLastError ? system->xGetLastError(system, size, out) : 0;
}
int CurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
    auto* system = static_cast<sqlite3_vfs*>(vfs->pAppData);
    return system->xCurrentTimeInt64(system, out);
}

}  // namespace

// The default layer is looked up before this one is registered as the default; afterwards the
// lookup would find this layer and every call would forward to itself.
FaultVfs::FaultVfs() : system_(sqlite3_vfs_find(nullptr)) {
    // Version 2 is what makes SQLite look at xCurrentTimeInt64.
    vfs_.iVersion = 2;
    // SQLite allocates this many bytes for each file, so the size covers both records; Open places
    // the system's at f + 1.
    vfs_.szOsFile = static_cast<int>(sizeof(File)) + system_->szOsFile;
    vfs_.mxPathname = system_->mxPathname;
    vfs_.zName = "storetest-faults";
    // The system layer rides in pAppData for the pass-through calls; the layer itself
    // is found through each file.
    vfs_.pAppData = system_;
    vfs_.xOpen = &FaultVfs::Open;
    vfs_.xDelete = &FaultVfs::Delete;
    vfs_.xAccess = &Access;
    vfs_.xFullPathname = &FullPathname;
    vfs_.xDlOpen = &DlOpen;
    vfs_.xDlError = &DlError;
    vfs_.xDlSym = &DlSym;
    vfs_.xDlClose = &DlClose;
    vfs_.xRandomness = &Randomness;
    vfs_.xSleep = &SleepFor;
    vfs_.xCurrentTime = &CurrentTime;
    vfs_.xGetLastError = &GetLastError;
    vfs_.xCurrentTimeInt64 = &CurrentTimeInt64;

    // Version 2 of the methods adds the shared memory calls that a write-ahead log needs, and
    // version 3 adds xFetch and xUnfetch.
    methods_.iVersion = 3;
    methods_.xClose = &FaultVfs::Close;
    methods_.xRead = &Read;
    methods_.xWrite = &FaultVfs::Write;
    methods_.xTruncate = &FaultVfs::Truncate;
    methods_.xSync = &FaultVfs::Sync;
    methods_.xFileSize = &FileSize;
    methods_.xLock = &LockFile;
    methods_.xUnlock = &UnlockFile;
    methods_.xCheckReservedLock = &CheckReservedLock;
    methods_.xFileControl = &FileControl;
    methods_.xSectorSize = &SectorSize;
    methods_.xDeviceCharacteristics = &DeviceCharacteristics;
    methods_.xShmMap = &FaultVfs::ShmMap;
    methods_.xShmLock = &ShmLock;
    methods_.xShmBarrier = &ShmBarrier;
    methods_.xShmUnmap = &ShmUnmap;
    methods_.xFetch = &Fetch;
    methods_.xUnfetch = &Unfetch;
    // Set before registering, because Open reads self_ and may be called as soon as SQLite knows
    // the layer.
    self_ = this;
    sqlite3_vfs_register(&vfs_, 1);
}

FaultVfs::~FaultVfs() {
    sqlite3_vfs_unregister(&vfs_);
    self_ = nullptr;
}

uint64_t FaultVfs::Writes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
}

void FaultVfs::CutPowerAtWrite(uint64_t n, std::function<void()> atCut) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Zero means that no cut is planned, as Write tests cutAt_ before comparing it.
    cutAt_ = n;
    atCut_ = std::move(atCut);
}

void FaultVfs::KillAtWrite(uint64_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    cutAt_ = n;
    // The write number is shared with CutPowerAtWrite; this flag makes Write kill the process
    // instead of undoing anything.
    killAtCut_ = true;
}

void FaultVfs::SetFull(bool full) {
    std::lock_guard<std::mutex> lock(mutex_);
    full_ = full;
}

void FaultVfs::SetLogSyncFails(bool fails) {
    std::lock_guard<std::mutex> lock(mutex_);
    logSyncFails_ = fails;
}

uint64_t FaultVfs::RefusedWrites() {
    std::lock_guard<std::mutex> lock(mutex_);
    return refused_;
}

int FaultVfs::ShmMap(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
    auto* f = reinterpret_cast<File*>(file);
    sqlite3_file* s = f->system;
    // The shared memory beside a log grows as its file does: on a full disk a region
    // past the file's end cannot be made, as the system layer finds when its write of
    // the new part fails.
    if (extend && !f->path.empty()) {
        struct stat st {};
        // Regions count from 0, so region 1 of 32768 bytes needs a file of 65536. A shorter or
        // missing file would have to grow, while a region already within the file is still mapped
        // on a full disk.
        const bool grows = ::stat((f->path + "-shm").c_str(), &st) != 0 ||
                           st.st_size < static_cast<off_t>(region + 1) * static_cast<off_t>(size);
        std::lock_guard<std::mutex> lock(f->owner->mutex_);
        if (grows && f->owner->full_) {
            ++f->owner->refused_;
            return SQLITE_IOERR_SHMSIZE;
        }
    }
    return s->pMethods->xShmMap(s, region, size, extend, out);
}

int FaultVfs::Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    auto* f = reinterpret_cast<File*>(file);
    auto* system = static_cast<sqlite3_vfs*>(vfs->pAppData);
    // SQLite calls xClose only on a file whose pMethods is set. It stays null until the open has
    // succeeded, so a failed open must clean up after itself below.
    f->base.pMethods = nullptr;
    f->owner = self_;
    f->system = reinterpret_cast<sqlite3_file*>(f + 1);
    // SQLite supplies raw memory, so the string is constructed in place and must be destroyed by
    // hand, here on failure or in Close.
    new (&f->path) std::string(name ? name : "");
    const int rc = system->xOpen(system, name, f->system, flags, outFlags);
    if (rc != SQLITE_OK) {
        f->path.~basic_string();
        return rc;
    }
    if (!f->path.empty()) {
        std::lock_guard<std::mutex> lock(self_->mutex_);
        // A file first seen holds what the disk holds.
        if (!self_->files_.count(f->path)) {
            sqlite3_int64 size = 0;
            f->system->pMethods->xFileSize(f->system, &size);
            self_->files_[f->path].syncedSize = size;
        }
    }
    f->base.pMethods = &self_->methods_;
    return SQLITE_OK;
}

int FaultVfs::Delete(sqlite3_vfs* vfs, const char* name, int syncDir) {
    auto* system = static_cast<sqlite3_vfs*>(vfs->pAppData);
    {
        std::lock_guard<std::mutex> lock(self_->mutex_);
        // Once forgotten, the path is not touched by CutPower, so a deletion outlasts the cut. A
        // later file of the same name is recorded afresh by Open.
        self_->files_.erase(name);
    }
    return system->xDelete(system, name, syncDir);
}

// The entry in files_ stays, since closing is no sync: a cut still undoes the unsynced writes of a
// closed file.
int FaultVfs::Close(sqlite3_file* file) {
    auto* f = reinterpret_cast<File*>(file);
    const int rc = f->system->pMethods ? f->system->pMethods->xClose(f->system) : SQLITE_OK;
    f->path.~basic_string();
    return rc;
}

// The caller holds mutex_ and calls this before the change. For a file synced at 100 bytes, a
// write of 50 at offset 80 saves 20 old bytes and 30 zeros; the cut writes all 50 back and then
// truncates to 100.
void FaultVfs::KeepOverwritten(File* f, int64_t offset, int64_t amount) {
    if (f->path.empty() || amount <= 0) return;
    std::string before(static_cast<size_t>(amount), '\0');
    // Past the end the system layer reads zeros; the cut's final truncation takes
    // them off again.
    f->system->pMethods->xRead(f->system, before.data(), static_cast<int>(amount), offset);
    files_[f->path].overwritten.emplace_back(offset, std::move(before));
}

int FaultVfs::Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    auto* f = reinterpret_cast<File*>(file);
    FaultVfs& self = *f->owner;
    // Held across the system's write as well, so that the order of the saved pieces is the order
    // in which the file changed, which the undo relies on.
    std::lock_guard<std::mutex> lock(self.mutex_);
    ++self.writes_;
    // The counter has already risen, so n = 1 stops the first write before any of its bytes reach
    // the file. This test precedes the one for a full disk, so a cut also comes at a refused
    // write.
    if (self.cutAt_ && self.writes_ >= self.cutAt_) {
        if (self.killAtCut_) ::kill(::getpid(), SIGKILL);
        self.CutPower();
    }
    // Refused before KeepOverwritten, as a write that changes nothing needs nothing to undo.
    if (self.full_) {
        ++self.refused_;
        return SQLITE_FULL;
    }
    self.KeepOverwritten(f, offset, amount);
    return f->system->pMethods->xWrite(f->system, data, amount, offset);
}

int FaultVfs::Truncate(sqlite3_file* file, sqlite3_int64 size) {
    auto* f = reinterpret_cast<File*>(file);
    FaultVfs& self = *f->owner;
    std::lock_guard<std::mutex> lock(self.mutex_);
    sqlite3_int64 current = 0;
    f->system->pMethods->xFileSize(f->system, &current);
    // Saves the tail about to be lost: cutting 8192 bytes to 4096 keeps 4096 bytes from offset
    // 4096. When the file grows the amount is negative and nothing is saved; the cut's truncation
    // to the synced size is enough.
    self.KeepOverwritten(f, size, current - size);
    return f->system->pMethods->xTruncate(f->system, size);
}

int FaultVfs::Sync(sqlite3_file* file, int) {
    // Only marks the file: what the model keeps is what the disk would, and tests
    // need not wait for a real disk.
    auto* f = reinterpret_cast<File*>(file);
    FaultVfs& self = *f->owner;
    // Called before the lock is taken, so a hook that blocks here does not hold up writes on other
    // threads, and it may call the layer's own methods. Files without a name reach it with an
    // empty path.
    if (self.syncHook_) self.syncHook_(f->path);
    std::lock_guard<std::mutex> lock(self.mutex_);
    if (f->path.empty()) return SQLITE_OK;
    // Returning here leaves the log's synced size and saved bytes as they were, so a later cut
    // goes back to the last sync that succeeded.
    if (self.logSyncFails_ && f->path.size() > 4 && f->path.compare(f->path.size() - 4, 4, "-wal") == 0)
        return SQLITE_IOERR_FSYNC;
    sqlite3_int64 size = 0;
    f->system->pMethods->xFileSize(f->system, &size);
    Unsynced& unsynced = self.files_[f->path];
    // This size and the emptied list become the new point of return; the mutex keeps a write from
    // slipping in between the two.
    unsynced.syncedSize = size;
    unsynced.overwritten.clear();
    return SQLITE_OK;
}

void FaultVfs::CutPower() {
    // Under the mutex: no other thread's write lands after the undo.
    for (auto& [path, unsynced] : files_) {
        // Opened by path because the file may already be closed in SQLite. Without O_CREAT a file
        // that no longer exists is skipped, not made again.
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) continue;
        // Newest first matters where writes overlap: if A became B and then C, the list holds A,
        // B, and writing back B and then A ends with A.
        for (auto it = unsynced.overwritten.rbegin(); it != unsynced.overwritten.rend(); ++it)
            if (::pwrite(fd, it->second.data(), it->second.size(), it->first) < 0) _exit(90);
        // Comes after the writes, since putting back saved zeros can extend the file past its
        // synced size. The statuses 90 and 91 let a parent process tell a failed undo from a
        // completed cut, which exits with 0.
        if (::ftruncate(fd, unsynced.syncedSize) != 0) _exit(91);
        ::close(fd);
    }
    // Runs when the files are already back at their synced state. mutex_ is still held, so the
    // hook must not call methods of this layer that lock it.
    if (atCut_) atCut_();
    // Skips destructors and exit handlers, which could otherwise close databases and write to the
    // files just restored.
    _exit(0);
}

}  // namespace storetest
