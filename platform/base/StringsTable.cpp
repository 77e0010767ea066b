/*
 * Turns the text of a strings file into a key-to-text map and answers lookups from it. load reads
 * the file and passes its text to parse, which drives a Scanner through one entry after another:
 * quoted key, '=', quoted value, ';', with blanks and comments allowed between them. The scanner's
 * cursor only moves forward, and a failed step ends the whole parse with nullopt, so a half-filled
 * table is never returned.
 */
#include "platform/base/StringsTable.h"

#include "platform/base/Files.h"

namespace base {

namespace {

// Holds a view, not a copy, so the text must outlive the scanner. The cursor i_ never passes
// s_.size(), which keeps the substr calls from throwing.
class Scanner {
public:
    explicit Scanner(std::string_view s) : s_(s) {}

    // Skips blanks and comments; false on an unterminated comment.
    bool skip() {
        for (;;) {
            while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
            // substr shortens at the end of the text, so a lone final '/' compares unequal instead
            // of being read past.
            if (s_.substr(i_, 2) == "//") {
                while (i_ < s_.size() && s_[i_] != '\n') ++i_;
            } else if (s_.substr(i_, 2) == "/*") {
                const size_t end = s_.find("*/", i_ + 2);
                if (end == std::string_view::npos) return false;
                i_ = end + 2;
            } else {
                return true;
            }
        }
    }
    bool atEnd() const { return i_ >= s_.size(); }
    bool take(char c) {
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    std::optional<std::string> quoted() {
        if (!take('"')) return std::nullopt;
        std::string out;
        while (i_ < s_.size()) {
            char c = s_[i_++];
            if (c == '"') return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ >= s_.size()) return std::nullopt;
            c = s_[i_++];
            switch (c) {
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'U':
                case 'u': {
                    if (i_ + 4 > s_.size()) return std::nullopt;
                    unsigned cp = 0;
                    for (int k = 0; k < 4; ++k) {
                        const char h = s_[i_++];
                        // Each digit moves the earlier ones up four bits: 4E2D grows as 0x4, 0x4E,
                        // 0x4E2, 0x4E2D.
                        cp <<= 4;
                        if (h >= '0' && h <= '9')
                            cp |= h - '0';
                        else if (h >= 'a' && h <= 'f')
                            cp |= h - 'a' + 10;
                        else if (h >= 'A' && h <= 'F')
                            cp |= h - 'A' + 10;
                        else
                            return std::nullopt;
                    }
                    appendUtf8(out, cp);
                    break;
                }
                default:
                    out += c;  // \" \\ and anything else taken literally
            }
        }
        return std::nullopt;
    }

private:
    // Four hex digits reach 0xFFFF at most, so there is no four-byte branch. 0x4E2D takes the last
    // branch and gives E4 B8 AD.
    static void appendUtf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | cp >> 6);
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | cp >> 12);
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    std::string_view s_;
    size_t i_ = 0;
};

}  // namespace

std::optional<StringsTable> StringsTable::parse(std::string_view text) {
    // A byte order mark is neither blank nor quote, so left in place it would fail the first
    // entry.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    StringsTable table;
    Scanner sc(text);
    for (;;) {
        if (!sc.skip()) return std::nullopt;
        // The end is accepted only between entries; an empty text therefore gives an empty table.
        if (sc.atEnd()) return table;
        auto key = sc.quoted();
        if (!key || !sc.skip() || !sc.take('=') || !sc.skip()) return std::nullopt;
        auto value = sc.quoted();
        if (!value || !sc.skip() || !sc.take(';')) return std::nullopt;
        // A repeated key keeps its last text.
        table.texts_[*key] = std::move(*value);
    }
}

std::optional<StringsTable> StringsTable::load(const std::filesystem::path& path) {
    Result<std::string> text = readFile(path);
    if (!text) return std::nullopt;
    return parse(*text);
}

std::string StringsTable::localizedString(std::string_view key) const {
    auto it = texts_.find(key);
    return it == texts_.end() ? std::string(key) : it->second;
}

}  // namespace base
