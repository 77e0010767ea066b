/*
 * Builds the commands a user sends to a public-service account and writes them as JSON. A chosen
 * menu item becomes a command word and one data string through the plain factory, and encode adds
 * whichever optional parts the caller or sender filled in afterwards.
 */
#include "messaging/publicservice/KWPublicServiceCommandMessage.h"

#include "platform/base/Log.h"

std::shared_ptr<KWPublicServiceCommandMessage> KWPublicServiceCommandMessage::messageWithCommand(
    std::optional<std::string> command, std::optional<std::string> data) {
    auto message = std::make_shared<KWPublicServiceCommandMessage>();
    message->command = std::move(command);
    message->data = std::move(data);
    return message;
}

std::shared_ptr<KWPublicServiceCommandMessage> KWPublicServiceCommandMessage::messageFromMenuItem(
    const KWPublicServiceMenuItem& item) {
    switch (item.type) {
        case KWPublicServiceMenuItem::Click:
            return messageWithCommand("CLICK", item.id);
        case KWPublicServiceMenuItem::View:
            return messageWithCommand("VIEW", item.url);
        // Items that are neither click nor view end here, so a caller must check the pointer
        // before encoding or sending.
        default:
            LOG_ERROR("fata error, this type messag should not send");
            return nullptr;
    }
}

std::optional<std::string> KWPublicServiceCommandMessage::encode() const {
    base::Json body = base::Json::object();
    // The cmd key is written even when no command is set, while the parts below leave out their
    // key. A data string that is set but empty still counts as set.
    body["cmd"] = command.value_or("");
    if (data) body["data"] = *data;
    if (extra) body["extra"] = *extra;
    if (senderUserInfo) {
        // Unlike the other contents, the account hears only what is known: no
        // made-up name for a user without one.
        base::Json user = base::Json::object();
        if (senderUserInfo->rawName()) user["name"] = *senderUserInfo->rawName();
        if (senderUserInfo->portraitUri) user["icon"] = *senderUserInfo->portraitUri;
        if (senderUserInfo->userId) user["id"] = *senderUserInfo->userId;
        body["user"] = std::move(user);
    }
    return write(body);
}
