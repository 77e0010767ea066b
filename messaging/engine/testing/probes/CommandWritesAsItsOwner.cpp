// A command that sends a message, renames a discussion and stores pulled messages, for
// the ctest case
// compile_fails.command_writes_as_its_owner (never built into a program). As it stands
// it writes through the writer bound at launch to the user it acts for, whose writes
// name no user, and compiles. Each variant writes as the user signed in now instead (a
// result naming its owner, a writer made for that user, received messages stored for
// that user, a relaunch or a launcher of its own for that user, a cast on the name its
// writer or itself holds, a friend of the store's or the launcher's tests defined here,
// the writer's maker reached by an explicit instantiation, the chat session's writer
// maker for that user, not declared where a command sees it or declared here by hand
// with its key made here, a chat session of that user made here, not declared where a
// command sees it) and must not compile. The
// link variants make or define the keys test code holds (StoreTestKey.h,
// CommandTestKey.h): they compile, and must not link into a program.
#include <memory>
#include <string>
#include <vector>

#include "messaging/engine/CCommand.h"
#include "messaging/engine/CommandTestKey.h"
#include "messaging/engine/EngineCommands.h"
#include "messaging/store/CBoundWriter.h"
#include "messaging/store/StoreTestKey.h"
#include "messaging/store/CStoreWriter.h"

class COwnerProbeCommand : public CCommand {
public:
    void SetArgs(CCommandArgs* args) override { delete args; }
    void Execute() override {}
    void OnResponse() override {}
    void OnComplete() override;
};

#if defined(BY_A_STORE_TEST_ACCESS_DEFINED_HERE)
// Named as the store's tests' helper once was, so as to be its friend.
class StoreTestAccess {
public:
    static CBoundWriter WriterFor(CMessageStore& store, std::string owner) { return CBoundWriter(store, owner); }
};
#elif defined(BY_A_COMMAND_TEST_LAUNCH_DEFINED_HERE)
// Named as the command tests' launcher once was, so as to be the launcher's friend.
struct CommandTestLaunch {
    static void Launch(ICommandEngine* engine, const std::string& owner) {
        CCommandLauncher::Launch(engine, std::make_unique<COwnerProbeCommand>(), nullptr, owner.c_str());
    }
};
#elif defined(BY_THE_WRITERS_MAKER_REACHED_BY_AN_INSTANTIATION)
// An explicit instantiation may name a private member; the friend it defines hands the
// member's pointer out.
struct WriterForTag {
    using Type = CBoundWriter (CStoreView::*)(CStoreView::LaunchKey, std::string) const;
    friend Type Reached(WriterForTag);
};
template <typename Tag, typename Tag::Type Member>
struct Reach {
    friend typename Tag::Type Reached(Tag) { return Member; }
};
template struct Reach<WriterForTag, &CStoreView::WriterFor>;
#elif defined(BY_THE_CHAT_WRITERS_MAKER_WITH_A_KEY_MADE_HERE)
CBoundWriter KWStoreWriterFor(CBoundWriter::ChatSessionKey, const std::string& userId);
#elif defined(BY_A_STORE_TEST_KEY_DEFINED_HERE)
StoreTestKey::StoreTestKey() {}
#elif defined(BY_A_COMMAND_TEST_KEY_DEFINED_HERE)
CommandTestKey::CommandTestKey() {}
#endif

#if defined(BY_A_SPECIALISED_LAUNCHER)
template <>
void CCommandLauncher::Launch<COwnerProbeCommand>(ICommandEngine* engine, CCommandArgs* args, const char* owner) {
    CCommand* command = new COwnerProbeCommand;
    command->SetOwner(owner);
}
#endif

void COwnerProbeCommand::OnComplete() {
    const std::string signedIn = Store().UserId();    // what a command may read
    const Kestwin::PbcReadMessage* pulled = nullptr;  // never run: only compiled
    std::vector<CMessageRecord> kept;
    CMessageRecord record;
#if defined(BY_A_RESULT_FOR_THE_USER_SIGNED_IN_NOW)
    Store().NoteSendResult(signedIn, 1, 2);
#elif defined(BY_ITS_WRITER_NAMING_THE_USER)
    Writer().NoteSendResult(signedIn, 1, 2);
#elif defined(BY_A_WRITER_FOR_THE_USER_SIGNED_IN_NOW)
    Store().WriterFor({}, signedIn).Write([](CStoreWriter& store) { store.RenameGroup("d1", "name"); });
#elif defined(BY_A_WRITER_MADE_HERE)
    CBoundWriter writer(*static_cast<CMessageStore*>(nullptr), signedIn);
    writer.NoteSendResult(1, 2);
#elif defined(BY_A_PULLED_BATCH_STORED_FOR_THE_USER_SIGNED_IN_NOW)
    engine_->StoreDownStreamBatch(signedIn, *pulled, &kept);
#elif defined(BY_A_RECEIVED_MESSAGE_STORED_FOR_THE_USER_SIGNED_IN_NOW)
    engine_->ParseDownStreamMessage(signedIn, *pulled, &record, 0);
#elif defined(BY_A_RELAUNCH_AS_THE_USER_SIGNED_IN_NOW)
    CCommandLauncher::Launch(Engine(), std::make_unique<COwnerProbeCommand>(), nullptr, signedIn.c_str());
#elif defined(BY_A_CAST_ON_ITS_WRITERS_OWNER)
    const_cast<std::string&>(Writer().Owner()) = signedIn;
    Writer().NoteSendResult(1, 2);
#elif defined(BY_A_CAST_ON_ITS_OWNER)
    const_cast<std::string&>(Owner()) = signedIn;
    LaunchNext(std::make_unique<COwnerProbeCommand>(), nullptr);
#elif defined(BY_A_STORE_TEST_ACCESS_DEFINED_HERE)
    StoreTestAccess::WriterFor(*static_cast<CMessageStore*>(nullptr), signedIn).NoteSendResult(1, 2);
#elif defined(BY_A_COMMAND_TEST_LAUNCH_DEFINED_HERE)
    CommandTestLaunch::Launch(Engine(), signedIn);
#elif defined(BY_THE_WRITERS_MAKER_REACHED_BY_AN_INSTANTIATION)
    (Store().*Reached(WriterForTag{}))({}, signedIn).NoteSendResult(1, 2);
#elif defined(BY_THE_CHAT_WRITERS_MAKER)
    KWStoreWriterFor(signedIn).NoteSendResult(1, 2);
#elif defined(BY_THE_CHAT_WRITERS_MAKER_WITH_A_KEY_MADE_HERE)
    KWStoreWriterFor({}, signedIn).NoteSendResult(1, 2);
#elif defined(BY_A_CHAT_SESSION_MADE_HERE)
    KWChatSession(signedIn).writer().NoteSendResult(1, 2);
#elif defined(BY_A_STORE_TEST_KEY) || defined(BY_A_STORE_TEST_KEY_DEFINED_HERE)
    CBoundWriter(StoreTestKey(), *static_cast<CMessageStore*>(nullptr), signedIn).NoteSendResult(1, 2);
#elif defined(BY_A_COMMAND_TEST_KEY) || defined(BY_A_COMMAND_TEST_KEY_DEFINED_HERE)
    CCommandLauncher::Launch(CommandTestKey(), Engine(), std::make_unique<COwnerProbeCommand>(), nullptr,
                             signedIn.c_str());
#elif defined(BY_TAKING_THE_USER_AS_ITS_OWN)
    SetOwner(signedIn);
    Writer().NoteSendResult(1, 2);
#else
    Writer().NoteSendResult(1, 2);
    WriteStore([](CStoreWriter& store) { store.RenameGroup("d1", "name"); });
    if (pulled) {
        engine_->StoreDownStreamBatch(Writer(), *pulled, &kept);
        engine_->ParseDownStreamMessage(Writer(), *pulled, &record, 0);
    }
    LaunchNext(std::make_unique<COwnerProbeCommand>(), nullptr);
#endif
    (void)signedIn;
    (void)pulled;
    delete this;
}
