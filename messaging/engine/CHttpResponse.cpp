/*
 * Feed collects bytes in header_ until the empty line arrives, and ParseHeader then fills the
 * fields, total and range start and lets AllocateBody decide whether a buffer is made. From then
 * on bytes go to AppendBody, which ignores them while there is no buffer. ParseUploadReply stands
 * apart from this state and shares only the status parsing.
 */
#include "messaging/engine/CHttpResponse.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace Kestwin {

namespace {

constexpr int kMaxStatus = 999999;

// "HTTP/1.1 206 Partial Content" gives 206. A missing space, no digits or a number above
// kMaxStatus gives 0, so the cast always fits an int.
int StatusAfterFirstSpace(std::string_view line) {
    size_t space = line.find(' ');
    if (space == std::string_view::npos) return 0;
    int64_t value = ParseDecimal(line.data() + space + 1, line.size() - space - 1);
    return value >= 0 && value <= kMaxStatus ? static_cast<int>(value) : 0;
}

}  // namespace

int64_t ParseDecimal(const char* text, size_t length) {
    constexpr size_t kMaxDigits = 18;  // never overflows a signed 64-bit value
    if (!text) return -1;
    size_t i = 0;
    while (i < length && text[i] == ' ') ++i;
    int64_t value = 0;
    size_t digits = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Leading zeros count as digits too, so a 19th digit fails whatever the value.
        if (++digits > kMaxDigits) return -1;
        value = value * 10 + (text[i] - '0');
    }
    return digits ? value : -1;
}

CHttpResponse::CHttpResponse(const unsigned char* resumed, size_t resumedLength)
    : resumed_(resumed), resumedLength_(resumed ? resumedLength : 0) {}

void CHttpResponse::Feed(const unsigned char* bytes, size_t n) {
    if (!bytes || n == 0) return;
    if (headerComplete_) {
        AppendBody(bytes, n);
        return;
    }
    size_t before = header_.size();
    // header_ never grows past the capacity, so this subtraction cannot wrap.
    size_t take = std::min(n, kHeaderCapacity - before);
    header_.append(reinterpret_cast<const char*>(bytes), take);
    ParseHeader();
    if (!headerComplete_) return;
    // The rest of this piece is body, whether or not it fitted the header buffer.
    size_t used = headerLength_ - before;
    // With 100 bytes held and a header of 120, a piece of 50 spends 20 here and passes on 30.
    AppendBody(bytes + used, n - used);
}

void CHttpResponse::ParseHeader() {
    std::string_view text(header_);
    if (text.size() < 5 || text.substr(0, 5) != "HTTP/") return;
    size_t lineEnd = text.find("\r\n");
    // Runs again on each piece, so the status is provisional until its line is whole: "HTTP/1.1
    // 20" reads as 20 for now.
    status_ = StatusAfterFirstSpace(text.substr(0, lineEnd == std::string_view::npos ? text.size() : lineEnd));
    size_t end = text.find("\r\n\r\n");
    if (end == std::string_view::npos) return;
    headerComplete_ = true;
    headerLength_ = end + 4;

    size_t pos = lineEnd + 2;
    // Fields are appended only once the empty line is found, so repeated parsing adds no
    // duplicates. The last field's line break starts at end, hence the bound of end + 2.
    while (pos < end + 2) {
        size_t next = text.find("\r\n", pos);
        std::string_view line = text.substr(pos, next - pos);
        size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            // The value is meant to start after ": "; a line that ends sooner has none.
            size_t valueStart = std::min(colon + 2, line.size());
            fields_.Append(line.data(), colon, line.data() + valueStart, line.size() - valueStart);
        }
        pos = next + 2;
    }

    // Content-Range goes first because a 206's Content-Length counts only the part sent. "bytes
    // 500-999/1000" gives total 1000 and start 500; an unknown total, "*", becomes 0.
    if (const char* range = Header("Content-Range")) {
        std::string_view value(range);
        size_t slash = value.find('/');
        int64_t total =
            slash == std::string_view::npos ? -1 : ParseDecimal(value.data() + slash + 1, value.size() - slash - 1);
        total_ = total > 0 ? total : 0;
        size_t unit = value.find("bytes");
        size_t from = unit == std::string_view::npos ? 0 : unit + 5;
        rangeStart_ = ParseDecimal(value.data() + from, value.size() - from);
    } else if (const char* length = Header("Content-Length")) {
        int64_t total = ParseDecimal(length, std::strlen(length));
        total_ = total > 0 ? total : 0;
    }
    if ((status_ == 200 || status_ == 206) && total_ >= 1) AllocateBody();
}

void CHttpResponse::AllocateBody() {
    if (total_ > kMaxBodyBytes) {
        fault_ = Fault::TooLarge;
        return;
    }
    const int64_t resumed = static_cast<int64_t>(resumedLength_);
    if (status_ == 206) {
        // Only a reply that starts exactly where the kept bytes end continues them.
        int64_t expected = resumed;
        // With 500 bytes kept, start 500 and total 1000 continue them. The total check also keeps
        // the copy below within the buffer. With nothing kept, start 0 or an absent range (-1) is
        // accepted.
        bool continues = resumed > 0 ? rangeStart_ == expected && total_ >= resumed : rangeStart_ <= 0;
        if (!continues) {
            fault_ = Fault::RangeMismatch;
            return;
        }
        resumeUsed_ = resumed > 0;
    }
    // A 200 carries the whole body: the kept bytes are dropped, never counted twice.
    body_.reset(new unsigned char[static_cast<size_t>(total_) + 1]);
    body_[total_] = 0;
    if (resumeUsed_) {
        std::memcpy(body_.get(), resumed_, resumedLength_);
        received_ = resumed;
    }
    // Already true here when the kept bytes make up the whole total.
    bodyComplete_ = received_ == total_;
}

void CHttpResponse::AppendBody(const unsigned char* bytes, size_t n) {
    if (!body_ || bodyComplete_ || n == 0) return;
    size_t room = static_cast<size_t>(total_ - received_);
    // Bytes beyond the announced total are dropped.
    size_t copy = std::min(n, room);
    std::memcpy(body_.get() + received_, bytes, copy);
    received_ += static_cast<int64_t>(copy);
    bodyComplete_ = received_ == total_;
}

UploadReply ParseUploadReply(const char* data, size_t length) {
    UploadReply reply;
    if (!data) return reply;
    std::string_view text(data, length);
    size_t lineEnd = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, lineEnd);
    reply.status = StatusAfterFirstSpace(line);
    size_t first = line.find(' ');
    if (first != std::string_view::npos) {
        size_t second = line.find(' ', first + 1);
        // "HTTP/1.1 413 Too Large" gives "Too Large"; without a second space the reason stays
        // empty.
        if (second != std::string_view::npos) reply.reason = std::string(line.substr(second + 1));
    }
    return reply;
}

}  // namespace Kestwin
