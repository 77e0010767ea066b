// KWEngineApi: the engine entry points the facade calls, behind one interface so the
// facade's rules (threads, retries, background) can be tested against a scripted
// engine. real() forwards every call to the flat KWEngine* functions unchanged.
// Any thread, as the entry points themselves.
#pragma once

#include <cstdint>

#include "messaging/engine/Listeners.h"

class KWEngineApi {
public:
    virtual ~KWEngineApi() = default;
    static KWEngineApi& real();

    // False when the engine could not be made (a folder it cannot use).
    virtual bool create(const char* appKey, const char* bundleId, const char* deviceId, const char* cacheDir,
                        const char* documentsDir);
    virtual void setDeviceToken(const char* token);
    virtual void connect(const char* token, ConnectAckListener* listener);
    virtual void disconnect(int status);
    virtual void setMessageListener(MessageListener* listener);
    virtual void setExceptionListener(ExceptionListener* listener);
    virtual void setNaviDataListener(NaviDataListener* listener);
    virtual int registerMessageType(const char* objectName, int flags);
    virtual void setEnvironment(int code, const char* attachment, int length, EnvironmentChangeNotifyListener* listener);
    virtual void setDeviceInfo(const char* manufacturer, const char* model, const char* systemVersion,
                               const char* network, const char* carrier);
    virtual void sendMessage(const char* targetId, int32_t type, int transferType, const char* objectName,
                             const char* content, const char* pushText, const char* pushData, int64_t messageId,
                             PublishAckListener* listener);
    virtual void uploadMedia(const char* targetId, int32_t type, int mediaType, const unsigned char* data, int length,
                             ImageListener* listener);
    virtual void downloadMedia(const char* targetId, int32_t type, int mediaType, const char* url,
                               ImageListener* listener);
    virtual int getRemoteHistory(const char* targetId, int32_t type, int64_t recordTime, int count,
                                 HistoryMessageListener* listener);
    virtual void getDiscussion(const char* discussionId, int32_t type, DiscussionInfoListener* listener);
};
