// HttpClient: HTTP requests on libcurl. One network thread drives one curl multi
// handle, so connections to a server are kept alive and reused; every success,
// failure and progress callback runs on the main queue (base::DispatchQueue::main()).
//
// Rules every request follows:
// - A status outside 2xx is a failure carrying the status and a description.
// - With accepted content types given, a 2xx reply of another type is a failure.
// - Time-outs are idle time-outs measured on base::clock(): a transfer fails when
//   nothing has moved for that long, so a large upload on a slow link does not
//   fail while it is moving.
// - Downloads without `append` go to a private temporary file beside the target,
//   renamed onto it only when complete; a failure removes the temporary file and
//   leaves any earlier target as it was. Appending downloads write only 2xx bodies
//   and one at a time per target.
// - A POST is never sent twice by the client: it goes on a connection of its own,
//   and a connection that breaks under it is a failure, not a silent resend.
// - Every connection has TCP_NODELAY; only http and https are spoken (redirects too).
// - Log lines name the host, path and command only: never a query value, a form
//   field or a body, since they carry tokens and passwords.
//
// shared() is the process's client, made on first use and never destroyed; its
// thread is stopped by stopShared() before the process ends (the shell does so), since
// it reads the clock and the main queue. Tests and benchmarks may make their own;
// destroying one stops its thread and drops its unfinished requests without calling
// them back. All methods may be called from any thread.
#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/HttpRequest.h"
#include "platform/net/HttpTask.h"

namespace net {

class HttpClient {
public:
    static HttpClient& shared();

    // Stops the shared client's thread, if it was made: unfinished requests are
    // dropped without being called back, and later ones are never started. No request
    // is waited for, not even one whose host name is still being looked up (that look-up
    // ends by itself, and the log names it). The thread is waited for up to
    // `withinSeconds`; false, with a log line, when it ran past that.
    static bool stopShared(double withinSeconds = -1);
    // How many name look-ups a cancel or a stop has left to end by themselves (each a
    // thread that ends once its name server answers or its time-outs run out).
    static size_t lookUpsLeft();

    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts any request. The callbacks run later on the main queue, never inside
    // this call, even when the request fails at once (a missing upload file).
    std::shared_ptr<HttpTask> start(HttpRequest request, HttpCallbacks callbacks);

    // GET url?params with the reply's media type checked against `accepted`
    // (empty: any).
    std::shared_ptr<HttpTask> get(std::string url, Params params, std::vector<std::string> accepted,
                                  SuccessHandler success, FailureHandler failure, double timeout = kDefaultTimeout,
                                  bool ignoreCache = false);

    // POST of URL-form-encoded parameters; the reply is parsed as JSON and must be
    // one of jsonContentTypes().
    std::shared_ptr<HttpTask> postForm(std::string url, Params form, double timeout, SuccessHandler success,
                                       FailureHandler failure);

    // Multipart POST: the form fields, then the one file part.
    std::shared_ptr<HttpTask> postMultipart(std::string url, Params fields, MultipartFile file,
                                            std::vector<std::string> accepted, double timeout,
                                            ProgressHandler uploadProgress, SuccessHandler success,
                                            FailureHandler failure);

    // GET whose body streams into `target` (replacing it when complete, or appended).
    std::shared_ptr<HttpTask> download(std::string url, std::filesystem::path target, bool append,
                                       ProgressHandler progress, SuccessHandler success, FailureHandler failure,
                                       double timeout = kDefaultTimeout, bool ignoreCache = false);

    // Requests started whose success or failure callback has not yet run.
    size_t activeCount() const;
    // False once the client's thread has been stopped.
    bool isRunning() const;

    class Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace net
