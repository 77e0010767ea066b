// AppRequest: one request as a command handler of the stand-in application server
// sees it: "/pallido/mobile/<action>.action?<command>&..." split into its parts,
// with the query and form values decoded and in order, the multipart parts, and the
// signed-in account when the request's "tokenId" is a current session.
// A value type; the server fills it on a worker thread.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace standin {

struct AppRequest {
    struct File {
        std::string name;
        std::string fileName;
        std::string contentType;
        std::string content;
    };

    std::string method;   // "GET" or "POST"
    std::string path;     // "/pallido/mobile/Common.action"
    std::string action;   // "Common"
    std::string command;  // the first query key: "getInitAllMessageCount"
    std::vector<std::pair<std::string, std::string>> query;
    std::vector<std::pair<std::string, std::string>> form;
    std::vector<File> files;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string contentType;
    size_t bodySize = 0;
    int localPort = -1;  // the connection's ports, to find its socket
    int remotePort = -1;
    // The account of the session named by "tokenId" (query or form) when current.
    std::optional<std::string> account;

    // The first value of `key` in the query, else in the form.
    std::optional<std::string> param(const std::string& key) const;
    const File* file(const std::string& name) const;
    std::string header(const std::string& name) const;
};

}  // namespace standin
