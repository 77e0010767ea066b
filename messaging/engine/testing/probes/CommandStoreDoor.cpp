// A command that renames a discussion, for the ctest case compile_fails.command_store_door
// (never built into a program). It includes what a command's source may (the include
// check holds a probe to its folder's grants, and only CEngine.cpp, CEngineReceiving.cpp
// and CCommand.cpp of the engine are granted the store itself). As it stands it writes
// through its door, WriteStore, into the file of the user it acts for, and compiles.
// Each variant writes past that door, or makes the command another user's before it
// writes, and must not compile.
#include <sqlite3.h>

#include <string>

#include "messaging/engine/CCommand.h"
#include "messaging/engine/CEngine.h"
#include "messaging/engine/ICommandEngine.h"
#include "messaging/store/CStoreWriter.h"

class CRenameProbeCommand : public CCommand {
public:
    void SetArgs(CCommandArgs* args) override { delete args; }
    void Execute() override {}
    void OnResponse() override {}
    void OnComplete() override {
        const std::string owner = Store().UserId();  // what a command may read
#if defined(THROUGH_ITS_STORE)
        Store().RenameGroup("d1", "name");
#elif defined(THROUGH_ITS_STORES_DOOR)
        Store().Write(owner, [](CStoreWriter& store) { store.RenameGroup("d1", "name"); });
#elif defined(THROUGH_THE_ENGINE)
        Engine()->Store().RenameGroup("d1", "name");
#elif defined(THROUGH_THE_PROCESS_STORE)
        CMessageStore::GetInstance().RenameGroup("d1", "name");
#elif defined(THROUGH_AN_UNOWNED_WRITE)
        CMessageStore::GetInstance().SaveGroupName("d1", 2, "name", 1);
#elif defined(THROUGH_RAW_SQL)
        CMessageStore::GetInstance().Exec("UPDATE KWT_GROUP SET group_name = 'name'", 1);
#elif defined(THROUGH_THE_RAW_HANDLE)
        sqlite3_exec(CMessageStore::GetInstance().RawHandleForTest(), "UPDATE KWT_GROUP SET group_name = 'name'",
                     nullptr, nullptr, nullptr);
#elif defined(THROUGH_A_STATEMENT)
        CStatement statement(CMessageStore::GetInstance(), "UPDATE KWT_GROUP SET group_name = 'name'", true);
        statement.Step();
#elif defined(THROUGH_THE_STORES_WRITE)
        CMessageStore::GetInstance().Write(CMessageStore::GetInstance().UserId(),
                                           [](CStoreWriter& store) { store.RenameGroup("d1", "name"); });
#elif defined(THROUGH_THE_ENGINE_OBJECT)
        static_cast<CEngine*>(Engine())->Store().RenameGroup("d1", "name");
#elif defined(THROUGH_THE_CLIENTS_FUNCTIONS)
        KWStoreRenameDiscussion("d1", "name", owner);
#elif defined(AS_THE_USER_SIGNED_IN_NOW)
        SetOwner(owner);
        WriteStore([](CStoreWriter& store) { store.RenameGroup("d1", "name"); });
#else
        WriteStore([](CStoreWriter& store) { store.RenameGroup("d1", "name"); });
#endif
        (void)owner;
        delete this;
    }
};
