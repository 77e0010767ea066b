// FileStoreServer: a stand-in for the messaging service's file store on loopback.
//
// "POST /" takes a multipart form with the fields "token", "key" and "file": the
// token must be one the server was told to accept (else 401), and the file is stored
// under the key (200, with a small JSON body naming the key). "GET /<key>" answers
// the stored file with "Accept-Ranges: bytes"; a "Range: bytes=N-" request gets 206
// with "Content-Range: bytes N-(size-1)/size"; an unknown key gets 404. One request
// per connection.
//
// Knobs script faults: downloads cut after a number of body bytes, requests dropped
// without an answer, ranges ignored (200 and the whole body), "Accept-Ranges" or the
// length left out, downloads held before their body and uploads before their answer
// until released. Every request is recorded.
//
//   standin::FileStoreServer store;
//   store.Start();                       // 127.0.0.1, a free port
//   store.AcceptToken("up-token");
//   store.PutFile("a.jpg", bytes);
//   store.UrlFor("a.jpg");               // "http://127.0.0.1:PORT/a.jpg"
//
// Requests are served on a thread each; every method is thread-safe. Tokens are
// never logged.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace standin {

class FileStoreServer {
public:
    struct Upload {
        std::string token;
        std::string key;
        std::string fileName;     // the "filename" of the file part
        std::string contentType;  // the file part's Content-Type
        std::string file;
        std::string request;  // the whole request, byte for byte
        bool accepted = false;
    };
    struct Download {
        std::string path;
        std::string head;           // the request head, byte for byte
        long long rangeStart = -1;  // -1: no Range line
    };

    FileStoreServer();
    ~FileStoreServer();
    FileStoreServer(const FileStoreServer&) = delete;
    FileStoreServer& operator=(const FileStoreServer&) = delete;

    // Binds 127.0.0.1 on a free port (or `port`) and serves on a thread.
    bool Start(int port = 0);
    void Stop();
    int Port() const { return port_; }
    // "127.0.0.1:PORT", as a navigation reply names an upload server.
    std::string HostPort() const;
    // "http://127.0.0.1:PORT/<key>"
    std::string UrlFor(const std::string& key) const;

    void AcceptToken(const std::string& token);
    void PutFile(const std::string& key, std::string bytes);
    std::optional<std::string> File(const std::string& key) const;

    // Knobs.
    // Downloads send at most this many body bytes, then close (nullopt: whole body).
    void CutDownloadsAfter(std::optional<size_t> bodyBytes);
    // The next `count` requests are read and then closed without an answer.
    void DropNextRequests(int count);
    void SetAcceptRanges(bool on);  // default on
    // Ranged requests are answered 200 with the whole body.
    void SetIgnoreRange(bool on);
    // Replies carry neither Content-Length nor Content-Range.
    void SetOmitLength(bool on);
    // Downloads wait after their head until ReleaseDownloads (or Stop).
    void HoldDownloads(bool on);
    void ReleaseDownloads();
    // Uploads are read, recorded and stored, then wait before their answer until
    // ReleaseUpload names their key (or HoldUploads(false), or Stop).
    void HoldUploads(bool on);
    void ReleaseUpload(const std::string& key);

    // Observation.
    std::vector<Upload> Uploads() const;
    std::vector<Download> Downloads() const;
    // Wait (bounded) until this many upload / download requests have arrived.
    bool WaitForUploads(size_t count, std::chrono::milliseconds limit) const;
    bool WaitForDownloads(size_t count, std::chrono::milliseconds limit) const;
    // Writes the replies took so far (each reply, head and body, is one write), and
    // how many of them went out on a connection without TCP_NODELAY.
    size_t ReplyWrites() const;
    size_t DelayedReplyWrites() const;

private:
    struct Impl;
    struct Request;
    void Serve(int fd);
    std::optional<Request> ReadRequest(int fd);
    void ServeUpload(int fd, Request& request, std::unique_lock<std::mutex>& guard, bool drop);
    void ServeDownload(int fd, Request& request, std::unique_lock<std::mutex>& guard, bool drop);
    std::string DownloadHead(size_t fileSize, size_t start, bool ranged) const;
    void WriteReply(int fd, const std::string& reply);
    std::unique_ptr<Impl> impl_;
    std::thread thread_;
    int port_ = 0;
};

// Decodes "%XX" escapes; a malformed escape is kept as is.
std::string FileStorePercentDecode(const std::string& text);

}  // namespace standin
