// ChatSessionForTest: a parent's chat session for tests and benchmarks, made as her
// sign-in makes one, for any user id. The one maker of chat sessions besides the app's
// parent chat and the client (KWChatSession.h); it is defined in this library alone,
// which no production program links.
#pragma once

#include <memory>
#include <string>

#include "messaging/client/KWChatSession.h"

std::shared_ptr<KWChatSession> ChatSessionForTest(std::string userId);
