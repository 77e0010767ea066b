/*
 * Looks up parameters, uploaded files and headers by scanning their lists in order, so the first
 * match wins.
 */
#include "standin/appserver/AppRequest.h"

#include <strings.h>

namespace standin {

std::optional<std::string> AppRequest::param(const std::string& key) const {
    for (const auto& [k, v] : query) {
        if (k == key) return v;
    }
    for (const auto& [k, v] : form) {
        if (k == key) return v;
    }
    return std::nullopt;
}

const AppRequest::File* AppRequest::file(const std::string& name) const {
    for (const auto& f : files) {
        if (f.name == name) return &f;
    }
    return nullptr;
}

// Header names are compared without regard to case, as HTTP requires; an absent header and an
// empty one both give "".
std::string AppRequest::header(const std::string& name) const {
    for (const auto& [k, v] : headers) {
        if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
    }
    return {};
}

}  // namespace standin
