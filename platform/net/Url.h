// Url: an absolute address split into its parts (RFC 3986): scheme, user info,
// host, port, path, query and fragment, and the resolution of a relative reference
// against a base. Web pages, links and script navigations all go through it, so
// "is this http, is this a file, is it the same page" is answered in one place.
//
//   auto url = net::Url::parse("http://h:8080//pallido/page?a&b=1#top");
//   url->scheme() == "http"; url->port() == 8080; url->path() == "//pallido/page";
//   url->resolve("x.html")->str() == "http://h:8080//pallido/x.html";
//
// An address that is not valid gives no Url (nullopt): a missing or malformed
// scheme, a port that is not a number up to 65535, an http(s) address without a
// host, spaces, control characters or bytes outside ASCII (callers escape an
// address first, e.g. with UrlBuilder::escapeAddress). The scheme and host are kept
// in lower case; everything else as written, percent-escapes untouched.
//
// A value type: any thread, no shared state.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace net {

class Url {
public:
    // An absolute address, or nullopt.
    static std::optional<Url> parse(std::string_view text);

    // `reference` (absolute or relative: "x.html", "/a", "//host/p", "?q", "#f")
    // resolved against this address; nullopt when the result is not valid.
    std::optional<Url> resolve(std::string_view reference) const;

    const std::string& scheme() const { return scheme_; }
    // "user:pass" before the "@" of the authority, as written.
    const std::optional<std::string>& userInfo() const { return userInfo_; }
    const std::string& host() const { return host_; }
    const std::optional<int>& port() const { return port_; }
    // The port given, else the scheme's default (80, 443), else -1.
    int effectivePort() const;
    // Has "//" authority (every http, https and file address does).
    bool hasAuthority() const { return hasAuthority_; }
    const std::string& path() const { return path_; }
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }

    bool isHttp() const { return scheme_ == "http" || scheme_ == "https"; }
    bool isFile() const { return scheme_ == "file"; }

    // The whole address.
    std::string str() const;
    // The address without its fragment (what a page is fetched by).
    std::string withoutFragment() const;
    // The file path of a file: address, percent-escapes decoded ("" otherwise).
    std::string filePath() const;
    // A file: address for an absolute local path (escaped as needed).
    static std::optional<Url> fromFilePath(std::string_view absolutePath);

    bool operator==(const Url& other) const { return str() == other.str(); }

private:
    std::string scheme_;
    std::optional<std::string> userInfo_;
    std::string host_;
    std::optional<int> port_;
    bool hasAuthority_ = false;
    std::string path_;
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

}  // namespace net
