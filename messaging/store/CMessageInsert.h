// CMessageInsert: the arguments of one message insert into the store
// (CMessageStore::NewMessage, for the batch form and for a message restored from the
// store's journal). Its texts are the caller's and must outlive the insert. A plain
// value; any thread.
#pragma once

#include <cstdint>

struct CMessageInsert {
    const char* targetId = nullptr;
    int32_t conversationType = 0;
    const char* objectName = nullptr;
    const char* senderId = nullptr;
    const char* content = nullptr;
    const char* pushText = nullptr;
    const char* pushData = nullptr;
    bool direction = false;
    int unreadFlag = 0;
    int sendStatus = 0;
    int64_t receiveTime = 0;
    int64_t sendTime = 0;
    int64_t clockOffset = 0;
    // 0 for a new id; else the id the message is stored under (one restored from the
    // journal).
    int64_t id = 0;
};
