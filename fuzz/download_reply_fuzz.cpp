// Feeds arbitrary bytes, in pieces of arbitrary sizes and with arbitrary resumed
// bytes, to the download reply reader, and checks its promises: the body buffer is
// never written past its total, no byte is counted twice, and a completed body holds
// the resumed bytes only when the reply continued them.
//
// Input layout: byte 0 = piece size (1..256), byte 1 = resumed length (0..255), then
// the resumed bytes, then the reply.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "messaging/engine/CHttpResponse.h"

using Kestwin::CHttpResponse;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t piece = static_cast<size_t>(data[0]) + 1;
    size_t resumedLength = std::min<size_t>(data[1], size - 2);
    const std::string resumed(reinterpret_cast<const char*>(data + 2), resumedLength);
    const uint8_t* reply = data + 2 + resumedLength;
    const size_t replyLength = size - 2 - resumedLength;

    CHttpResponse response(reinterpret_cast<const unsigned char*>(resumed.data()), resumed.size());
    for (size_t at = 0; at < replyLength; at += piece) {
        response.Feed(reply + at, std::min(piece, replyLength - at));
        if (response.Received() < 0 || response.Received() > std::max<int64_t>(response.TotalLength(), 0)) std::abort();
        if (response.TotalLength() > CHttpResponse::kMaxBodyBytes && response.Body()) std::abort();
    }
    if (response.Body()) {
        // The closing NUL is still in place: nothing ran past the total.
        if (response.Body()[response.TotalLength()] != 0) std::abort();
        if (response.ResumeUsed() && std::memcmp(response.Body(), resumed.data(), resumed.size()) != 0) std::abort();
        if (response.ResumeUsed() && response.Status() != 206) std::abort();
    }
    if (response.BodyComplete() && response.Received() != response.TotalLength()) std::abort();
    if (response.GetFault() != CHttpResponse::Fault::None && response.Body()) std::abort();
    return 0;
}
