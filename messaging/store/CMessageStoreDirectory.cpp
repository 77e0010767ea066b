// The store's groups, discussions, users, public services and sync time: the rows that
// describe the parties of conversations, their members and push-block states, and the
// time of the last pull. See CMessageStore.h.
#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "messaging/store/CMessageStore.h"
#include "messaging/store/CMessageStoreInternal.h"
#include "messaging/store/CStatement.h"
#include "messaging/store/StoreUtilities.h"
#include "messaging/wire/Md5.h"

using messagestore::HandOut;
using messagestore::kPublicServiceTypesSql;
using messagestore::Sql;

namespace {

// Push-block rows of these conversation types live in KWT_USER, the others in KWT_GROUP.
bool BlockPushInUserTable(int32_t type) {
    using namespace ConversationType;
    return type == kPrivate || type == kCustomerService || type == kAppPublicService || type == kPublicService;
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size() && !text.empty()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string JoinLines(const std::vector<std::string>& ids) {
    std::string text;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i) text += '\n';
        text += ids[i];
    }
    return text;
}

}  // namespace

int CMessageStore::GroupExists(const char* id, int32_t type, int lock) {
    CStatement st(*this, "SELECT 1 FROM KWT_GROUP WHERE group_id = ? AND category_id = ?", lock != 0);
    st.BindText(1, id);
    st.BindInt(2, type);
    return st.Step() == SQLITE_ROW ? 1 : 0;
}

int CMessageStore::SaveGroupNameLocked(const char* id, int32_t type, const char* name) {
    if (!id) return 0;
    const char* storedName = name ? name : "";
    int result;
    if (GroupExists(id, type, 0)) {
        CStatement st(*this, "UPDATE KWT_GROUP SET group_name = ? WHERE group_id = ? AND category_id = ?", false);
        st.BindText(1, storedName);
        st.BindText(2, id);
        st.BindInt(3, type);
        result = st.Run() ? 1 : 0;
    } else {
        CStatement st(
            *this, "INSERT INTO KWT_GROUP (group_name, group_id, category_id, create_time) VALUES (?, ?, ?, ?)", false);
        st.BindText(1, storedName);
        st.BindText(2, id);
        st.BindInt(3, type);
        st.BindInt(4, NowMs());
        result = st.Run() ? 1 : 0;
    }
    SetConversationTitle(id, type, storedName, 0);
    return result;
}

int CMessageStore::DeleteGroupLocked(const char* id, int32_t type) {
    if (!id) return 0;
    if (!GroupExists(id, type, 0)) return 1;
    CStatement st(*this, "DELETE FROM KWT_GROUP WHERE group_id = ? AND category_id = ?", false);
    st.BindText(1, id);
    st.BindInt(2, type);
    int result = st.Run() ? 1 : 0;
    RemoveConversationLocked(id, type);
    return result;
}

int CMessageStore::SyncGroupsLocked(const CGroupRecord* groups, int count) {
    if (!db_) return 0;
    std::vector<std::string> stored;
    {
        CStatement st(*this, "SELECT group_id FROM KWT_GROUP", false);
        while (st.Step() == SQLITE_ROW) stored.emplace_back(st.ColumnText(0));
    }
    std::set<std::string> given;
    for (int i = 0; groups && i < count; ++i) given.insert(groups[i].groupId);
    for (const auto& id : stored)
        if (!given.count(id)) DeleteGroupLocked(id.c_str(), 3);
    int result = 1;
    for (int i = 0; groups && i < count; ++i) result = SaveGroupNameLocked(groups[i].groupId, 3, groups[i].groupName);
    return result;
}

int CMessageStore::SaveGroupsLocked(const CGroupRecord* groups, int count) {
    int result = 1;
    for (int i = 0; groups && i < count; ++i) result = SaveGroupNameLocked(groups[i].groupId, 3, groups[i].groupName);
    return result;
}

int CMessageStore::DeleteGroupsLocked(const CGroupRecord* groups, int count) {
    for (int i = 0; groups && i < count; ++i) DeleteGroupLocked(groups[i].groupId, 3);
    return 1;
}

int CMessageStore::SaveDiscussionLocked(const char* id, const CDiscussionRecord& record, int memberCount) {
    if (!id) return 0;
    int result;
    if (GroupExists(id, ConversationType::kDiscussion, 0)) {
        CStatement st(*this,
                      "UPDATE KWT_GROUP SET group_name = ?, admin_id = ?, member_ids = ?, invite_status = ?, "
                      "member_count = ? WHERE group_id = ? AND category_id = " +
                          Sql(ConversationType::kDiscussion),
                      false);
        st.BindText(1, record.name.GetData());
        st.BindText(2, record.adminId.GetData());
        st.BindText(3, record.memberIds.GetData());
        st.BindInt(4, record.inviteStatus);
        st.BindInt(5, memberCount);
        st.BindText(6, id);
        result = st.Run() ? 1 : 0;
    } else {
        CStatement st(*this,
                      "INSERT INTO KWT_GROUP (group_name, admin_id, member_ids, invite_status, member_count, group_id, "
                      "create_time, category_id) VALUES (?, ?, ?, ?, ?, ?, ?, " +
                          Sql(ConversationType::kDiscussion) + ")",
                      false);
        st.BindText(1, record.name.GetData());
        st.BindText(2, record.adminId.GetData());
        st.BindText(3, record.memberIds.GetData());
        st.BindInt(4, record.inviteStatus);
        st.BindInt(5, memberCount);
        st.BindText(6, id);
        st.BindInt(7, NowMs());
        result = st.Run() ? 1 : 0;
    }
    SetConversationTitle(id, 2, record.name.GetData(), 0);
    return result;
}

int CMessageStore::GetDiscussion(const char* id, CDiscussionRecord* record) {
    if (!id || !record) return 0;
    CStatement st(*this,
                  "SELECT group_name, member_ids, admin_id, category_id, invite_status, block_push FROM KWT_GROUP "
                  "WHERE group_id = ? AND category_id = " +
                      Sql(ConversationType::kDiscussion),
                  true);
    st.BindText(1, id);
    if (st.Step() != SQLITE_ROW) return 0;
    record->discussionId.Assign(id);
    record->name.Assign(st.ColumnText(0));
    record->memberIds.Assign(st.ColumnText(1));
    record->adminId.Assign(st.ColumnText(2));
    record->conversationType = static_cast<int32_t>(st.ColumnInt(3));
    record->inviteStatus = static_cast<int32_t>(st.ColumnInt(4));
    record->blockPush = static_cast<int32_t>(st.ColumnInt(5));
    return 1;
}

int CMessageStore::SetInviteStatusLocked(const char* id, int status) {
    if (!id) return 0;
    if (GroupExists(id, ConversationType::kDiscussion, 0)) {
        CStatement st(*this,
                      "UPDATE KWT_GROUP SET invite_status = ? WHERE group_id = ? AND category_id = " +
                          Sql(ConversationType::kDiscussion),
                      false);
        st.BindInt(1, status);
        st.BindText(2, id);
        return st.Run() ? 1 : 0;
    }
    CStatement st(*this,
                  "INSERT INTO KWT_GROUP (invite_status, group_id, category_id) VALUES (?, ?, " +
                      Sql(ConversationType::kDiscussion) + ")",
                  false);
    st.BindInt(1, status);
    st.BindText(2, id);
    return st.Run() ? 1 : 0;
}

std::vector<std::string> CMessageStore::GetMemberIds(const char* id, int32_t type, int lock) {
    CStatement st(*this, "SELECT member_ids FROM KWT_GROUP WHERE group_id = ? AND category_id = ?", lock != 0);
    st.BindText(1, id);
    st.BindInt(2, type);
    if (st.Step() != SQLITE_ROW) return {};
    return SplitLines(st.ColumnText(0));
}

int CMessageStore::AddMembersLocked(const char* discussionId, const std::vector<std::string>& ids) {
    if (!discussionId) return 0;
    std::vector<std::string> members = GetMemberIds(discussionId, ConversationType::kDiscussion, 0);
    for (const auto& id : ids)
        if (std::find(members.begin(), members.end(), id) == members.end()) members.push_back(id);
    CStatement st(*this,
                  "UPDATE KWT_GROUP SET member_ids = ?, member_count = ? WHERE group_id = ? AND category_id = " +
                      Sql(ConversationType::kDiscussion),
                  false);
    st.BindString(1, JoinLines(members));
    st.BindInt(2, static_cast<int64_t>(members.size()));
    st.BindText(3, discussionId);
    return st.Run() ? 1 : 0;
}

int CMessageStore::RemoveMembersLocked(const char* discussionId, const std::vector<std::string>& ids) {
    if (!discussionId) return 0;
    std::vector<std::string> stored = GetMemberIds(discussionId, ConversationType::kDiscussion, 0);
    std::set<std::string> members(stored.begin(), stored.end());
    for (const auto& id : ids) members.erase(id);
    CStatement st(*this,
                  "UPDATE KWT_GROUP SET member_ids = ?, member_count = ? WHERE group_id = ? AND category_id = " +
                      Sql(ConversationType::kDiscussion),
                  false);
    st.BindString(1, JoinLines(std::vector<std::string>(members.begin(), members.end())));
    st.BindInt(2, static_cast<int64_t>(members.size()));
    st.BindText(3, discussionId);
    return st.Run() ? 1 : 0;
}

int CMessageStore::RenameGroupLocked(const char* discussionId, const char* name) {
    if (!discussionId) return 0;
    {
        CStatement st(*this,
                      "UPDATE KWT_GROUP SET group_name = ? WHERE group_id = ? AND category_id = " +
                          Sql(ConversationType::kDiscussion),
                      false);
        st.BindText(1, name);
        st.BindText(2, discussionId);
        if (!st.Run()) return 0;
    }
    SetConversationTitle(discussionId, 2, name, 0);
    return 1;
}

int CMessageStore::GetBlockPush(const char* id, int32_t type, int* value) {
    const char* sql = BlockPushInUserTable(type)
                          ? "SELECT block_push FROM KWT_USER WHERE user_id = ? AND category_id = ?"
                          : "SELECT block_push FROM KWT_GROUP WHERE group_id = ? AND category_id = ?";
    CStatement st(*this, sql, true);
    st.BindText(1, id);
    st.BindInt(2, type);
    if (st.Step() != SQLITE_ROW) return 0;
    int stored = static_cast<int>(st.ColumnInt(0));
    if (value) *value = stored == 1 ? 0 : stored;
    return 1;
}

int CMessageStore::SetBlockPushLocked(const char* id, int32_t type, int value) {
    // A mark in the commit window: set on a full disk, it is kept until a commit finds
    // room, as the conversation's other settings are.
    if (!id) return 0;
    return MarkedWriteLocked(MakeMark(kBlockPushMark, 0, value, id, type), true) ? 1 : 0;
}

bool CMessageStore::WriteBlockPushLocked(const char* id, int32_t type, int value) {
    bool users = BlockPushInUserTable(type);
    bool exists = users ? UserExists(id, type, 0) : GroupExists(id, type, 0);
    CStatement st(*this,
                  exists ? (users ? "UPDATE KWT_USER SET block_push = ? WHERE user_id = ? AND category_id = ?"
                                  : "UPDATE KWT_GROUP SET block_push = ? WHERE group_id = ? AND category_id = ?")
                         : (users ? "INSERT INTO KWT_USER (block_push, user_id, category_id) VALUES (?, ?, ?)"
                                  : "INSERT INTO KWT_GROUP (block_push, group_id, category_id) VALUES (?, ?, ?)"),
                  false);
    st.BindInt(1, value);
    st.BindText(2, id);
    st.BindInt(3, type);
    return st.Run();
}

// ---------------------------------------------------------------------------------
// Users and public services

int CMessageStore::UserExists(const char* id, int32_t type, int lock) {
    if (type == 0) {
        CStatement st(*this, "SELECT 1 FROM KWT_USER WHERE user_id = ?", lock != 0);
        st.BindText(1, id);
        return st.Step() == SQLITE_ROW ? 1 : 0;
    }
    CStatement st(*this, "SELECT 1 FROM KWT_USER WHERE user_id = ? AND category_id = ?", lock != 0);
    st.BindText(1, id);
    st.BindInt(2, type);
    return st.Step() == SQLITE_ROW ? 1 : 0;
}

int CMessageStore::SaveUserInfoLocked(const char* userId, int32_t type, const CProfileRecord& profile) {
    if (!userId) return 0;
    int result;
    if (UserExists(userId, 0, 0)) {
        CStatement st(
            *this, "UPDATE KWT_USER SET user_name = ?, portrait_url = ? WHERE user_id = ? AND category_id = ?", false);
        st.BindText(1, profile.name.GetData());
        st.BindText(2, profile.portrait.GetData());
        st.BindText(3, userId);
        st.BindInt(4, type);
        result = st.Run() ? 1 : 0;
    } else {
        CStatement st(*this, "INSERT INTO KWT_USER (user_name, portrait_url, user_id, category_id) VALUES (?, ?, ?, ?)",
                      false);
        st.BindText(1, profile.name.GetData());
        st.BindText(2, profile.portrait.GetData());
        st.BindText(3, userId);
        st.BindInt(4, type);
        result = st.Run() ? 1 : 0;
    }
    if (ConversationExists(userId, ConversationType::kPrivate, 0)) {
        CStatement st(*this,
                      "UPDATE KWT_CONVERSATION SET conversation_title = ? WHERE target_id = ? AND category_id = " +
                          Sql(ConversationType::kPrivate),
                      false);
        st.BindString(1, profile.name.View());
        st.BindText(2, userId);
        st.Run();
    }
    return result;
}

int CMessageStore::GetUserProfile(const char* id, int32_t type, CProfileRecord* profile) {
    if (!profile) return 0;
    CStatement st(*this,
                  "SELECT user_name, portrait_url, block_push, user_settings, remark_name, update_time FROM KWT_USER "
                  "WHERE user_id = ? AND category_id = ?",
                  true);
    st.BindText(1, id);
    st.BindInt(2, type);
    int rc = st.Step();
    if (rc == SQLITE_ROW) {
        profile->id.Assign(id);
        profile->conversationType = type;
        profile->name.Assign(st.ColumnText(0));
        profile->portrait.Assign(st.ColumnText(1));
        profile->blockPush = static_cast<int32_t>(st.ColumnInt(2));
        profile->content.Assign(st.ColumnText(3));
        return 1;
    }
    return rc == SQLITE_DONE ? 1 : 0;
}

int CMessageStore::GetPublicServiceList(CUserRecord** records, int* recordCount) {
    if (!records || !recordCount) return 0;
    *records = nullptr;
    *recordCount = 0;
    std::vector<CUserRecord> rows;
    {
        CStatement st(*this,
                      "SELECT DISTINCT user_id, category_id, user_name, portrait_url, user_settings FROM KWT_USER "
                      "WHERE category_id IN " +
                          kPublicServiceTypesSql,
                      true);
        while (st.Step() == SQLITE_ROW) {
            CUserRecord& r = rows.emplace_back();
            r.id.Assign(st.ColumnText(0));
            r.conversationType = static_cast<int32_t>(st.ColumnInt(1));
            r.name.Assign(st.ColumnText(2));
            r.portrait.Assign(st.ColumnText(3));
            r.content.Assign(st.ColumnText(4));
        }
        if (st.LastResult() != SQLITE_DONE) return 0;
    }
    *recordCount = static_cast<int>(rows.size());
    *records = HandOut(rows);
    return 1;
}

int CMessageStore::SavePublicServiceLocked(const char* id, int32_t type, int64_t updateTime, const char* portrait,
                                           const char* name, const char* content) {
    if (!id) return 0;
    bool exists = UserExists(id, type, 0);
    CStatement st(*this,
                  exists ? "UPDATE KWT_USER SET update_time = ?, user_settings = ?, portrait_url = ?, user_name = ? "
                           "WHERE user_id = ? AND category_id = ?"
                         : "INSERT INTO KWT_USER (update_time, user_settings, portrait_url, user_name, user_id, "
                           "category_id) VALUES (?, ?, ?, ?, ?, ?)",
                  false);
    st.BindInt(1, updateTime);
    st.BindText(2, content);
    st.BindText(3, portrait);
    st.BindText(4, name);
    st.BindText(5, id);
    st.BindInt(6, type);
    return st.Run() ? 1 : 0;
}

int CMessageStore::GetPublicServiceStamps(std::string* digest, int64_t* latestUpdateTime) {
    std::vector<std::string> ids;
    int64_t latest = 0;
    {
        CStatement st(*this, "SELECT user_id, update_time FROM KWT_USER WHERE category_id IN " + kPublicServiceTypesSql,
                      true);
        while (st.Step() == SQLITE_ROW) {
            ids.emplace_back(st.ColumnText(0));
            latest = std::max(latest, st.ColumnInt(1));
        }
        if (st.LastResult() != SQLITE_DONE) return 0;
    }
    if (latestUpdateTime) *latestUpdateTime = latest;
    if (!ids.empty() && digest) {
        std::sort(ids.begin(), ids.end());
        std::string joined;
        for (const auto& id : ids) joined += id;
        *digest = Kestwin::Md5Hex(joined);
    }
    return 1;
}

void CMessageStore::ClearPublicServicesLocked() {
    CStatement st(*this, "DELETE FROM KWT_USER WHERE category_id IN " + kPublicServiceTypesSql, false);
    st.Run();
}

void CMessageStore::PurgePublicServiceConversationsLocked() {
    if (!DeleteMayStartLocked()) return;
    CStatement rows(
        *this,
        "DELETE FROM KWT_CONVERSATION WHERE category_id IN " + kPublicServiceTypesSql +
            " AND NOT EXISTS (SELECT 1 FROM KWT_USER u "
            "WHERE u.user_id = KWT_CONVERSATION.target_id AND u.category_id = KWT_CONVERSATION.category_id)",
        false);
    rows.Run();
    // Every sign-in comes here, so the messages are never walked: the public-service
    // conversations that have any are read from kwt_public one at a time (a seek past
    // the last one each), and only those whose account is no longer followed lose
    // theirs. The IN term repeats the partial index's condition, so SQLite may use it.
    const std::string ofType =
        "SELECT target_id FROM KWT_MESSAGE WHERE category_id IN " + kPublicServiceTypesSql + " AND category_id = ?1";
    const std::string first = ofType + " ORDER BY target_id LIMIT 1";
    const std::string next = ofType + " AND target_id > ?2 ORDER BY target_id LIMIT 1";
    std::vector<std::string> gone[2];
    const int32_t types[2] = {ConversationType::kAppPublicService, ConversationType::kPublicService};
    for (int t = 0; t < 2; ++t) {
        std::optional<std::string> after;
        for (;;) {
            CStatement target(*this, after ? next : first, false);
            target.BindInt(1, types[t]);
            if (after) target.BindString(2, *after);
            if (target.Step() != SQLITE_ROW) break;
            after = std::string(target.ColumnText(0));
            if (!UserExists(after->c_str(), types[t], 0)) gone[t].push_back(*after);
        }
    }
    const bool purged = CountedLocked([&] {
        bool ok = true;
        for (int t = 0; t < 2; ++t)
            for (const std::string& target : gone[t]) {
                CStatement messages(*this, "DELETE FROM KWT_MESSAGE WHERE target_id = ? AND category_id = ?", false);
                messages.BindString(1, target);
                messages.BindInt(2, types[t]);
                ok = ok && messages.Run();
            }
        // One row a conversation: the counts are looked through whole.
        CStatement counts(*this,
                          "DELETE FROM KWT_COUNTS WHERE category_id IN " + kPublicServiceTypesSql +
                              " AND NOT EXISTS (SELECT 1 FROM KWT_USER u WHERE u.user_id = KWT_COUNTS.target_id "
                              "AND u.category_id = KWT_COUNTS.category_id)",
                          false);
        return ok && counts.Run();
    });
    if (purged) tx_.CommitWindowLocked();
}

// ---------------------------------------------------------------------------------
// Sync time

int CMessageStore::GetSyncTime(int64_t* time) {
    Lock guard(*this, true);
    if (!db_) {
        if (time) *time = 0;
        return 1;
    }
    CStatement st(*this, "SELECT sync_time FROM KWT_SYNC WHERE user_id = ?", false);
    st.BindString(1, userId_);
    if (st.Step() != SQLITE_ROW) return 0;
    if (time) *time = st.ColumnInt(0);
    return 1;
}

int CMessageStore::SetSyncTimeLocked(int64_t time) {
    // Read and written in one hold of the mutex: two threads storing sync times can
    // never move it backwards.
    if (!db_) return 0;
    int64_t stored = 0;
    {
        CStatement st(*this, "SELECT sync_time FROM KWT_SYNC WHERE user_id = ?", false);
        st.BindString(1, userId_);
        if (st.Step() == SQLITE_ROW) stored = st.ColumnInt(0);
    }
    if (time <= stored) return 0;
    // In the commit window: the marker follows the messages it covers to the disk, in
    // their commit or a later one, and the puller does not wait for a sync of its own.
    tx_.JoinWindowLocked();
    CStatement st(*this, "INSERT OR REPLACE INTO KWT_SYNC (user_id, sync_time) VALUES (?, ?)", false);
    st.BindString(1, userId_);
    st.BindInt(2, time);
    const bool written = st.Run();
    tx_.CountWindowLocked();
    return written ? 1 : 0;
}
