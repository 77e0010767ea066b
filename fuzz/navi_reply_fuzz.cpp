// Feeds arbitrary bytes to the navigation reply reader, as the channel reads at most
// one reply of bounded size, and checks what it gives back: a status of at most three
// digits, and a navigation text (plain or de-chunked) never longer than the reply.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "messaging/engine/NaviHttp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > Kestwin::kNaviMaxReplyBytes) size = Kestwin::kNaviMaxReplyBytes;
    std::string_view reply(reinterpret_cast<const char*>(data), size);
    int status = Kestwin::NaviReplyStatus(reply);
    if (status < 0 || status > 999) std::abort();
    Kestwin::NaviReplyCode(reply);
    std::string text = Kestwin::NaviReplyText(reply);
    if (text.size() > size) std::abort();
    if (Kestwin::NaviDechunk(reply).size() > size) std::abort();
    std::string server = Kestwin::NaviElementText(text, "<server>", "</server>");
    if (server.size() > text.size()) std::abort();
    return 0;
}
