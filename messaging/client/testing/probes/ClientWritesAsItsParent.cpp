// A client write, for the ctest case compile_fails.client_writes_as_its_parent (never
// built into a program). It includes what the client's sources may (docs/layers.txt).
// As it stands it writes through the writer of the parent's chat session, made at her
// sign-in, and compiles. Each variant names its owner another way, from whoever's
// store file is open now, as a bare string, or through the chat session's writer maker
// for any id (not declared where the client sees it, and declared here by hand, its key
// made here), and must not compile. The chat session variants make a chat session of
// their own for any id (without a key, with a key made here) and must not compile; the
// link variants reach the test maker of chat sessions (declared here by hand, or
// defined here), which compile and must not link into a program.
#include <cstdint>
#include <memory>
#include <string>

#include "messaging/client/KWChatSession.h"
#include "messaging/client/KWIMClient.h"
#include "messaging/engine/KWEngine.h"
#include "messaging/store/KWStore.h"

#if defined(BY_THE_WRITERS_MAKER_WITH_A_KEY_MADE_HERE)
CBoundWriter KWStoreWriterFor(CBoundWriter::ChatSessionKey, const std::string& userId);
#elif defined(BY_A_CHAT_SESSION_OF_THE_TEST_MAKER)
std::shared_ptr<KWChatSession> ChatSessionForTest(std::string userId);
#elif defined(BY_A_CHAT_SESSION_OF_THE_TEST_MAKER_DEFINED_HERE)
std::shared_ptr<KWChatSession> ChatSessionForTest(std::string userId) {
    return std::make_shared<KWChatSession>(KWChatSession::Key(), std::move(userId));
}
#endif

int64_t ClientWritesAsItsParent(KWIMClient& client, const KWChatSession& chat) {
    const int64_t ids[] = {1};
    (void)client;
#if defined(AS_A_NAMED_OWNER)
    return KWStoreDeleteMessages(ids, 1, std::string("me"));
#elif defined(AS_THE_OPEN_STORES_USER)
    return KWStoreDeleteMessages(ids, 1, KWStoreWriterFor(KWStoreUserId()));
#elif defined(AS_THE_CLIENTS_STORE_OWNER)
    return KWStoreDeleteMessages(ids, 1, KWStoreWriterFor(KWIMClient::storeOwner()));
#elif defined(AS_THE_CLIENTS_DRAFT_OWNER)
    return client.saveTextMessageDraftOf(client.draftOwner(), 1, std::string("t1"), std::string("draft"));
#elif defined(AS_THE_STORE_FILES_USER)
    return KWStoreDeleteMessages(ids, 1, KWStoreWriterFor(CMessageStore::GetInstance().UserId()));
#elif defined(BY_THE_WRITERS_MAKER)
    return KWStoreDeleteMessages(ids, 1, KWStoreWriterFor("anyone"));
#elif defined(BY_THE_WRITERS_MAKER_WITH_A_KEY_MADE_HERE)
    return KWStoreDeleteMessages(ids, 1, KWStoreWriterFor({}, "anyone"));
#elif defined(BY_A_CHAT_SESSION_WITHOUT_A_KEY)
    return KWStoreDeleteMessages(ids, 1, KWChatSession("anyone").writer());
#elif defined(BY_A_CHAT_SESSION_WITH_A_KEY_MADE_HERE)
    return KWStoreDeleteMessages(ids, 1, std::make_shared<KWChatSession>(KWChatSession::Key(), "anyone")->writer());
#elif defined(BY_A_CHAT_SESSION_WITH_AN_EMPTY_KEY)
    return KWStoreDeleteMessages(ids, 1, KWChatSession({}, "anyone").writer());
#elif defined(BY_A_CHAT_SESSION_OF_THE_TEST_MAKER) || defined(BY_A_CHAT_SESSION_OF_THE_TEST_MAKER_DEFINED_HERE)
    return KWStoreDeleteMessages(ids, 1, ChatSessionForTest("anyone")->writer());
#elif defined(WITHOUT_AN_OWNER)
    return KWEngineSaveMessage("t1", 1, "KW:TxtMsg", "me", "{}", nullptr, nullptr);
#else
    return KWStoreDeleteMessages(ids, 1, chat.writer()) +
           KWEngineSaveMessage("t1", 1, "KW:TxtMsg", chat.userId().c_str(), "{}", nullptr, nullptr, chat.writer());
#endif
}
