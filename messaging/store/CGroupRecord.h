// CGroupRecord: a group handed to the group commands and the store's group sync.
// Fixed, NUL-terminated text fields; the engine copies the record before it starts a
// command, so the caller may reuse it at once.
#pragma once

#include <cstring>
#include <string_view>

struct CGroupRecord {
    char groupId[64] = {};
    char groupName[256] = {};

    // Copies texts into the fixed fields, cut to fit with the NUL kept.
    void Set(std::string_view id, std::string_view name) {
        CopyCut(groupId, sizeof groupId, id);
        CopyCut(groupName, sizeof groupName, name);
    }

private:
    static void CopyCut(char* field, size_t size, std::string_view text) {
        size_t n = text.size() < size - 1 ? text.size() : size - 1;
        if (n) std::memcpy(field, text.data(), n);
        field[n] = '\0';
    }
};
