// CStoreView: what a command may read of its engine's store: whose file is open, the
// pull marker and the stamps of the followed public services. A command writes only
// through the writer bound to its user at launch (CBoundWriter), which the view makes
// for the launcher alone (WriterFor takes a LaunchKey only CCommandLauncher makes).
//
// What holds the door: the include check (docs/layers.txt, ctest layers.includes)
// grants the store itself (CMessageStore.h) to CEngine.cpp, CEngineReceiving.cpp and
// CCommand.cpp of the engine only, and no header a command may include declares the
// chat session's writer maker (KWStoreWriterFor.h); the compiler refuses the ways past
// it that ctest compile_fails.command_store_door and command_writes_as_its_owner try
// from what a command may include. Not held: a command that declares the store's
// classes by hand, against the one definition each has.
//
// A small value over the store, made by the engine (ICommandEngine::StoreView); it
// never outlives the store. Threads: any, as the store's operations.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "messaging/store/CBoundWriter.h"

class CMessageStore;

class CStoreView {
public:
    explicit CStoreView(CMessageStore& store) : store_(&store) {}

    // The operations of the same names (CMessageStore.h).
    std::string UserId() const;
    int GetSyncTime(int64_t* time) const;
    int GetPublicServiceStamps(std::string* digest, int64_t* latestUpdateTime) const;

    // The door: the launcher binds each command's writer to the user it launches the
    // command for, with a key that only it can make (friendship is not inherited), and
    // that no one can copy, so the key must be made at the call.
    class LaunchKey {
    public:
        LaunchKey(const LaunchKey&) = delete;
        LaunchKey& operator=(const LaunchKey&) = delete;

    private:
        friend class CCommandLauncher;
        LaunchKey() {}
    };
    CBoundWriter WriterFor(LaunchKey, std::string owner) const { return CBoundWriter(*store_, std::move(owner)); }

private:
    CMessageStore* store_;
};
