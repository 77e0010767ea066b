// Feeds arbitrary bytes to the upload reply reader, as the upload thread reads at most
// one reply of up to 2048 bytes, and checks what it gives back: a status within its
// bounds and a reason phrase taken from inside the first line.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "messaging/engine/CHttpResponse.h"
#include "messaging/engine/HttpTransfer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > Kestwin::kUploadReplyBytes) size = Kestwin::kUploadReplyBytes;
    const char* text = reinterpret_cast<const char*>(data);
    Kestwin::UploadReply reply = Kestwin::ParseUploadReply(text, size);
    if (reply.status < 0 || reply.status > 999999) std::abort();
    if (reply.reason.size() > size) std::abort();
    if (reply.reason.find_first_of("\r\n") != std::string::npos) std::abort();
    if (!reply.reason.empty() && std::string(text, size).find(reply.reason) == std::string::npos) std::abort();
    return 0;
}
