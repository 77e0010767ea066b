// The store's marks: the writes that follow messages (send results and states, read
// marks, unread clears, conversation settings, push blocking), each run through one
// function that the operation and the replay over restored messages share, so a replay
// writes what the operation wrote. See CMessageStore.h and, for when marks are kept and
// replayed, CStoreTransactions.h.
#include <sqlite3.h>

#include <string>

#include "messaging/store/CMessageStore.h"
#include "messaging/store/CMessageStoreInternal.h"
#include "messaging/store/CStatement.h"
#include "platform/base/Log.h"
#include "messaging/store/StoreCodes.h"

using messagestore::Sql;

CMessageJournal::Mark CMessageStore::MakeMark(MarkKind kind, int64_t id, int64_t value, const char* targetId,
                                              int32_t type, const char* text) {
    CMessageJournal::Mark mark;
    mark.kind = kind;
    mark.id = id;
    mark.value = value;
    mark.conversationType = type;
    if (targetId) mark.targetId = targetId;
    if (text) mark.text = text;
    return mark;
}

int64_t CMessageStore::NewestIdLocked(const char* targetId, int32_t type) {
    if (!targetId) {
        CStatement newest(*this, "SELECT MAX(id) FROM KWT_MESSAGE", false);
        return newest.Step() == SQLITE_ROW ? newest.ColumnInt(0) : 0;
    }
    CStatement newest(*this, "SELECT MAX(id) FROM KWT_MESSAGE WHERE target_id = ? AND category_id = ?", false);
    newest.BindTextInPlace(1, targetId);
    newest.BindInt(2, type);
    return newest.Step() == SQLITE_ROW ? newest.ColumnInt(0) : 0;
}

bool CMessageStore::MarkedWriteLocked(const CMessageJournal::Mark& mark, bool window) {
    // A mark follows the messages written ahead before it (it may cover them, and a
    // commit it brings empties the journal that holds them).
    WriteQueuedLocked();
    if (window) tx_.JoinWindowLocked();
    const bool written = ApplyMarkLocked(mark);
    // Before the window counts it: a window committed by this write keeps no mark.
    if (written)
        tx_.MarkLocked(mark);
    else if (db_)
        LOG_WARN("message store: " << MarkName(mark.kind) << " could not be written (" << sqlite3_errmsg(db_) << ")");
    if (window) tx_.CountWindowLocked();
    return written;
}

const char* CMessageStore::MarkName(uint8_t kind) {
    switch (kind) {
        case kSendResultMark:
            return "a send result";
        case kSentStatusMark:
            return "a send status";
        case kSendingFailedMark:
            return "the failing of sends";
        case kReadMark:
            return "a read mark";
        case kUnreadClearedMark:
            return "an unread clear";
        case kTopMark:
            return "a pin";
        case kDraftMark:
            return "a draft";
        case kConversationFlagMark:
            return "a conversation flag";
        case kBlockPushMark:
            return "a push block";
    }
    return "a mark";
}

bool CMessageStore::ApplySendMarkLocked(const CMessageJournal::Mark& mark) {
    switch (mark.kind) {
        case kSendResultMark: {
            // The texts are never destroyed: the window's thread may write a result while
            // the process exits.
            static const std::string& kSent = *new std::string(
                "UPDATE KWT_MESSAGE SET send_time = ?, send_status = " + Sql(SendStatus::kSent) + " WHERE id = ?");
            static const std::string& kFailed =
                *new std::string("UPDATE KWT_MESSAGE SET send_status = " + Sql(SendStatus::kFailed) + " WHERE id = ?");
            if (!mark.value) {
                CStatement st(*this, kFailed, false);
                st.BindInt(1, mark.id);
                return st.Run();
            }
            CStatement st(*this, kSent, false);
            st.BindInt(1, mark.value);
            st.BindInt(2, mark.id);
            return st.Run();
        }
        case kSentStatusMark: {
            CStatement st(*this, "UPDATE KWT_MESSAGE SET send_status = ? WHERE id = ?", false);
            st.BindInt(1, mark.value);
            st.BindInt(2, mark.id);
            return st.Run();
        }
        case kSendingFailedMark: {
            // Through the partial index over the rows still sending, whose condition is this.
            static_assert(SendStatus::kSending == 10, "kwt_sending names the sending status");
            static const std::string& kFail =
                *new std::string("UPDATE KWT_MESSAGE SET send_status = " + Sql(SendStatus::kFailed) +
                                 " WHERE send_status = " + Sql(SendStatus::kSending) + " AND id <= ?");
            CStatement st(*this, kFail, false);
            st.BindInt(1, mark.id);
            return st.Run();
        }
    }
    return false;
}

bool CMessageStore::ApplyMarkLocked(const CMessageJournal::Mark& mark) {
    const char* targetId = mark.targetId ? mark.targetId->c_str() : nullptr;
    const int32_t type = mark.conversationType;
    switch (mark.kind) {
        case kSendResultMark:
        case kSentStatusMark:
        case kSendingFailedMark:
            return ApplySendMarkLocked(mark);
        case kReadMark:
            return CountedLocked([&]() REQUIRES(Mutex()) {
                CStatement unread(*this,
                                  "UPDATE KWT_MESSAGE SET extra_column1 = 1 WHERE target_id = ? AND category_id = ? "
                                  "AND extra_column1 = 0 AND id <= ?",
                                  false);
                CStatement unseen(*this,
                                  "UPDATE KWT_MESSAGE SET read_status = 1 WHERE target_id = ? AND category_id = ? AND "
                                  "read_status = 0 AND id <= ?",
                                  false);
                bool ok = true;
                for (CStatement* st : {&unread, &unseen}) {
                    st->BindText(1, targetId);
                    st->BindInt(2, type);
                    st->BindInt(3, mark.id);
                    ok = ok && st->Run();
                }
                // What is left (nothing, but for messages stored after the mark when it is
                // replayed) is counted through the partial indexes.
                return ok && CountUnreadLeftLocked(targetId, type);
            });
        case kUnreadClearedMark:
            return CountedLocked([&]() REQUIRES(Mutex()) {
                {
                    // Through the partial index over the unread rows: the clear touches
                    // what is unread, not the conversation.
                    CStatement others(*this,
                                      "UPDATE KWT_MESSAGE SET extra_column1 = 1 WHERE category_id = ? AND target_id = "
                                      "? AND extra_column1 = 0 AND read_status > 1 AND id <= ?",
                                      false);
                    others.BindInt(1, type);
                    others.BindText(2, targetId);
                    others.BindInt(3, mark.id);
                    others.Run();
                }
                return MarkUnseenReadLocked(targetId, type, mark.id);
            });
        case kTopMark: {
            if (!mark.value) {
                CStatement st(*this, "UPDATE KWT_CONVERSATION SET is_top = 0 WHERE target_id = ? AND category_id = ?",
                              false);
                st.BindText(1, targetId);
                st.BindInt(2, type);
                return st.Run();
            }
            CStatement st(*this,
                          "UPDATE KWT_CONVERSATION SET is_top = 1, last_time = ?1, top_time = ?1 WHERE target_id = ?2 "
                          "AND category_id = ?3",
                          false);
            st.BindInt(1, mark.id);
            st.BindText(2, targetId);
            st.BindInt(3, type);
            return st.Run();
        }
        case kDraftMark: {
            CStatement st(
                *this, "UPDATE KWT_CONVERSATION SET draft_message = ? WHERE target_id = ? AND category_id = ?", false);
            st.BindText(1, mark.text ? mark.text->c_str() : nullptr);
            st.BindText(2, targetId);
            st.BindInt(3, type);
            return st.Run();
        }
        case kBlockPushMark:
            return WriteBlockPushLocked(targetId, type, static_cast<int>(mark.value));
        case kConversationFlagMark: {
            CStatement st(
                *this, "UPDATE KWT_CONVERSATION SET extra_column1 = ? WHERE target_id = ? AND category_id = ?", false);
            st.BindInt(1, mark.value);
            st.BindText(2, targetId);
            st.BindInt(3, type);
            return st.Run();
        }
    }
    return false;
}
