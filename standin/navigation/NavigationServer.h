// NavigationServer: a stand-in for the messaging service's navigation server on
// loopback. It answers "POST /navi.xml": the "appId" header must be the application
// key it was given and the form's token one of the tokens it accepts; then it replies
// with the navigation document naming the messaging server, the upload server, the
// voice server and the location-sharing settings. A refused request gets 401 or 403
// with the refusal code in "<code>...</code>" (an unknown token: 401 with code 403; a
// wrong application key: 403 with code 401).
//
// Knobs script what tests need: a forced refusal (any status and code), another
// status, chunked replies cut into chunks of a chosen size, elements left out or
// replaced, and a delay before answering. Every request is recorded.
//
//   standin::NavigationServer navi;
//   navi.Start();                                   // 127.0.0.1, a free port
//   navi.SetAppKey("key1"); navi.AcceptToken("tok1");
//   navi.SetServer("127.0.0.1:" + std::to_string(messagingPort));
//   navi.Address();                                 // "http://127.0.0.1:PORT/navi.xml"
//
// Requests are served on the server's worker threads; every method is thread-safe.
// Tokens are never logged.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace standin {

class NavigationServer {
public:
    // One request as the server saw it.
    struct Request {
        std::string appId;                           // the "appId" header
        std::string body;                            // the raw form body
        std::string token;                           // the token, percent-decoded
        std::string version;                         // "v" of the form
        std::map<std::string, std::string> headers;  // names in lower case
        std::string contentType;
    };

    NavigationServer();
    ~NavigationServer();
    NavigationServer(const NavigationServer&) = delete;
    NavigationServer& operator=(const NavigationServer&) = delete;

    // Binds 127.0.0.1 on a free port (or `port`) and serves on a thread.
    bool Start(int port = 0);
    void Stop();
    int Port() const { return port_; }
    // "http://127.0.0.1:PORT/navi.xml"
    std::string Address() const;

    void SetAppKey(const std::string& appKey);
    void AcceptToken(const std::string& token);
    void RevokeToken(const std::string& token);
    // Accepts every non-empty token (for a run where another stand-in issues them).
    void AcceptAnyToken(bool any);

    // Element texts of the reply ("host:port" for the servers, a JSON object for the
    // location settings).
    void SetServer(const std::string& value);
    void SetUploadServer(const std::string& value);
    void SetVoipServer(const std::string& value);
    void SetLocation(const std::string& json);
    // Leaves an element out of the reply ("server", "uploadServer", "voipServer",
    // "location"), or puts it back.
    void OmitElement(const std::string& name, bool omit = true);
    // The navigation document as it would be sent now.
    std::string Document() const;

    // Knobs.
    // Every request is refused with this status and "<code>code</code>" (0: off).
    void ForceRefusal(int status, int code);
    // Every accepted request is answered with this status and the document (0: 200).
    void ForceStatus(int status);
    // Replies in chunks of this many bytes (0: plain Content-Length reply).
    void SetChunked(size_t chunkSize);
    // Waits this long (real time) before answering.
    void SetDelay(std::chrono::milliseconds delay);

    // Observation.
    size_t RequestCount() const;
    // Waits (bounded, real time) until `count` requests have arrived; a request is
    // recorded before any delay or answer.
    bool WaitForRequests(size_t count, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) const;
    std::vector<Request> Requests() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::thread thread_;
    int port_ = 0;
};

// Decodes "%XX" escapes (and "+" as a space); a malformed escape is kept as is.
std::string PercentDecode(const std::string& text);

}  // namespace standin
