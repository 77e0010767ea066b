// IUpdownCallback: how an upload or a download thread reports to the command that
// started it: progress in percent, the downloaded body, then exactly one result.
// Implemented by the two file-transfer commands; called on the transfer thread, which
// owns the command from the moment it starts (the command may delete itself in
// OnResult, so the thread touches it no more after that call).
#pragma once

#include <cstddef>

namespace Kestwin {

class IUpdownCallback {
public:
    virtual ~IUpdownCallback() = default;
    virtual void OnProgress(int percent) = 0;
    virtual void OnResult(int code, const char* text) = 0;
    // The whole downloaded body (downloads only; uploads never call it).
    virtual void OnData(size_t length, const unsigned char* bytes) = 0;
};

}  // namespace Kestwin
