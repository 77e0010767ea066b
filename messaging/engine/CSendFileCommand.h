// CSendFileCommand: sends a media file to the file store in three phases: asks the
// messaging server for an upload token ("qnTkn"), posts the file as a multipart
// request on an upload thread of its own, then asks for the stored file's download
// address ("qnUrl") and keeps a local copy under the upload key in the media cache.
// Progress and the one result go to the ImageListener: (0, address) on success, else
// (code, local path).
//
// Owns itself (deleted after the listener's result) and never owns the listener.
// Threads: the launching thread until the token request is sent; then the channel
// thread (token and address replies) and the upload thread (progress, upload result
// and the address request), one at a time, each handing the command on.
#pragma once

#include <cstddef>
#include <string>

#include "messaging/engine/CCommand.h"
#include "messaging/engine/IUpdownCallback.h"

class ImageListener;

class CSendFileCommand : public CCommand, public Kestwin::IUpdownCallback {
public:
    CSendFileCommand() = default;

    // The acknowledgement payload of the token and address requests.
    void OnData(const unsigned char* data, size_t length) override { CCommand::OnData(data, length); }
    // Channel replies in phases 0 and 2; the upload's result in phase 1 (which takes
    // no server time and decodes nothing).
    void OnResult(int code, const char* text) override;
    void OnProgress(int percent) override;
    // Uploads carry no body back.
    void OnData(size_t, const unsigned char*) override {}

    void Execute() override;
    void OnResponse() override;
    void OnComplete() override;
    void SetArgs(CCommandArgs* args) override;

    // Read access for tests.
    int Phase() const { return phase_; }
    const std::string& Key() const { return key_; }

private:
    std::string targetId_;
    int conversationType_ = 0;
    int mediaType_ = 0;
    std::string bytes_;
    std::string cacheDir_;
    std::string contentType_;
    std::string key_;
    std::string localPath_;
    std::string resultText_;
    std::string token_;
    int phase_ = 0;
    ImageListener* listener_ = nullptr;
};
