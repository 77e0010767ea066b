// A command that renames a discussion, for the ctest case compile_fails.command_store_door
// (never built into a program). As it stands it writes through its door, WriteStore,
// into the file of the user it acts for, and compiles. Each variant writes past that
// door, where the check of whose file is open would be skipped, and must not compile.
#include "messaging/engine/CCommand.h"
#include "messaging/store/CMessageStore.h"
#include "messaging/store/CStoreWriter.h"
#include "messaging/engine/ICommandEngine.h"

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
        Store().WriteAs(owner, [](CStoreWriter& store) { store.RenameGroup("d1", "name"); });
#elif defined(THROUGH_THE_ENGINE)
        Engine()->Store().RenameGroup("d1", "name");
#elif defined(THROUGH_THE_PROCESS_STORE)
        CMessageStore::GetInstance().RenameGroup("d1", "name");
#else
        WriteStore([](CStoreWriter& store) { store.RenameGroup("d1", "name"); });
#endif
        (void)owner;
        delete this;
    }
};
