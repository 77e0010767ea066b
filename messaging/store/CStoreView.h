// CStoreView: what a command may do with its engine's store besides writing for its
// user (CCommand::WriteStore): read whose file is open, the pull marker and the stamps
// of the followed public services, and note a send's result, which names its owner
// (CMessageStore::NoteSendResult). The include check (docs/layers.txt) grants the store
// itself (CMessageStore.h) to CEngine.cpp, CEngineReceiving.cpp and CCommand.cpp of the
// engine only; from the headers a command's source may include, the ways past the door
// that ctest compile_fails.command_store_door tries do not compile.
//
// A small value over the store, made by the engine (ICommandEngine::StoreView); it
// never outlives the store. Threads: any, as the store's operations.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class CCommand;
class CMessageStore;
class CStoreWriter;

class CStoreView {
public:
    explicit CStoreView(CMessageStore& store) : store_(&store) {}

    // The operations of the same names (CMessageStore.h).
    std::string UserId() const;
    int GetSyncTime(int64_t* time) const;
    int GetPublicServiceStamps(std::string* digest, int64_t* latestUpdateTime) const;
    void NoteSendResult(const std::string& owner, int64_t messageId, int64_t sendTime) const;

private:
    // The door: CCommand::WriteStore writes through it for the command's own user, and
    // no command class can call it itself (friendship is not inherited).
    friend class CCommand;
    bool WriteAs(const std::string& owner, const std::function<void(CStoreWriter&)>& writes) const;

    CMessageStore* store_;
};
