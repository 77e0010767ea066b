// The errors the HTTP client reports, with the words a parent reads: built from a
// code, from the server's error status, or from the transfer library's result.
// Used by the HTTP client only. Pure functions; any thread.
#pragma once
#include <curl/curl.h>

#include <string>

#include "platform/net/HttpError.h"

namespace net {

HttpError makeError(HttpErrorCode code, std::string description, long status = 0);

// What a parent reads when the server answers with an error status: what went wrong
// and what to do, without the protocol's words (the status stays in HttpError).
std::string badStatusMessage(long status);

// The error of a transfer that ended with `result` (not CURLE_OK).
HttpError errorFromCurl(CURLcode result);

}  // namespace net
