// KWMessageModel: one row of the chat screen: a flat copy of a KWMessage plus what
// only the screen needs (whether the row shows a time line or the sender's name, the
// sender's record once known, and the row size computed once). It shares the
// content object with the message it was made from.
//
// KWMessageCellNotificationModel: the object of the sending-status notification
// through which the screen tells every cell that a message's state changed; cells
// act only on their own message id.
//
// Owned by the chat screen's list (shared with the cell showing it). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "messaging/client/KWIMClient.h"
#include "messaging/client/KWMessage.h"
#include "messaging/client/KWUserInfo.h"
#include "platform/graphics/Geometry.h"

namespace gfx {
class TextLayout;
}

inline constexpr const char* kKNotificationMessageBaseCellUpdateSendingStatus =
    "KNotificationMessageBaseCellUpdateSendingStatus";
inline constexpr const char* kConversationCellStatusSendBegin = "CONVERSATION_CELL_STATUS_SEND_BEGIN";
inline constexpr const char* kConversationCellStatusSendFailed = "CONVERSATION_CELL_STATUS_SEND_FAILED";
inline constexpr const char* kConversationCellStatusSendSuccess = "CONVERSATION_CELL_STATUS_SEND_SUCCESS";
inline constexpr const char* kConversationCellStatusSendProgress = "CONVERSATION_CELL_STATUS_SEND_PROGRESS";
inline constexpr const char* kConversationCellStatusSendHasRead = "CONVERSATION_CELL_STATUS_SEND_HASREAD";

class KWMessageModel {
public:
    KWMessageModel() = default;
    explicit KWMessageModel(const KWMessage& message);

    uint64_t conversationType = 0;
    std::optional<std::string> targetId;
    int64_t messageId = 0;
    uint64_t messageDirection = 0;
    std::optional<std::string> senderUserId;
    uint64_t receivedStatus = 0;
    uint64_t sentStatus = 0;
    int64_t receivedTime = 0;
    int64_t sentTime = 0;
    std::optional<std::string> objectName;
    std::shared_ptr<KWMessageContent> content;
    std::optional<std::string> extra;
    bool isDisplayMessageTime = false;
    bool isDisplayNickname = false;
    std::shared_ptr<KWUserInfo> userInfo;
    gfx::Size cellSize;
    // The row's text as a cell last laid it out, the text and the box it was laid out
    // for: the next cell that shows the row draws it without laying it out again.
    std::shared_ptr<const gfx::TextLayout> textLayout;
    std::string textLayoutText;
    gfx::Size textLayoutBox;
    // The same for the row's time label: its layout, the time text, the label's size
    // and the box the layout was made for.
    std::shared_ptr<const gfx::TextLayout> timeLayout;
    std::string timeLayoutText;
    gfx::Size timeLabelSize, timeLayoutBox;

    // The time the separators compare: the send time of the user's own messages, the
    // receive time of the others'.
    int64_t separatorTime() const { return messageDirection == kKWMessageDirectionSend ? sentTime : receivedTime; }
};

class KWMessageCellNotificationModel {
public:
    int64_t messageId = 0;
    std::string actionName;
    int64_t progress = 0;
};
