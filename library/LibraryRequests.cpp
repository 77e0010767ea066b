/*
 * Gathers a command and its values, sends them and passes the reply's JSON to the caller. A screen
 * chains `query` calls on a `LibraryRequest` and gives it to `get`; `downloadUrl` makes an address
 * without sending anything, and `forLog` shortens a reply for the log.
 */
#include "library/LibraryRequests.h"

#include "frame/AppServerRequest.h"
#include "frame/FrameAlerts.h"
#include "platform/base/Config.h"
#include "platform/net/UrlBuilder.h"

namespace library {

LibraryRequest& LibraryRequest::query(std::string_view key, std::string_view value) {
    // A "tokenId" becomes the token only while no other value has been added; a later or second
    // one is sent as a plain value.
    if (key == "tokenId" && !token && values.empty())
        token = std::string(value);
    else
        values.emplace_back(std::string(key), std::string(value));
    return *this;
}

std::string LibraryRequests::downloadUrl(std::string_view tokenId, std::string_view libId) {
    return base::Config::shared().get("appServerBase") +
           "/pallido/mobile/Common.action?downloadLibraryFile&tokenId=" + net::UrlBuilder::encodeComponent(tokenId) +
           "&&libId=" + net::UrlBuilder::encodeComponent(libId);
}

std::shared_ptr<net::HttpTask> LibraryRequests::get(frame::Session& session, const LibraryRequest& request,
                                                    std::function<void(const base::Json&)> replied,
                                                    std::function<void()> ended) {
    frame::AppServerRequest send{.action = "Common.action", .command = request.command};
    send.token = request.token;
    send.query = request.values;
    // Both callbacks are captured by copy, so they are still there if the reply comes after `get`
    // has returned.
    return send.send(session, [replied, ended](const frame::AppServerReply& reply) {
        if (reply.failed()) {
            frame::FrameAlerts::current()->showProgressError(reply.error.localizedDescription());
            if (ended) ended();
            return;
        }
        // Runs before `replied`, so whatever a screen ends here is over when it takes in the data.
        if (ended) ended();
        if (reply.body.empty() || !replied) return;
        replied(reply.json);
    });
}

std::string LibraryRequests::forLog(const base::Json& reply) {
    const std::string text = reply.dump();
    // Past this line the text is longer than the limit, so the byte at `cut` exists.
    if (text.size() <= kLoggedPrefix) return text;
    // Cut at a character boundary, so the line stays valid UTF-8.
    size_t cut = kLoggedPrefix;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return "(" + std::to_string(text.size()) + " bytes) " + text.substr(0, cut) + "…";
}

}  // namespace library
