// The one definition of the test maker of chat sessions (ChatSessionForTest.h).
#include "messaging/client/testing/ChatSessionForTest.h"

std::shared_ptr<KWChatSession> ChatSessionForTest(std::string userId) {
    return std::make_shared<KWChatSession>(KWChatSession::Key(), std::move(userId));
}
