-- A message store at schema version "1.0300": conversations, messages, groups and
-- users in their newest form, no index yet, and a session row.
CREATE TABLE KWT_CONVERSATION (target_id VARCHAR (64) NOT NULL, category_id SMALLINT NOT NULL, conversation_title VARCHAR (64), draft_message TEXT, is_top BOOLEAN DEFAULT 0, last_time INTEGER, top_time INTEGER, extra_column1 INTEGER DEFAULT 0, extra_column2 INTEGER DEFAULT 0, extra_column3 INTEGER DEFAULT 0, extra_column4 TEXT, extra_column5 TEXT, extra_column6 TEXT, PRIMARY KEY (target_id, category_id));
CREATE TABLE KWT_GROUP (group_id VARCHAR (64) PRIMARY KEY NOT NULL, category_id SMALLINT DEFAULT 2, group_name VARCHAR (64), member_count INTEGER DEFAULT 1, admin_id VARCHAR (64), member_ids TEXT, member_names TEXT, portrait_urls TEXT, remark_names TEXT, invite_status INTEGER DEFAULT 1, block_push INTEGER DEFAULT 0, group_settings TEXT, create_time INTEGER, extra_column1 INTEGER DEFAULT 0, extra_column2 INTEGER DEFAULT 0, extra_column3 INTEGER DEFAULT 0, extra_column4 TEXT, extra_column5 TEXT, extra_column6 TEXT);
CREATE TABLE KWT_MEMBER (user_id VARCHAR (64) NOT NULL, group_id VARCHAR (64) NOT NULL, PRIMARY KEY (user_id, group_id));
CREATE TABLE KWT_MESSAGE (id INTEGER PRIMARY KEY AUTOINCREMENT, target_id VARCHAR (64) NOT NULL, category_id SMALLINT, message_direction BOOLEAN, read_status SMALLINT DEFAULT 0, receive_time INTEGER, send_time INTEGER, clazz_name VARCHAR (64), content TEXT, send_status SMALLINT DEFAULT 0, sender_id VARCHAR (64), extra_content VARCHAR(1024), extra_column1 INTEGER DEFAULT 0, extra_column2 INTEGER DEFAULT 0, extra_column3 INTEGER DEFAULT 0, extra_column4 TEXT, extra_column5 TEXT, extra_column6 TEXT);
CREATE TABLE KWT_SESSION (target_id VARCHAR (64) NOT NULL, category_id SMALLINT NOT NULL, session_id VARCHAR (255), session_time TIMESTAMP, PRIMARY KEY (target_id, category_id));
CREATE TABLE KWT_SYNC (user_id VARCHAR(64) NOT NULL, sync_time INTEGER, PRIMARY KEY (user_id));
CREATE TABLE KWT_USER (user_id VARCHAR (64) PRIMARY KEY NOT NULL, user_name VARCHAR (64), category_id SMALLINT, portrait_url VARCHAR (1024), remark_name VARCHAR (64), update_time INTEGER, block_push INTEGER DEFAULT 0, user_settings TEXT, extra_column1 INTEGER DEFAULT 0, extra_column2 INTEGER DEFAULT 0, extra_column3 INTEGER DEFAULT 0, extra_column4 TEXT, extra_column5 TEXT, extra_column6 TEXT);
CREATE TABLE KWT_VERSION (database_version VARCHAR (64) PRIMARY KEY NOT NULL, sdk_version VARCHAR(32) NOT NULL, create_time INTEGER);

INSERT INTO KWT_VERSION VALUES ('1.0300', '0900', 1400000000000);
INSERT INTO KWT_CONVERSATION (target_id, category_id, conversation_title, draft_message, is_top, last_time, top_time) VALUES ('peer', 1, 'Peer', 'half a sentence', 1, 1400000000500, 1400000000500);
INSERT INTO KWT_GROUP (group_id, category_id, group_name, member_count, admin_id, member_ids, create_time) VALUES ('g1', 3, 'Group One', 2, 'admin', 'me' || char(10) || 'peer', 1400000000000);
INSERT INTO KWT_MEMBER VALUES ('peer', 'g1');
INSERT INTO KWT_MESSAGE (id, target_id, category_id, message_direction, read_status, receive_time, send_time, clazz_name, content, send_status, sender_id, extra_content, extra_column1) VALUES (5, 'peer', 1, 1, 1, 1400000000100, 1400000000000, 'KW:TxtMsg', '{"content":"hello"}', 30, 'peer', 'x5', 1);
INSERT INTO KWT_MESSAGE (id, target_id, category_id, message_direction, read_status, receive_time, send_time, clazz_name, content, send_status, sender_id, extra_content, extra_column1) VALUES (9, 'peer', 1, 0, 0, 1400000000900, 1400000000800, 'KW:TxtMsg', '{"content":"back"}', 30, 'me', NULL, 1);
INSERT INTO KWT_SESSION VALUES ('me', 1, 'digest-old', 1400000000000);
INSERT INTO KWT_SYNC VALUES ('me', 1400000000800);
INSERT INTO KWT_USER (user_id, user_name, category_id, portrait_url, remark_name, update_time) VALUES ('peer', 'Peer', 1, 'http://p/peer.png', NULL, 7);
