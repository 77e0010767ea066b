#include "messaging/client/KWEngineApi.h"

#include "messaging/engine/KWEngine.h"

KWEngineApi& KWEngineApi::real() {
    static KWEngineApi api;
    return api;
}

bool KWEngineApi::create(const char* appKey, const char* bundleId, const char* deviceId, const char* cacheDir,
                         const char* documentsDir) {
    return KWEngineCreate(appKey, bundleId, deviceId, cacheDir, documentsDir) != nullptr;
}
void KWEngineApi::setDeviceToken(const char* token) { KWEngineSetDeviceToken(token); }
void KWEngineApi::connect(const char* token, ConnectAckListener* listener) { KWEngineConnect(token, listener); }
void KWEngineApi::disconnect(int status) { KWEngineDisconnect(status); }
void KWEngineApi::setMessageListener(MessageListener* listener) { KWEngineSetMessageListener(listener); }
void KWEngineApi::setExceptionListener(ExceptionListener* listener) { KWEngineSetExceptionListener(listener); }
void KWEngineApi::setNaviDataListener(NaviDataListener* listener) { KWEngineSetNaviDataListener(listener); }
int KWEngineApi::registerMessageType(const char* objectName, int flags) {
    return KWEngineRegisterMessageType(objectName, flags);
}
void KWEngineApi::setEnvironment(int code, const char* attachment, int length,
                                 EnvironmentChangeNotifyListener* listener) {
    KWEngineSetEnvironment(code, attachment, length, listener);
}
void KWEngineApi::setDeviceInfo(const char* manufacturer, const char* model, const char* systemVersion,
                                const char* network, const char* carrier) {
    KWEngineSetDeviceInfo(manufacturer, model, systemVersion, network, carrier);
}
void KWEngineApi::sendMessage(const char* targetId, int32_t type, int transferType, const char* objectName,
                              const char* content, const char* pushText, const char* pushData, int64_t messageId,
                              PublishAckListener* listener) {
    KWEngineSendMessage(targetId, type, transferType, objectName, content, pushText, pushData, messageId, listener);
}
void KWEngineApi::uploadMedia(const char* targetId, int32_t type, int mediaType, const unsigned char* data, int length,
                              ImageListener* listener) {
    KWEngineUploadMedia(targetId, type, mediaType, data, length, listener);
}
void KWEngineApi::downloadMedia(const char* targetId, int32_t type, int mediaType, const char* url,
                                ImageListener* listener) {
    KWEngineDownloadMedia(targetId, type, mediaType, url, listener);
}
int KWEngineApi::getRemoteHistory(const char* targetId, int32_t type, int64_t recordTime, int count,
                                  HistoryMessageListener* listener) {
    return KWEngineGetRemoteHistory(targetId, type, recordTime, count, listener);
}
void KWEngineApi::getDiscussion(const char* discussionId, int32_t type, DiscussionInfoListener* listener) {
    KWEngineGetDiscussion(discussionId, type, listener);
}
