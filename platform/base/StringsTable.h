// StringsTable: a table of localised texts by key, read from a strings file:
//   /* comment */  // comment
//   "key" = "text";
// with the escapes \" \\ \n \t and \UXXXX in texts. A lookup of a key the table
// lacks gives the key itself, so a missing text shows as its key rather than as
// nothing. Immutable once read; safe from any thread.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace base {

class StringsTable {
public:
    StringsTable() = default;
    // nullopt when the text is not a well-formed strings file.
    static std::optional<StringsTable> parse(std::string_view text);
    // nullopt when the file is missing or malformed.
    static std::optional<StringsTable> load(const std::filesystem::path& path);

    std::string localizedString(std::string_view key) const;
    bool contains(std::string_view key) const { return texts_.find(key) != texts_.end(); }
    size_t size() const { return texts_.size(); }

private:
    std::map<std::string, std::string, std::less<>> texts_;
};

}  // namespace base
