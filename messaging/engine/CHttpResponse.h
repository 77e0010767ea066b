// CHttpResponse: reads the reply to a file download as it arrives in pieces: the
// status line and header block (at most 4096 bytes; a longer block never completes),
// then the body into one buffer of the reply's total length (plus a closing NUL).
// A download that resumes hands in the bytes it already has; they count as the start
// of the body only when the reply really continues them: a 206 whose "Content-Range"
// starts at their length. A 200 reply drops them and the whole body is taken anew;
// any other 206 is a range mismatch and the download fails, so the buffer is never
// written past its end and no byte is counted twice.
//
// Totals above kMaxBodyBytes are refused before anything is allocated. Owned by the
// download thread that feeds it; one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "messaging/engine/KwHeaderList.h"

namespace Kestwin {

class CHttpResponse {
public:
    // The header block must end within this many bytes.
    static constexpr size_t kHeaderCapacity = 4096;
    // The largest body a download accepts (media files are far smaller).
    static constexpr int64_t kMaxBodyBytes = 64 * 1024 * 1024;

    enum class Fault {
        None,
        TooLarge,       // the total is above kMaxBodyBytes
        RangeMismatch,  // a 206 that does not continue the resumed bytes
    };

    // `resumed` is not owned and must stay valid until the header block is complete.
    CHttpResponse(const unsigned char* resumed = nullptr, size_t resumedLength = 0);

    void Feed(const unsigned char* bytes, size_t n);

    int Status() const { return status_; }
    bool HeaderComplete() const { return headerComplete_; }
    bool BodyComplete() const { return bodyComplete_; }
    int64_t TotalLength() const { return total_; }
    int64_t Received() const { return received_; }
    Fault GetFault() const { return fault_; }
    // Whether the resumed bytes were taken as the start of the body.
    bool ResumeUsed() const { return resumeUsed_; }
    // The value of the first header field with exactly this name; null when none.
    const char* Header(const char* name) const { return fields_.Find(name); }
    // The body buffer (total length plus a NUL); null until a body is allocated.
    const unsigned char* Body() const { return body_.get(); }

private:
    void ParseHeader();
    void AllocateBody();
    void AppendBody(const unsigned char* bytes, size_t n);

    const unsigned char* resumed_;
    size_t resumedLength_;
    std::string header_;
    int status_ = 0;
    bool headerComplete_ = false;
    size_t headerLength_ = 0;  // through the empty line
    KwHeaderList fields_;
    int64_t total_ = 0;
    int64_t rangeStart_ = -1;  // first byte of "Content-Range"; -1 when absent
    std::unique_ptr<unsigned char[]> body_;
    int64_t received_ = 0;
    bool bodyComplete_ = false;
    bool resumeUsed_ = false;
    Fault fault_ = Fault::None;
};

// The reply to an upload, read from its status line: the code after the first space
// (0 when the text is not a status line with a number) and the reason phrase, the text
// after the second space up to the line end.
struct UploadReply {
    int status = 0;
    std::string reason;
};
UploadReply ParseUploadReply(const char* data, size_t length);

// A decimal number of at most 18 digits at the start of text (after spaces);
// -1 when there is none.
int64_t ParseDecimal(const char* text, size_t length);

}  // namespace Kestwin
