#include "library/LibraryRequests.h"

#include "app/frame/FrameAlerts.h"
#include "platform/base/Config.h"
#include "platform/net/HttpClient.h"

namespace library {

std::string LibraryRequests::commonAction() {
    return base::Config::shared().get("appServerBase") + "/pallido/mobile/Common.action";
}

net::UrlBuilder LibraryRequests::command(std::string_view name) {
    net::UrlBuilder url(commonAction());
    url.command(name);
    return url;
}

std::string LibraryRequests::downloadUrl(std::string_view tokenId, std::string_view libId) {
    return commonAction() + "?downloadLibraryFile&tokenId=" + net::UrlBuilder::encodeComponent(tokenId) +
           "&&libId=" + net::UrlBuilder::encodeComponent(libId);
}

std::shared_ptr<net::HttpTask> LibraryRequests::get(const std::string& url,
                                                    std::function<void(const base::Json&)> replied,
                                                    std::function<void()> ended) {
    return net::HttpClient::shared().get(
        url, {}, {},
        [replied, ended](const net::HttpResponse& response) {
            if (ended) ended();
            if (response.body.empty() || !replied) return;
            auto json = base::parseJson(response.body);
            replied(json && json->is_object() ? *json : base::Json::object());
        },
        [ended](const net::HttpError& error) {
            app::FrameAlerts::current()->showProgressError(error.localizedDescription());
            if (ended) ended();
        });
}

}  // namespace library
