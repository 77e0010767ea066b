// The store's batch insert: a received batch's rows written a run at a time, their
// duplicates told without a look in the file where none can be there (see
// CMessageStore::InsertMessages); and the run writer it shares with the messages
// written ahead of their rows (WriteQueuedLocked).
#include <sqlite3.h>

#include <array>
#include <climits>
#include <cstring>
#include <deque>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "messaging/store/CMessageStore.h"
#include "messaging/store/CMessageStoreInternal.h"
#include "messaging/store/CStatement.h"

namespace {

// Rows written by one statement: a statement's own work (its cursors, its savepoint,
// the sequence of ids) is paid once for them all. A shorter run takes the largest of
// these that fits, so that only these few texts are prepared.
constexpr std::array<size_t, 4> kRunSizes = {64, 16, 4, 1};

const std::string& RunInsertSql(size_t index) {
    static const std::array<std::string, kRunSizes.size()> texts = [] {
        std::array<std::string, kRunSizes.size()> built;
        for (size_t i = 0; i < kRunSizes.size(); ++i) {
            built[i] = KW_INSERT_MESSAGE;
            for (size_t row = 0; row < kRunSizes[i]; ++row) {
                if (row) built[i] += ", ";
                built[i] += KW_INSERT_MESSAGE_ROW;
            }
        }
        return built;
    }();
    return texts[index];
}

bool SameText(const char* a, const char* b) { return a && b ? std::strcmp(a, b) == 0 : a == b; }

// Whether two rows as stored are the same message to the duplicate check
// (CMessageStore::FindDuplicate): the same conversation, send time, direction,
// content and sender, texts compared as SQL's IS compares them.
bool SameMessage(const CMessageInsert& a, const CMessageInsert& b) {
    return a.sendTime == b.sendTime && a.conversationType == b.conversationType && a.direction == b.direction &&
           SameText(a.targetId, b.targetId) && SameText(a.content, b.content) && SameText(a.senderId, b.senderId);
}

}  // namespace

int64_t CMessageStore::NewestSendTimeLocked(const char* targetId, int32_t type) {
    CStatement st(*this,
                  "SELECT send_time FROM KWT_MESSAGE WHERE target_id = ? AND category_id = ? "
                  "ORDER BY send_time DESC LIMIT 1",
                  false);
    st.BindTextInPlace(1, targetId);
    st.BindInt(2, type);
    if (st.Step() != SQLITE_ROW) return st.LastResult() == SQLITE_DONE ? INT64_MIN : INT64_MAX;
    // Numbers sort below texts and blobs, and NULLs below everything: the first row
    // holds the greatest number unless one of those is there.
    switch (st.ColumnType(0)) {
        case SQLITE_INTEGER:
        // A fraction is read cut towards zero, and a number beyond the integers as the
        // greatest or least: a bound no lower than the fraction's floor either way.
        case SQLITE_FLOAT:
            return st.ColumnInt(0);
        case SQLITE_NULL:
            return INT64_MIN;
        default:
            return INT64_MAX;
    }
}

bool CMessageStore::WriteRunsLocked(const std::vector<RunRow>& rows, std::vector<int64_t>* ids,
                                    std::vector<bool>* created) {
    size_t done = 0;
    while (done < rows.size()) {
        size_t size = 0;
        while (kRunSizes[size] > rows.size() - done) ++size;
        const size_t count = kRunSizes[size];
        std::array<const NewMessage*, kRunSizes[0]> run;
        for (size_t k = 0; k < count; ++k) run[k] = rows[done + k].row;
        int64_t last;
        {
            const int64_t changesBefore = sqlite3_total_changes64(db_);
            CStatement insert(*this, RunInsertSql(size), false);
            for (size_t k = 0; k < count; ++k)
                messagestore::BindMessageRow(insert, int(k) * messagestore::kMessageRowValues, *run[k]);
            if (!insert.Run()) return false;
            last = sqlite3_last_insert_rowid(db_);
            sameMs_.Inserted(db_, changesBefore, std::span(run.data(), count));
        }
        // Ids not given follow one another within a statement (each row takes the one
        // after the greatest yet), so the last id tells them all.
        for (size_t k = 0; k < count; ++k) {
            const RunRow& pending = rows[done + k];
            const NewMessage& row = *pending.row;
            const int64_t id = row.id > 0 ? row.id : last - int64_t(count - 1 - k);
            if (ids) (*ids)[pending.index] = id;
            CountInsertLocked(row.targetId, row.conversationType, row.unreadFlag == 0, id);
            if (!*pending.conversationKnown) {
                bool made = false;
                *pending.conversationKnown = KeepConversationLocked(row, &made);
                if (created) (*created)[pending.index] = made;
            }
        }
        NoteNewestLocked(last);
        done += count;
    }
    return true;
}

bool CMessageStore::InsertBatchLocked(const std::vector<NewMessage>& messages, std::vector<int64_t>* ids,
                                      std::vector<bool>* created) {
    if (!db_) return false;
    // The conversations of the batch, mostly one: whether each is known to exist (its
    // row looked up once a message to it is stored), and the newest send time its
    // file held before the batch. A message sent after that can only be a duplicate of
    // the batch's own messages sent after it too, which are told apart in memory; any
    // other message is checked in the file, where the batch's earlier rows are written
    // by then.
    struct Conversation {
        const char* targetId;
        int32_t type;
        int64_t newestBefore;
        bool known;
    };
    // A deque: the rows waiting hold their conversation's flag while others are added.
    std::deque<Conversation> conversations;
    auto conversationOf = [&](const NewMessage& row) REQUIRES(Mutex()) -> Conversation& {
        for (size_t c = conversations.size(); c-- > 0;)
            if (conversations[c].type == row.conversationType && SameText(conversations[c].targetId, row.targetId))
                return conversations[c];
        return conversations.emplace_back(Conversation{
            row.targetId, row.conversationType, NewestSendTimeLocked(row.targetId, row.conversationType), false});
    };

    std::vector<NewMessage> rows;
    rows.reserve(messages.size());
    // The messages stored after their conversation's newest, by send time.
    std::unordered_multimap<int64_t, size_t> later;
    later.reserve(messages.size());
    // Messages waiting for their run's insert, in order.
    std::vector<RunRow> pending;
    pending.reserve(kRunSizes[0]);
    auto write = [&]() REQUIRES(Mutex()) -> bool {
        const bool written = WriteRunsLocked(pending, ids, created);
        pending.clear();
        return written;
    };

    for (size_t i = 0; i < messages.size(); ++i) {
        rows.push_back(AsStoredLocked(messages[i]));
        const NewMessage& row = rows.back();
        if (!row.targetId || row.id > 0) {
            // Left to the single insert: it refuses a message without a conversation,
            // and keeps the id a restored message brings.
            if (!write()) return false;
            bool made = false;
            (*ids)[i] = InsertMessageLocked(row, &made);
            (*created)[i] = made;
            if ((*ids)[i] == kWriteFailed) return false;
            continue;
        }
        Conversation& conversation = conversationOf(row);
        if (row.sendTime <= conversation.newestBefore) {
            if (!write()) return false;
            bool made = false;
            (*ids)[i] = InsertMessageLocked(row, &made, &conversation.known);
            (*created)[i] = made;
            if ((*ids)[i] == kWriteFailed) return false;
            continue;
        }
        bool duplicate = false;
        const auto [first, end] = later.equal_range(row.sendTime);
        for (auto it = first; it != end && !duplicate; ++it) duplicate = SameMessage(rows[it->second], row);
        if (duplicate) {
            (*ids)[i] = kDuplicate;
            continue;
        }
        later.emplace(row.sendTime, i);
        pending.push_back({&row, i, &conversation.known});
        if (pending.size() == kRunSizes[0] && !write()) return false;
    }
    return write();
}
