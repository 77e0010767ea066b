// SendTopic: the one table between the topic a message is sent under and the kind of
// conversation it is for. A send topic is the kind's prefix, "Msg" and, for most kinds,
// a letter for how it travels ("pgMsgS"). The
// engine names its sends by it and reads its own sends echoed from another device by
// it; the stand-in server reads the sends it takes by it. Constants and pure
// functions; any thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "messaging/wire/ConversationType.h"

namespace Kestwin {

struct SendTopicKind {
    std::string_view prefix;
    int32_t conversationType;
};

// A system conversation has no topic of its own: it is sent as a private one.
inline constexpr SendTopicKind kSendTopicKinds[] = {
    {"pp", ConversationType::kPrivate},         {"pd", ConversationType::kDiscussion},
    {"pg", ConversationType::kGroup},           {"chat", ConversationType::kChatRoom},
    {"pc", ConversationType::kCustomerService}, {"pmc", ConversationType::kAppPublicService},
    {"pmp", ConversationType::kPublicService},
};

inline constexpr std::string_view kSendTopicMark = "Msg";

// The prefix of the conversation type's send topics, or "" for a type that has none.
constexpr std::string_view SendTopicPrefix(int32_t conversationType) {
    for (const auto& kind : kSendTopicKinds)
        if (kind.conversationType == conversationType) return kind.prefix;
    return {};
}

// The conversation type a send topic is for, or 0 when the topic is no send topic: no
// "Msg" after a prefix of two letters or more, or a prefix of no kind.
constexpr int32_t ConversationTypeOfSendTopic(std::string_view topic) {
    const size_t at = topic.find(kSendTopicMark);
    if (at == std::string_view::npos || at < 2) return 0;
    for (const auto& kind : kSendTopicKinds)
        if (kind.prefix == topic.substr(0, at)) return kind.conversationType;
    return 0;
}

}  // namespace Kestwin
