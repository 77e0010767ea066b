// KWUploadImageStatusListener: what a caller who uploads a picture itself gets from
// KWIMClient::sendImageMessage (the uploadPrepare form): the stored message and three
// blocks through which it reports the upload. updateBlock(percent) is progress;
// successBlock(url) sends the message with the picture's remote address;
// errorBlock(code) fails it (a code of 0 counts as -1). The first success or error
// ends the upload: later reports are ignored.
//
// Made by the facade and shared with the caller; the blocks may be called from any
// thread, and the send and the caller's blocks then run on that thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

class KWMessage;

class KWUploadImageStatusListener {
public:
    using UpdateBlock = std::function<void(int percent)>;
    using SuccessBlock = std::function<void(const std::string& url)>;
    using ErrorBlock = std::function<void(int code)>;

    KWUploadImageStatusListener(std::shared_ptr<KWMessage> message, UpdateBlock uploadProgress,
                                SuccessBlock uploadSuccess, ErrorBlock uploadError)
        : currentMessage(std::move(message)),
          updateBlock(std::move(uploadProgress)),
          successBlock(std::move(uploadSuccess)),
          errorBlock(std::move(uploadError)) {}

    std::shared_ptr<KWMessage> currentMessage;
    UpdateBlock updateBlock;
    SuccessBlock successBlock;
    ErrorBlock errorBlock;
};
