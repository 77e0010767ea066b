/*
 * Stores header texts cut at their first terminator and looks them up by linear search.
 */
#include "messaging/engine/KwHeaderList.h"

#include <cstring>

namespace {
std::string CutHeaderText(const char* text, size_t length) {
    if (!text) return std::string();
    return std::string(text, strnlen(text, length));
}
}  // namespace

void KwHeaderList::Append(const char* name, size_t nameLength, const char* value, size_t valueLength) {
    pairs_.emplace_back(CutHeaderText(name, nameLength), CutHeaderText(value, valueLength));
}

const char* KwHeaderList::Find(const char* name) const {
    if (!name) return nullptr;
    // The comparison is case-sensitive, and the returned pointer is good only until the next
    // Append.
    for (const auto& [key, value] : pairs_)
        if (key == name) return value.c_str();
    return nullptr;
}
