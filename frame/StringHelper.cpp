/*
 * Builds path strings under the caches folder and tests answer text for emoji. A parent's path
 * starts at userFolder, which reads the user id from her record at the time of the call, and each
 * id or name added goes through safeComponent and then base::confinedJoin, both in joinPath.
 * Nothing is remembered between calls, so once the record changes the same call gives another
 * folder.
 */
#include "frame/StringHelper.h"

#include <filesystem>

#include "frame/Helper.h"
#include "platform/base/AppHome.h"
#include "platform/base/Files.h"
#include "platform/base/Json.h"
#include "platform/base/Text.h"

namespace frame {

namespace {

namespace fs = std::filesystem;

// Cleaning a value twice changes nothing (a/b becomes a_b, and a_b stays a_b), so callers may pass
// raw text or a name they have already cleaned and extended.
fs::path joinPath(const fs::path& folder, std::string_view value) {
    // safeComponent always yields an accepted component; the fallback only
    // guards against a future change of the confinement rules.
    if (auto p = base::confinedJoin(folder, StringHelper::safeComponent(value))) return *p;
    return folder / "_";
}

// Named by who the parent is, never by what her child is called: two children of
// one name each have a folder of their own.
fs::path userFolder(const Helper& parent) { return joinPath(base::AppHome::caches(), parent.userId().value_or("")); }

fs::path taskFolder(const Helper& parent, std::string_view id) { return joinPath(userFolder(parent) / "TaskBook", id); }

}  // namespace

std::string StringHelper::safeComponent(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    // The bytes are read as unsigned because, where char is signed, those of UTF-8 text from 0x80
    // up would be negative, fall below 0x20 and turn Chinese names into underscores.
    for (unsigned char c : value) {
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f)
            out.push_back('_');
        else
            out.push_back(char(c));
    }
    // Tested on the whole result, since dots are special only when they are the entire name: ../x
    // is .._x by now, an ordinary component.
    if (out.empty() || out == "." || out == "..") return "_";
    return out;
}

std::string StringHelper::getUserPath(const Helper& parent) { return userFolder(parent).string(); }

std::string StringHelper::getSqlitePath(std::string_view name) {
    return joinPath(base::AppHome::caches(), "vellomar_" + safeComponent(name) + ".db").string();
}

std::string StringHelper::getTaskBookPath(const Helper& parent) { return (userFolder(parent) / "TaskBook").string(); }

std::string StringHelper::getTaskAskPath(const Helper& parent, std::string_view id) {
    return taskFolder(parent, id).string();
}

std::string StringHelper::getTaskAnswerPath(const Helper& parent, std::string_view id) {
    return joinPath(taskFolder(parent, id), id).string();
}

// The id is cleaned before the suffix goes on, so folder and file share one stem: an id of ..
// gives _/_.json, where cleaning only the joined text would leave ...json as the file name.
std::string StringHelper::gettaskIniPath(const Helper& parent, std::string_view id) {
    return joinPath(taskFolder(parent, id), safeComponent(id) + ".json").string();
}

std::string StringHelper::getTaskZipToFilePath(const Helper& parent, std::string_view id) {
    return joinPath(taskFolder(parent, id), safeComponent(id) + "_a").string();
}

std::string StringHelper::GetClassCirclePath(const Helper& parent) {
    return (userFolder(parent) / "CCMessage").string();
}

std::string StringHelper::GetClassCirclePath(const Helper& parent, std::string_view name) {
    return joinPath(userFolder(parent) / "CCMessage", name).string();
}

std::string StringHelper::GetClassNotiNews(const Helper& parent) { return (userFolder(parent) / "NotiNews").string(); }

std::string StringHelper::GetTreasuryPath(const Helper& parent) { return (userFolder(parent) / "Treasury").string(); }

std::string StringHelper::getAnswerTableName(std::string_view id) { return "answer_" + std::string(id); }

bool StringHelper::stringContainsEmoji(std::string_view utf8) { return stringContainsEmoji(base::Text::toUtf16(utf8)); }

bool StringHelper::stringContainsEmoji(std::u16string_view text) {
    bool found = false;
    size_t start = 0;
    for (size_t n : base::Text::clusterLengths(text)) {
        std::u16string_view seq = text.substr(start, n);
        start += n;
        if (seq.empty()) continue;
        const unsigned h = seq[0];
        if (h >= 0xD800 && h <= 0xDBFF) {
            // A high surrogate with nothing after it has no second unit to read and counts as no
            // emoji.
            if (seq.size() >= 2) {
                const long l = seq[1];
                // Joins the surrogate pair into one code point: D83D DE00 gives 0x3D * 0x400 +
                // 0x200 + 0x10000 = 0x1F600, inside the range, while D840 DC00 gives 0x20000,
                // outside it.
                const long c = (long(h) - 0xD800) * 0x400 + (l - 0xDC00) + 0x10000;
                if (c >= 0x1D000 && c <= 0x1F77F) found = true;
            }
        } else if (seq.size() >= 2) {
            if (seq[1] == 0x20E3) found = true;
        } else if ((h >= 0x2100 && h <= 0x27FF) || (h >= 0x2B05 && h <= 0x2B07) || (h >= 0x2934 && h <= 0x2935) ||
                   (h >= 0x3297 && h <= 0x3299) || h == 0x00A9 || h == 0x00AE || h == 0x303D || h == 0x3030 ||
                   h == 0x2B55 || h == 0x2B1C || h == 0x2B1B || h == 0x2B50) {
            found = true;
        }
    }
    return found;
}

}  // namespace frame
