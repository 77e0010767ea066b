// The client's shorthands for the requests the application makes most: each fills in
// its HttpRequest (method, body, accepted types, time-out) and starts it as
// HttpClient::start does. Any thread, as start.
#include "platform/net/HttpClient.h"

#include <utility>

namespace net {

// Turns four common call shapes into an HttpRequest and hands it to start(), so callbacks,
// threading and failures behave the same by every route. Strings, parameters and handlers come by
// value and are moved along, so nothing here refers to the caller's arguments once the call has
// returned. The handlers are placed in HttpCallbacks by position: success, failure, upload
// progress, download progress. An empty {} leaves that slot without a handler.
std::shared_ptr<HttpTask> HttpClient::get(std::string url, Params params, std::vector<std::string> accepted,
                                          SuccessHandler success, FailureHandler failure, double timeout,
                                          bool ignoreCache) {
    HttpRequest request;
    request.url = std::move(url);
    // The URL may already hold a query of its own, such as `?typed` in the tests, so the
    // parameters are handed over separately instead of being joined to it here.
    request.query = std::move(params);
    request.acceptedContentTypes = std::move(accepted);
    request.timeout = timeout;
    request.ignoreCache = ignoreCache;
    return start(std::move(request), {std::move(success), std::move(failure), {}, {}});
}

std::shared_ptr<HttpTask> HttpClient::postForm(std::string url, Params form, double timeout, SuccessHandler success,
                                               FailureHandler failure) {
    HttpRequest request;
    request.method = HttpRequest::Method::Post;
    request.url = std::move(url);
    request.form = std::move(form);
    request.timeout = timeout;
    // Two checks apply: the media type must be on this list, and with parseJson set a body that is
    // not valid JSON ends in the failure handler as well.
    request.acceptedContentTypes = jsonContentTypes();
    request.parseJson = true;
    return start(std::move(request), {std::move(success), std::move(failure), {}, {}});
}

std::shared_ptr<HttpTask> HttpClient::postMultipart(std::string url, Params fields, MultipartFile file,
                                                    std::vector<std::string> accepted, double timeout,
                                                    ProgressHandler uploadProgress, SuccessHandler success,
                                                    FailureHandler failure) {
    HttpRequest request;
    request.method = HttpRequest::Method::Post;
    request.url = std::move(url);
    request.form = std::move(fields);
    // Set whether or not there are fields, so a file alone still goes out as a multipart body.
    request.multipart = true;
    request.file = std::move(file);
    request.acceptedContentTypes = std::move(accepted);
    request.timeout = timeout;
    return start(std::move(request), {std::move(success), std::move(failure), std::move(uploadProgress), {}});
}

std::shared_ptr<HttpTask> HttpClient::download(std::string url, std::filesystem::path target, bool append,
                                               ProgressHandler progress, SuccessHandler success, FailureHandler failure,
                                               double timeout, bool ignoreCache) {
    return start(HttpRequest::download(std::move(url), std::move(target), append, timeout, ignoreCache),
                 {std::move(success), std::move(failure), {}, std::move(progress)});
}

}  // namespace net
