// HttpError: why a request failed, as a value handed to the failure callback.
// `description` is the user-facing text the screens show as it is (the platform's
// "localised description"); `status` is the HTTP status when the server answered.
// A value type; any thread.
#pragma once
#include <string>

namespace net {

enum class HttpErrorCode {
    BadUrl,  // not an http(s) address, or malformed
    CannotFindHost,
    CannotConnect,            // refused or unreachable
    TimedOut,                 // nothing moved for the request's time-out
    ConnectionLost,           // closed early, reply cut short
    BadStatus,                // the server answered outside 2xx
    UnacceptableContentType,  // the reply's type is not one the caller accepts
    BadReply,                 // a reply that should be JSON is not
    ReplyTooLarge,            // a body held in memory beyond the limit
    FileMissing,              // the file to upload is not there or unreadable
    FileWriteFailed,          // a download could not be written
    Busy,                     // another download is appending to the same file
    Other,
};

struct HttpError {
    HttpErrorCode code = HttpErrorCode::Other;
    long status = 0;
    std::string description;

    const std::string& localizedDescription() const { return description; }
};

}  // namespace net
