/*
 * Converts a clock's fractional seconds to whole milliseconds, from which whole seconds are
 * derived, trims text after its last brace, and resets and orders conversation list entries.
 */
#include "messaging/store/StoreUtilities.h"

#include <cmath>

#include "messaging/store/CConversationRecord.h"
#include "platform/base/Clock.h"

namespace Kestwin {

std::string_view CutAfterLastBrace(std::string_view text) {
    size_t brace = text.rfind('}');
    return brace == std::string_view::npos ? text : text.substr(0, brace + 1);
}

// Rounded to whole milliseconds, so that time moved in steps of a fraction of a
// second reads exactly.
int64_t NowMs(const base::Clock& clock) { return std::llround(clock.now() * 1000.0); }

time_t NowSeconds(const base::Clock& clock) {
    int64_t ms = NowMs(clock);
    // Rounds down before 1970 too, where plain division would round toward zero: -1 ms gives
    // -(1000 / 1000) = -1, and -1001 ms gives -(2000 / 1000) = -2.
    return static_cast<time_t>(ms >= 0 ? ms / 1000 : -((999 - ms) / 1000));
}

void SleepMs(base::Clock& clock, int ms) {
    if (ms > 0) clock.sleep(ms / 1000.0);
}

void InitConversationEntry(CConversationRecord& entry) {
    entry = CConversationRecord{};
    entry.latestMessage.messageId = -1;
}

namespace {

int64_t EntryTime(const CConversationRecord& entry) {
    return entry.latestMessage.messageId != -1 ? entry.latestMessage.sendTime : entry.lastTime;
}

}  // namespace

bool ConversationEntryBefore(const CConversationRecord& a, const CConversationRecord& b) {
    if (a.isTop != b.isTop) return a.isTop > b.isTop;
    // Equal times answer false both ways, as std::sort requires of its comparison.
    return EntryTime(a) > EntryTime(b);
}

}  // namespace Kestwin
