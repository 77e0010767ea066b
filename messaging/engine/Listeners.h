// The listener interfaces through which the engine reports asynchronous results to
// the client library. The client library implements them with adapters.
//
// Ownership: the engine never deletes a listener and never keeps one after its final
// call. A listener made for one request deletes itself at the end of its final call
// (ImageListener: OnComplete; the others: whichever operation is called), so a caller
// must not touch a listener after handing it over. MessageListener,
// ExceptionListener, NaviDataListener and the EnvironmentChangeNotifyListener given
// to the engine live for the whole process.
//
// Threads: operations run on the thread that produced the result (the channel thread
// for network results, the transfer threads for media progress, the caller's thread
// when an entry point answers at once), except MessageListener::OnReceived: received
// messages, pushed or pulled, reach it on the engine's delivery thread (CDeliveryQueue),
// one after another in the order they were stored, never on the channel thread.
// Records passed to an operation are valid only during the call.
#pragma once

#include "messaging/store/CDiscussionRecord.h"
#include "messaging/store/CMessageRecord.h"
#include "messaging/store/CUserRecord.h"

class MessageListener {
public:
    virtual ~MessageListener() = default;
    // `left`: messages still to come in the same batch.
    virtual void OnReceived(const CMessageRecord* message, int left) = 0;
};

class ExceptionListener {
public:
    virtual ~ExceptionListener() = default;
    virtual void OnException(int code, const char* text) = 0;
};

class ConnectAckListener {
public:
    virtual ~ConnectAckListener() = default;
    // code 0 with the user id, or an error code with the channel's error text (null
    // when there is none).
    virtual void OnConnectResult(int code, const char* userId) = 0;
};

class UserInfoListener {
public:
    virtual ~UserInfoListener() = default;
    virtual void OnUserInfo(const char* userId, const char* name, const char* portraitUrl) = 0;
    virtual void OnError(int code) = 0;
};

class PublishAckListener {
public:
    virtual ~PublishAckListener() = default;
    virtual void OnPublishAck(int status) = 0;
};

class ImageListener {
public:
    virtual ~ImageListener() = default;
    virtual void OnProgress(int percent) = 0;
    // The URL (upload) or local path (download) on success, else the code and text.
    virtual void OnComplete(int code, const char* text) = 0;
};

class DiscussionInfoListener {
public:
    virtual ~DiscussionInfoListener() = default;
    virtual void OnDiscussionInfo(const CDiscussionRecord* record, int count) = 0;
    virtual void OnError(int code) = 0;
};

class CreateDiscussionListener {
public:
    virtual ~CreateDiscussionListener() = default;
    virtual void OnSuccess(const char* text) = 0;
    virtual void OnError(int code) = 0;
};

class BizAckListener {
public:
    virtual ~BizAckListener() = default;
    virtual void OnBizAck(int code, int value) = 0;
};

class EnvironmentChangeNotifyListener {
public:
    virtual ~EnvironmentChangeNotifyListener() = default;
    virtual void OnEnvironmentChanged(int code, const char* text) = 0;
};

class BlacklistInfoListener {
public:
    virtual ~BlacklistInfoListener() = default;
    // The ids joined by line feeds, or null for an empty list.
    virtual void OnBlacklist(const char* ids) = 0;
    virtual void OnError(int code) = 0;
};

class PushSettingListener {
public:
    virtual ~PushSettingListener() = default;
    virtual void OnPushSetting(const char* startTime, int spanMinutes) = 0;
    virtual void OnError(int code) = 0;
};

class AccountListener {
public:
    virtual ~AccountListener() = default;
    virtual void OnAccounts(const CUserRecord* records, int count) = 0;
    virtual void OnError(int code) = 0;
};

class HistoryMessageListener {
public:
    virtual ~HistoryMessageListener() = default;
    // Called only on success. A failed request (no engine, no answer) reports no
    // result; it only hands the listener back through OnDropped, so a listener the
    // caller made for this one request can be freed.
    virtual void OnHistory(const CMessageRecord* records, int count) = 0;
    virtual void OnDropped() {}
};

class NaviDataListener {
public:
    virtual ~NaviDataListener() = default;
    virtual void OnNaviData(const char* text) = 0;
};

class TokenListener {
public:
    virtual ~TokenListener() = default;
    virtual void OnToken(int code, const char* text) = 0;
};
