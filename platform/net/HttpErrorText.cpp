/*
 * Turns a failure into an HttpError value holding a code, a status and text ready to show.
 * Transfer failures come in through errorFromCurl, which sends each case to makeError and leaves
 * the status at its default 0. For an error reply, badStatusMessage supplies only the sentence;
 * pairing it with a code and the status is left to the caller.
 */
#include "platform/net/HttpErrorText.h"

#include <utility>

namespace net {

HttpError makeError(HttpErrorCode code, std::string description, long status) {
    HttpError error;
    error.code = code;
    error.status = status;
    error.description = std::move(description);
    return error;
}

std::string badStatusMessage(long status) {
    // Exact codes are tested before the open-ended 5xx range; what is left, such as 400 or 429,
    // gets the general sentence.
    if (status == 404 || status == 410) return "服务器上没有找到所需的内容，请稍后再试或联系老师。";
    if (status == 401 || status == 403) return "没有权限获取这项内容，请重新登录后再试。";
    if (status >= 500) return "服务器暂时出了问题，请稍后再试。";
    return "服务器没能处理这次请求，请稍后再试。";
}

HttpError errorFromCurl(CURLcode result) {
    switch (result) {
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return makeError(HttpErrorCode::BadUrl, "无效的网址。");
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return makeError(HttpErrorCode::CannotFindHost, "未能找到使用指定主机名的服务器。");
        case CURLE_COULDNT_CONNECT:
            return makeError(HttpErrorCode::CannotConnect, "未能连接到服务器。");
        case CURLE_OPERATION_TIMEDOUT:
            return makeError(HttpErrorCode::TimedOut, "请求超时。");
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
            return makeError(HttpErrorCode::ConnectionLost, "网络连接已中断。");
        // libcurl also gives this result when the write callback takes fewer bytes than offered,
        // so stopping a transfer that way reads as a file failure.
        case CURLE_WRITE_ERROR:
            return makeError(HttpErrorCode::FileWriteFailed, "无法写入下载的文件。");
        case CURLE_READ_ERROR:
            return makeError(HttpErrorCode::FileMissing, "无法读取要上传的文件。");
        case CURLE_TOO_MANY_REDIRECTS:
            return makeError(HttpErrorCode::Other, "重定向次数过多。");
        default:
            return makeError(HttpErrorCode::Other, "发生了未知错误。");
    }
}

}  // namespace net
