// CDownFileCommand: downloads a file by its address into the engine's media cache
// (the file named after the address's last segment, in the conversation's media
// folder), resuming an interrupted download when the server allows ranges. A file
// already in the cache is reported at once without any traffic. Progress and the one
// result go to the ImageListener: (0, local path) on success, else (code, text).
//
// Two downloads of one address never run at the same time: the second waits for the
// first and then normally finds the file in the cache. The body is written to a
// private file and renamed onto the cache path, so a half-written file is never seen.
//
// Owns itself (deleted after the listener's result). Threads: the launching thread
// until Execute starts the command's own thread; that thread decides whether the file
// is present and, when not, hands the command to a download thread, which owns it
// from then on (progress, body, result).
#pragma once

#include <cstddef>
#include <string>

#include "messaging/engine/CCommand.h"
#include "messaging/engine/CThread.h"
#include "messaging/engine/IUpdownCallback.h"

class ImageListener;

class CDownFileCommand : public CCommand, public Kestwin::IUpdownCallback, public Kestwin::CThread {
public:
    CDownFileCommand() = default;

    // The download sends no request on the messaging channel.
    void OnData(const unsigned char*, size_t) override {}
    // The download's result; it never changes the engine's clock offset.
    void OnResult(int code, const char* text) override;
    void OnProgress(int percent) override;
    // The whole body: stored at the local path.
    void OnData(size_t length, const unsigned char* bytes) override;

    void Execute() override;
    void OnResponse() override {}
    void OnComplete() override;
    void SetArgs(CCommandArgs* args) override;

    bool Run() override;
    void OnExit() override;

    // Downloads waiting for another download of the same address (tests).
    static int WaitingForSlot();

private:
    void ReleaseSlot();

    std::string targetId_;
    int conversationType_ = 0;
    int mediaType_ = 0;
    std::string url_;
    std::string cacheDir_;
    std::string fileName_;
    std::string localPath_;
    std::string resultText_;
    bool alreadyPresent_ = false;
    bool holdsSlot_ = false;
    bool stored_ = false;
    ImageListener* listener_ = nullptr;
};
