/*
 * Supplies the SQL text for the message database: the current CREATE TABLE statements and an
 * ordered chain of upgrade steps. Nothing here runs SQL. NewestTables gives the complete current
 * set, while Steps pairs the tables rebuilt for a version with the statements that refill them,
 * and FindStep looks up one version in that chain. The refill statements read from tables with a
 * _back suffix, so the old tables must stand under those names before they run. Where ?1 appears,
 * the upgrade time has to be bound to it.
 */
#include "messaging/store/StoreSchema.h"

namespace storeschema {
namespace {

// Column lists shared by several forms.
#define KW_CONVERSATION_BASE                                           \
    "target_id VARCHAR (64) NOT NULL, category_id SMALLINT NOT NULL, " \
    "conversation_title VARCHAR (64), draft_message TEXT, is_top BOOLEAN DEFAULT 0"
// These lists go into old and new forms alike, so a column added here would also appear in the
// tables of past versions. New columns belong in the newest form. The lists end without a comma;
// the user of each supplies it.
#define KW_GROUP_BASE                                                                  \
    "group_id VARCHAR (64) PRIMARY KEY NOT NULL, category_id SMALLINT DEFAULT 2, "     \
    "group_name VARCHAR (64), member_count INTEGER DEFAULT 1, admin_id VARCHAR (64), " \
    "member_ids TEXT"
// AUTOINCREMENT keeps the ids of deleted messages from being given out again within this table.
// The upgrade statements copy id explicitly, so messages keep their ids across a rebuild.
#define KW_MESSAGE_BASE                                                                 \
    "id INTEGER PRIMARY KEY AUTOINCREMENT, target_id VARCHAR (64) NOT NULL, "           \
    "category_id SMALLINT, message_direction BOOLEAN, read_status SMALLINT DEFAULT 0, " \
    "receive_time INTEGER, send_time INTEGER, clazz_name VARCHAR (64), content TEXT, "  \
    "send_status SMALLINT DEFAULT 0, sender_id VARCHAR (64), extra_content VARCHAR(1024)"
#define KW_USER_BASE                                                                            \
    "user_id VARCHAR (64) PRIMARY KEY NOT NULL, user_name VARCHAR (64), category_id SMALLINT, " \
    "portrait_url VARCHAR (1024), remark_name VARCHAR (64), update_time INTEGER"
// The three integers start at 0 and the three texts at NULL. In KWT_MESSAGE, extra_column1 carries
// the unread flag, where 0 means unread.
#define KW_EXTRA_COLUMNS                                                 \
    "extra_column1 INTEGER DEFAULT 0, extra_column2 INTEGER DEFAULT 0, " \
    "extra_column3 INTEGER DEFAULT 0, extra_column4 TEXT, extra_column5 TEXT, extra_column6 TEXT"

const Table kConversationNewest{"KWT_CONVERSATION", "CREATE TABLE KWT_CONVERSATION (" KW_CONVERSATION_BASE
                                                    ", last_time INTEGER, top_time INTEGER, " KW_EXTRA_COLUMNS
                                                    ", PRIMARY KEY (target_id, category_id))"};
// The numbered forms describe tables as of an earlier version and exist for the upgrade steps.
// Changing one alters what a later step finds when it copies from that table.
const Table kConversation0100{"KWT_CONVERSATION", "CREATE TABLE KWT_CONVERSATION (" KW_CONVERSATION_BASE
                                                  ", PRIMARY KEY (target_id, category_id))"};
const Table kConversation0200{"KWT_CONVERSATION",
                              "CREATE TABLE KWT_CONVERSATION (" KW_CONVERSATION_BASE
                              ", last_time INTEGER, top_time INTEGER, PRIMARY KEY (target_id, category_id))"};

const Table kGroupNewest{"KWT_GROUP", "CREATE TABLE KWT_GROUP (" KW_GROUP_BASE
                                      ", member_names TEXT, portrait_urls TEXT, remark_names TEXT, "
                                      "invite_status INTEGER DEFAULT 1, block_push INTEGER DEFAULT 0, group_settings "
                                      "TEXT, create_time INTEGER, " KW_EXTRA_COLUMNS ")"};
// create_time directly follows member_ids here but comes after the settings columns in the newest
// form. The copy statements name their columns, so this difference in position does not matter.
const Table kGroup0100{"KWT_GROUP", "CREATE TABLE KWT_GROUP (" KW_GROUP_BASE ", create_time INTEGER)"};

const Table kMember{"KWT_MEMBER",
                    "CREATE TABLE KWT_MEMBER (user_id VARCHAR (64) NOT NULL, group_id VARCHAR (64) NOT NULL, "
                    "PRIMARY KEY (user_id, group_id))"};

const Table kMessageNewest{"KWT_MESSAGE", "CREATE TABLE KWT_MESSAGE (" KW_MESSAGE_BASE ", " KW_EXTRA_COLUMNS ")"};
const Table kMessage0100{"KWT_MESSAGE", "CREATE TABLE KWT_MESSAGE (" KW_MESSAGE_BASE ")"};

// The key is the target together with the category, so one target can hold a session per category.
// Rows carried over by step 1.0100 are all given category 1.
const Table kSession{"KWT_SESSION",
                     "CREATE TABLE KWT_SESSION (target_id VARCHAR (64) NOT NULL, category_id SMALLINT NOT NULL, "
                     "session_id VARCHAR (255), session_time TIMESTAMP, PRIMARY KEY (target_id, category_id))"};

const Table kSync{"KWT_SYNC",
                  "CREATE TABLE KWT_SYNC (user_id VARCHAR(64) NOT NULL, sync_time INTEGER, PRIMARY KEY (user_id))"};

const Table kUserNewest{"KWT_USER", "CREATE TABLE KWT_USER (" KW_USER_BASE
                                    ", block_push INTEGER DEFAULT 0, user_settings TEXT, " KW_EXTRA_COLUMNS ")"};
const Table kUser0100{"KWT_USER", "CREATE TABLE KWT_USER (" KW_USER_BASE ")"};

const Table kVersion{"KWT_VERSION",
                     "CREATE TABLE KWT_VERSION (database_version VARCHAR (64) PRIMARY KEY NOT NULL, "
                     "sdk_version VARCHAR(32) NOT NULL, create_time INTEGER)"};

}  // namespace

// Step 1.0300 uses the same newest constants, so an upgraded database ends with the table
// definitions of a new one. Editing a newest form therefore rewrites that step too; a schema
// change needs the present form kept under its own name for 1.0300, and a further step.
const std::vector<Table>& NewestTables() {
    static const std::vector<Table> tables{kConversationNewest, kGroupNewest, kMember, kMessageNewest, kSession, kSync,
                                           kUserNewest,         kVersion};
    return tables;
}

// Order matters, because a step reads the columns its predecessors created: 1.0100 turns
// object_name into clazz_name and sender_user_id into sender_id, and 1.0300 selects those new
// names. Tables a step does not list are left as they were. Step 1.0100 rebuilds KWT_VERSION
// without copying rows, so that table starts empty, and columns missing from an INSERT take their
// defaults. Step 1.1000 rebuilds nothing and empties KWT_SESSION.
const std::vector<Step>& Steps() {
    // last_time of carried-over conversations is the moment of the upgrade, in whole
    // seconds times 1000 (the same rounding as the version row).
    static const std::vector<Step> steps{
        {"1.0100",
         "0900",
         {kConversation0100, kGroup0100, kMember, kMessage0100, kSession, kSync, kUser0100, kVersion},
         {"INSERT INTO KWT_CONVERSATION (target_id, category_id, conversation_title, draft_message, is_top) "
          "SELECT target_id, category_id, conversation_title, draft_message, is_top FROM KWT_CONVERSATION_back",
          "INSERT INTO KWT_GROUP (group_id, category_id, group_name, member_count, admin_id, member_ids, create_time) "
          "SELECT group_id, category_id, group_name, member_count, admin_id, member_ids, create_time FROM "
          "KWT_GROUP_back",
          "INSERT INTO KWT_MEMBER (user_id, group_id) SELECT user_id, group_id FROM KWT_MEMBER_back",
          "INSERT INTO KWT_MESSAGE (id, target_id, category_id, message_direction, read_status, receive_time, "
          "send_time, clazz_name, content, send_status, sender_id, extra_content) "
          "SELECT id, target_id, category_id, message_direction, read_status, receive_time, send_time, object_name, "
          "content, send_status, sender_user_id, extra_content FROM KWT_MESSAGE_back",
          "INSERT INTO KWT_SESSION (target_id, category_id, session_id, session_time) "
          "SELECT target_id, 1, session_id, session_time FROM KWT_SESSION_back",
          "INSERT INTO KWT_SYNC (user_id, sync_time) SELECT user_id, last_sync_time FROM KWT_SYNC_back",
          "INSERT INTO KWT_USER (user_id, user_name, category_id, portrait_url, remark_name, update_time) "
          "SELECT user_id, user_name, buddy_category, portrait_url, remark_name, update_time FROM KWT_USER_back"},
         false},
        {"1.0200",
         "0900",
         {kConversation0200},
         {"INSERT INTO KWT_CONVERSATION (target_id, category_id, conversation_title, draft_message, is_top, last_time) "
          "SELECT target_id, category_id, conversation_title, draft_message, is_top, ?1 FROM KWT_CONVERSATION_back"},
         false},
        {"1.0300",
         "0900",
         {kConversationNewest, kGroupNewest, kMessageNewest, kUserNewest},
         {"INSERT INTO KWT_CONVERSATION (target_id, category_id, conversation_title, draft_message, is_top, last_time) "
          "SELECT target_id, category_id, conversation_title, draft_message, is_top, ?1 FROM KWT_CONVERSATION_back",
          "INSERT INTO KWT_GROUP (group_id, category_id, group_name, member_count, admin_id, member_ids, create_time) "
          "SELECT group_id, category_id, group_name, member_count, admin_id, member_ids, create_time FROM "
          "KWT_GROUP_back",
          "INSERT INTO KWT_MESSAGE (id, target_id, category_id, message_direction, read_status, receive_time, "
          "send_time, clazz_name, content, send_status, sender_id, extra_content) "
          "SELECT id, target_id, category_id, message_direction, read_status, receive_time, send_time, clazz_name, "
          "content, send_status, sender_id, extra_content FROM KWT_MESSAGE_back",
          "INSERT INTO KWT_USER (user_id, user_name, category_id, portrait_url, remark_name, update_time) "
          "SELECT user_id, user_name, category_id, portrait_url, remark_name, update_time FROM KWT_USER_back"},
         false},
        {"1.1000", "1200", {}, {"DELETE FROM KWT_SESSION"}, false},
        {"1.2000", "2000", {}, {}, true},
    };
    return steps;
}

// Compares the full text, so "1.02" does not find "1.0200". The result is null for a version
// without a step; otherwise it points into the static list and stays valid while the program runs.
const Step* FindStep(std::string_view version) {
    for (const Step& step : Steps())
        if (version == step.version) return &step;
    return nullptr;
}

}  // namespace storeschema
