// HttpTransfer: the file store's two HTTP exchanges, written by hand over blocking
// IPv4 sockets: the multipart upload of a media file (HttpUploadFile) and the ranged,
// resumable download of a file by its address (HttpDownloadFile). Each runs on a
// detached thread of its own and reports through the task's IUpdownCallback: progress,
// (downloads) the body, then exactly one result; after the result the thread never
// touches the callback again.
//
// Shared state: the address cache (host name to IPv4 address, filled by every
// successful lookup and used when a lookup fails), guarded by one lock. Every
// function may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "messaging/engine/IUpdownCallback.h"

namespace Kestwin {

// The multipart delimiter line; the Content-Type names it without its first two "-".
inline constexpr const char* kUploadDelimiter = "----HYJA7712C1F664E4851AC95F3B87BEDACF0";
inline constexpr size_t kUploadClosingLength = 43;  // "\r\n" + delimiter + "--"
inline constexpr size_t kTransferChunk = 4096;
inline constexpr int kTransferTimeoutSeconds = 60;
// At most this much of the upload reply is read.
inline constexpr size_t kUploadReplyBytes = 2048;
// The longest host name a download address may carry.
inline constexpr size_t kMaxHostLength = 253;

struct CUploadTask {
    std::string token;
    std::string key;
    std::string contentType;
    std::string bytes;
    IUpdownCallback* callback = nullptr;
    uint64_t startedAt = 0;  // the count of cancels when it was started
};

struct CDownloadTask {
    std::string url;
    IUpdownCallback* callback = nullptr;
};

// The upload request: request line, headers, the multipart head, the file bytes and
// the closing delimiter, byte for byte as the file store expects them.
std::string BuildUploadRequest(std::string_view host, int port, std::string_view token, std::string_view key,
                               std::string_view contentType, std::string_view bytes);

// Where a download goes: "scheme://host[:port]/path?query". The first seven
// characters are skipped (and one more "/" when present); the host runs to the next
// "/" or ":"; the port is 80 unless given. False when the URL names no host, a host
// longer than kMaxHostLength, or a port outside 1-65535.
struct DownloadTarget {
    std::string host;
    int port = 80;
    std::string path = "/";
};
bool SplitDownloadUrl(std::string_view url, DownloadTarget& target);
// The download request; a resume offset of 1 or more adds the "Range" line.
std::string BuildDownloadRequest(const DownloadTarget& target, int64_t resumeOffset);

// The partial file of a URL: "<navigation folder>/<DownloadFileName(url)>.tmp". None
// when the folder is not known or the URL has no name.
std::optional<std::string> PartialDownloadPath(std::string_view url);
// Tests: partial files go to this folder instead of the navigation folder (nullopt
// restores the navigation folder).
void SetPartialDownloadFolderForTesting(std::optional<std::string> folder);
// Reads and deletes the partial file; empty when there is none.
std::string LoadPartialDownload(std::string_view url);
// Writes the bytes received so far (private to this user).
void SavePartialDownload(std::string_view url, const unsigned char* bytes, size_t length);

// Host lookup through the address cache: a success is remembered, a failure answered
// from what was remembered. None (and the system's text in *error) otherwise.
std::optional<std::string> LookupTransferHost(const std::string& host, std::string* error);
void ResetTransferAddressCacheForTesting();

// The exchanges themselves; they take ownership of the task.
void HttpUploadFile(std::unique_ptr<CUploadTask> task);
void HttpDownloadFile(std::unique_ptr<CDownloadTask> task);

// Ends every upload started before this call: each one still under way fails at once
// (its socket shut), as does one that has yet to connect.
void CancelUploads();

// Run the exchanges on a detached thread each. When no thread can be started the task
// is destroyed and false returned (the callback is not called).
bool StartUploadThread(std::unique_ptr<CUploadTask> task);
bool StartDownloadThread(std::unique_ptr<CDownloadTask> task);

}  // namespace Kestwin
