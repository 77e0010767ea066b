// AppReply: what a command handler of the stand-in application server answers.
// A JSON body with the content type the client expects, or a streamed body (large
// files, or replies a test wants to pace chunk by chunk).
// A value type; handlers make one on the server's worker threads.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/JsonFwd.h"

namespace standin {

inline constexpr const char* kJsonContentType = "application/json;charset=UTF-8";

struct AppReply {
    int status = 200;
    std::string contentType = kJsonContentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;

    // Streamed body of `streamLength` bytes: `stream` appends the next piece to its
    // argument and returns false to cut the connection. It may block (a test gate).
    int64_t streamLength = -1;
    std::function<bool(std::string& piece)> stream;

    static AppReply json(const base::Json& value, std::string contentType = kJsonContentType);
    // {"errorCode": code, "msg": message}
    static AppReply errorCode(const std::string& code, const std::string& message = "");
    static AppReply text(int status, std::string body, std::string contentType = "text/plain");
    // A blob served whole (Range requests are answered from it).
    static AppReply bytes(std::string data, std::string contentType = "application/octet-stream");
};

}  // namespace standin
