// HttpRequest: one request to hand to HttpClient::start, plus the callbacks that
// receive its outcome. The conveniences on HttpClient fill these in for the usual
// shapes (GET with parameters, form POST, multipart upload, download to a file).
// A value type; any thread.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/HttpError.h"
#include "platform/net/HttpResponse.h"
#include "platform/net/UrlBuilder.h"

namespace net {

// The one file part of a multipart upload: from a path, or from memory when
// `path` is empty.
struct MultipartFile {
    std::string name;      // the form field, e.g. "uploadFile"
    std::string fileName;  // e.g. "img.jpg"
    std::string mimeType;  // e.g. "application/zip"
    std::optional<std::filesystem::path> path;
    std::string data;
};

// How far a transfer has come. `bytes` moved since the last report, `total` so far,
// `expected` the announced length (-1 when unknown).
struct HttpProgress {
    int64_t bytes = 0;
    int64_t total = 0;
    int64_t expected = -1;
};

using SuccessHandler = std::function<void(const HttpResponse&)>;
using FailureHandler = std::function<void(const HttpError&)>;
using ProgressHandler = std::function<void(const HttpProgress&)>;

// The platform's default request time-out.
inline constexpr double kDefaultTimeout = 60.0;
// The longest body held in memory unless a request says less.
inline constexpr size_t kDefaultMaxBodyBytes = size_t{64} << 20;

struct HttpRequest {
    enum class Method { Get, Post };
    Method method = Method::Get;
    std::string url;
    // Appended to the address's query, each value percent-encoded.
    Params query;
    // POST: sent URL-form-encoded, or as the fields of a multipart body.
    Params form;
    bool multipart = false;
    std::optional<MultipartFile> file;  // makes the request multipart
    std::vector<std::pair<std::string, std::string>> headers;
    // Idle time-out: the request fails when nothing moves for this many seconds
    // (by base::clock()), however long the whole transfer takes.
    double timeout = kDefaultTimeout;
    // Reload ignoring cached data, here and in caches on the way.
    bool ignoreCache = false;
    // Media types the caller takes ("application/json", ...); a 2xx reply of
    // another type is a failure. Empty: any type.
    std::vector<std::string> acceptedContentTypes;
    // Parse the body as JSON; a body that does not parse is a failure.
    bool parseJson = false;
    // A reply body held in memory may be at most this long: a longer one fails the
    // request (ReplyTooLarge) as soon as its announced length, or the bytes that
    // came, pass it, before any of it is read. Not applied to a body downloaded
    // into a file.
    size_t maxBodyBytes = kDefaultMaxBodyBytes;
    // Download: stream the body into this file instead of memory. Without
    // `append` it goes to a private temporary file that replaces the target only
    // when complete; with `append` it is added to the end of the target.
    std::optional<std::filesystem::path> downloadTo;
    bool append = false;

    // A GET whose body is downloaded into `target`.
    static HttpRequest download(std::string url, std::filesystem::path target, bool append = false,
                                double timeout = kDefaultTimeout, bool ignoreCache = false) {
        HttpRequest request;
        request.url = std::move(url);
        request.downloadTo = std::move(target);
        request.append = append;
        request.timeout = timeout;
        request.ignoreCache = ignoreCache;
        return request;
    }
};

struct HttpCallbacks {
    SuccessHandler success;
    FailureHandler failure;
    ProgressHandler uploadProgress;
    ProgressHandler downloadProgress;
};

// The types the JSON reply handling accepts by default.
const std::vector<std::string>& jsonContentTypes();

}  // namespace net
