// StoreUtilities: small free functions of the message store that the engine above it
// shares: readings of the engine's clock in the units the store and the protocol use,
// the cut of a content after its JSON object, and the order of the conversation list.
// They keep no state of their own and may be called from any thread.
#pragma once

#include <cstdint>
#include <ctime>
#include <string_view>

struct CConversationRecord;

namespace base {
class Clock;
}

namespace Kestwin {

// The text up to and including its last "}"; the whole text when it has none. A view
// into `text`.
std::string_view CutAfterLastBrace(std::string_view text);

// The engine's clock in its units: milliseconds since 1970 for stamps, whole seconds
// for protocol time-outs, and a pause of the calling thread. The engine's parts read
// the clock they were given at creation (the system clock unless a test gave a manual
// one), so tests never wait for real time.
int64_t NowMs(const base::Clock& clock);
time_t NowSeconds(const base::Clock& clock);
void SleepMs(base::Clock& clock, int ms);

// Clears a conversation list entry; its latest message id becomes -1 (none).
void InitConversationEntry(CConversationRecord& entry);
// True when a comes before b: pinned first, then the later time (the latest message's
// sent time, or the conversation's last time when it has no message).
bool ConversationEntryBefore(const CConversationRecord& a, const CConversationRecord& b);

}  // namespace Kestwin
