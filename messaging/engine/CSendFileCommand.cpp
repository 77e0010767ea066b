/*
 * Drives a file upload by re-entering Execute: after a success in phase 0 or 1, OnComplete raises
 * phase_ and calls Execute again, while a nonzero status_ ends the run at once. SetArgs has to
 * come first, because the key, content type and local path used by the phases are worked out
 * there.
 */
#include "messaging/engine/CSendFileCommand.h"

#include <memory>

#include "messaging/engine/CommandArgs.h"
#include "messaging/wire/ResultCodes.h"
#include "messaging/engine/EngineUtilities.h"
#include "messaging/engine/HttpTransfer.h"
#include "messaging/engine/Listeners.h"
#include "platform/base/Files.h"

void CSendFileCommand::SetArgs(CCommandArgs* args) {
    auto* holder = dynamic_cast<CSendFileArgs*>(args);
    if (holder) {
        targetId_ = holder->targetId;
        conversationType_ = holder->conversationType;
        mediaType_ = holder->mediaType;
        // Caps the stated length at the bytes present: length 10 with 4 bytes of data copies 4.
        size_t length = std::min(holder->length, holder->data.size());
        bytes_.assign(reinterpret_cast<const char*>(holder->data.data()), length);
        cacheDir_ = holder->cacheDir;
        listener_ = holder->listener;
    }
    // Frees the arguments even when the cast fails, so everything needed is copied out above.
    delete args;
    contentType_ = Kestwin::MediaContentType(mediaType_);
    key_ = Kestwin::MakeMediaFileName(mediaType_, Clock());
    localPath_ = Kestwin::MediaFilePath(cacheDir_, UserIdCopy(), conversationType_, targetId_, mediaType_, key_);
    // Stands as the result text until phase 2 puts the address in its place, so an earlier failure
    // reports this path.
    resultText_ = localPath_;
}

void CSendFileCommand::Execute() {
    if (phase_ == 1) {
        auto task = std::make_unique<Kestwin::CUploadTask>();
        task->token = token_;
        task->key = key_;
        task->contentType = contentType_;
        task->bytes = bytes_;
        task->callback = this;
        // Once started, the upload thread owns this command.
        if (!Kestwin::StartUploadThread(std::move(task))) {
            status_ = ResultCode::kNetUnavailable;
            OnComplete();
        }
        return;
    }
    Kestwin::PbcWriteMessage request = NewMessage("GetQNdownloadUrlInput");
    request.SetInteger("type", static_cast<int64_t>(mediaType_));
    if (phase_ == 2) request.SetString("key", key_);
    SendQuery(phase_ == 0 ? "qnTkn" : "qnUrl", std::string(), 0, request);
}

void CSendFileCommand::OnResult(int code, const char* text) {
    if (phase_ == 1) {
        status_ = code;
        OnComplete();
        return;
    }
    CCommand::OnResult(code, text);
}

void CSendFileCommand::OnProgress(int percent) {
    if (listener_) listener_->OnProgress(percent);
}

void CSendFileCommand::OnResponse() {
    if (phase_ == 0)
        token_ = DecodePayload("GetQNupTokenOutput").String("token");
    else if (phase_ == 2)
        resultText_ = DecodePayload("AddUnpushPeriodInput").String("startTime");
}

void CSendFileCommand::OnComplete() {
    if (status_ == 0 && phase_ < 2) {
        ++phase_;
        Execute();
        return;
    }
    // A failed cache write is ignored, so the listener still gets status 0.
    if (status_ == 0 && !localPath_.empty()) {
        // Written whole under a private name and renamed, so the media cache never
        // shows a half-written copy.
        (void)base::writeFileAtomic(localPath_, bytes_);
    }
    // The text belongs to this object and dies with it, so the listener must copy what it keeps.
    if (listener_) listener_->OnComplete(status_, resultText_.c_str());
    delete this;
}
