// KWOldMessageNotificationMessage ("KW:OldMsgNtf"): the history divider's content. The
// chat screen makes one locally to mark where the unread messages it loaded begin; it
// is never stored, counted, sent or decoded from a body. The kit registers the type
// with the client when it starts, so a stray record of this name still decodes.
// A plain value; one thread at a time.
#pragma once

#include "messaging/client/KWMessageContent.h"

class KWOldMessageNotificationMessage : public KWMessageContent {
public:
    KW_CONTENT_TYPE("KW:OldMsgNtf", 0)
    std::optional<std::string> encode() const override { return std::nullopt; }
    void decodeWithData(const std::optional<std::string>&) override {}
};
