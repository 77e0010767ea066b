// KWMessageCellDelegate: how a message cell reports what the user did with it (the
// chat screen implements it). Every method is optional: each answers whether the
// delegate implements it, so a cell can fall back where the behaviour says so.
// Called on the main thread.
#pragma once

#include <memory>
#include <string>

namespace ui {
class View;
}
class KWMessageModel;
class KWChatSession;

class KWMessageCellDelegate {
public:
    virtual ~KWMessageCellDelegate() = default;
    virtual bool didTapMessageCell(const std::shared_ptr<KWMessageModel>&) { return false; }
    // The address, beginning with a scheme ("http://" added where it had none).
    virtual bool didTapUrlInMessageCell(const std::string& /*url*/, const std::shared_ptr<KWMessageModel>&) {
        return false;
    }
    // "tel://" followed by the number as written.
    virtual bool didTapPhoneNumberInMessageCell(const std::string& /*url*/, const std::shared_ptr<KWMessageModel>&) {
        return false;
    }
    virtual bool didTapCellPortrait(const std::string& /*userId*/) { return false; }
    virtual bool didLongPressCellPortrait(const std::string& /*userId*/) { return false; }
    virtual bool didLongTouchMessageCell(const std::shared_ptr<KWMessageModel>&, ui::View& /*view*/) { return false; }
    virtual bool didTapmessageFailedStatusViewForResend(const std::shared_ptr<KWMessageModel>&) { return false; }
    // The chat session the cell's chat works in: what the cell marks (a voice heard) is
    // written for her only. None: nothing is written.
    virtual std::shared_ptr<KWChatSession> chatOfCell() const { return nullptr; }
};
