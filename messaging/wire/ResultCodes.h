// ResultCodes: the codes of the messaging protocol and the connection under it, as
// the engine reports them to callbacks and listeners with their texts: the statuses
// CONNACK and DISCONNECT frames carry, the connection, navigation and transfer
// failures, the server's refusals, and the few the engine adds of its own. The values
// are fixed by the server and the applications; never renumber them.
// Constants only; any thread.
#pragma once

namespace ResultCode {
inline constexpr int kOk = 0;
// Connection, navigation and transfer.
inline constexpr int kNoMemory = 30000;
inline constexpr int kNoChannel = 30001;
inline constexpr int kNetUnavailable = 30002;
inline constexpr int kResponseTimeout = 30003;
inline constexpr int kNaviSendFailed = 30004;
inline constexpr int kNaviConnectFailed = 30005;
inline constexpr int kNaviReceiveFailed = 30006;
inline constexpr int kNaviHttpStatus = 30007;
inline constexpr int kNaviNoServer = 30008;
inline constexpr int kNaviResolveFailed = 30009;
inline constexpr int kSocketCreateFailed = 30010;
inline constexpr int kSocketDisconnect = 30011;
inline constexpr int kPingSendFailed = 30012;
inline constexpr int kPingTimeout = 30013;
inline constexpr int kSendFailed = 30014;
// CONNACK statuses 1 to 9 (ConnAckStatus) are reported as kConnAckBase + status.
inline constexpr int kConnAckBase = 31000;
inline constexpr int kConnAckTimeout = 31000;
inline constexpr int kServerUnavailable = 31003;
inline constexpr int kTokenIncorrect = 31004;
inline constexpr int kServerKick = 31010;
inline constexpr int kServerException = 31011;
inline constexpr int kNoPayload = 32001;
inline constexpr int kEmptyTransfer = 32002;
// The engine's own (the store's, 33002 and 33010, are in messaging/store/StoreCodes.h).
inline constexpr int kNoEngine = 33001;
inline constexpr int kParameterError = 33003;
// An acknowledgement longer than its kind of request takes.
inline constexpr int kReplyTooLarge = 33011;
// The server's refusals that a conversation keeps in its flag column (its
// refusalStatus): the user is no member of the discussion, or the discussion is gone.
inline constexpr int kNotInDiscussion = 20406;
inline constexpr int kNoSuchDiscussion = 20407;
constexpr bool IsConversationRefusal(int code) { return code == kNotInDiscussion || code == kNoSuchDiscussion; }
}  // namespace ResultCode

// The status a CONNACK frame carries: the connection is accepted (and the frame names
// the user), or refused for the reason named; kRedirect sends the client to navigate
// again. Statuses above 9 are none of the protocol's.
namespace ConnAckStatus {
inline constexpr int kAccepted = 0;
inline constexpr int kBadVersion = 1;
inline constexpr int kIdRejected = 2;
inline constexpr int kServerUnavailable = 3;
inline constexpr int kTokenIncorrect = 4;
inline constexpr int kNotAuthorized = 5;
inline constexpr int kRedirect = 6;
inline constexpr int kBadPackageName = 7;
inline constexpr int kAppBlocked = 8;
inline constexpr int kUserBlocked = 9;
inline constexpr int kLast = 9;
}  // namespace ConnAckStatus

// The status a DISCONNECT frame carries. The client's: it stays signed in and the
// server goes on pushing to the device (also sent as the application is suspended in
// the background), the socket is closed at once (a channel replaced by a new connect), or the
// user signs out and wants no push. The server's: the account was signed in on
// another device, or the server failed.
namespace DisconnectStatus {
inline constexpr int kKeepPush = 2;
inline constexpr int kCloseNow = 3;
inline constexpr int kLogout = 4;
inline constexpr int kServerKick = 1;
inline constexpr int kServerException = 2;
}  // namespace DisconnectStatus

// The texts that go with the codes; where a code has several, the name says when.
namespace ResultText {
inline constexpr const char* kChannelFreed = "channel was freed!";
inline constexpr const char* kNetUnavailableAnswer = "net unavailable.";
inline constexpr const char* kNetUnavailableStatus = "net unavailable";
inline constexpr const char* kNetworkUnavailable = "network unavaliable";
inline constexpr const char* kConnectFailed = "connect failed.";
inline constexpr const char* kResponseTimeout = "response timeout";
inline constexpr const char* kSocketCreateFailed = "failed to create socket";
inline constexpr const char* kSocketDisconnect = "socket disconnect.";
inline constexpr const char* kPingSendFailed = "failed to send ping.";
inline constexpr const char* kPingTimeout = "ping no response.";
inline constexpr const char* kConnectSendFailed = "connect send fail";
inline constexpr const char* kSendFailed = "publish or query send fail";
inline constexpr const char* kConnAckTimeout = "connect ack timeout";
inline constexpr const char* kServerUnavailable = "server unavaliable";
inline constexpr const char* kServerKick = "server disconnect kick";
inline constexpr const char* kServerException = "server disconnect exception";
inline constexpr const char* kNoPayload = "no payload";
inline constexpr const char* kEmptyUpload = "upload data size is 0";
inline constexpr const char* kEmptyDownload = "download data size is 0";
inline constexpr const char* kReceiveFailed = "recv data error.";
inline constexpr const char* kNaviFailed = "navi:get server info error.";
inline constexpr const char* kParameterError = "Parameter error!";
inline constexpr const char* kReplyTooLarge = "reply too large";

// The text of CONNACK status 1 to 9 (empty for 0, 6 and anything else).
constexpr const char* ConnAck(int status) {
    switch (status) {
        case ConnAckStatus::kBadVersion:
            return "version is incorrect";
        case ConnAckStatus::kIdRejected:
            return "id reject";
        case ConnAckStatus::kServerUnavailable:
            return kServerUnavailable;
        case ConnAckStatus::kTokenIncorrect:
            return "token incorrect.";
        case ConnAckStatus::kNotAuthorized:
            return "not authorized";
        case ConnAckStatus::kBadPackageName:
            return "package name is invalid";
        case ConnAckStatus::kAppBlocked:
            return "APP is blocked or deleted";
        case ConnAckStatus::kUserBlocked:
            return "current user is blocked";
        default:
            return "";
    }
}
}  // namespace ResultText
