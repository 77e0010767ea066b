// ConversationType: the kinds of conversation, numbered as the server, its payloads and
// the message store number them; never renumber them. Constants only; any thread.
#pragma once

#include <cstdint>

namespace ConversationType {
inline constexpr int32_t kPrivate = 1;
inline constexpr int32_t kDiscussion = 2;
inline constexpr int32_t kGroup = 3;
inline constexpr int32_t kChatRoom = 4;
inline constexpr int32_t kCustomerService = 5;
inline constexpr int32_t kSystem = 6;
// The two kinds of public-service account.
inline constexpr int32_t kAppPublicService = 7;
inline constexpr int32_t kPublicService = 8;
}  // namespace ConversationType
