// StringHelper: where each signed-in user's files live (the per-user folder under
// Library/Caches named by the parent's user id, and the homework, class-circle,
// notices and library folders under it), the user's store file, the answer table
// name of an assignment, and the emoji test of text answers. The user name is the
// child's display name, which two children may share and a parent may change: it
// names nothing on disk.
//
// Every user name, id and name put into a path becomes exactly one path
// component: "/", "\" and control characters become "_", and an empty value, "."
// or ".." becomes "_"; the result is then joined with base::confinedJoin, so no
// path can leave the folder it names. Nothing here creates a folder or touches a
// file (UserFolder makes the per-user folder after sign-in). Before sign-in (no user
// id) the per-user folder is Library/Caches/_.
//
// Static functions; any thread (the user id is read from the record's lock).
#pragma once

#include <string>
#include <string_view>

#include "frame/Helper.h"

namespace frame {

class StringHelper {
public:
    // The text made into one safe path component (see above).
    static std::string safeComponent(std::string_view value);

    // The folders of the parent whose record is given (her session's, parent()).
    static std::string getUserPath(const Helper& parent);                                // <caches>/<userId>
    static std::string getSqlitePath(std::string_view name);                             // <caches>/vellomar_<name>.db
    static std::string getTaskBookPath(const Helper& parent);                            // <user>/TaskBook
    static std::string getTaskAskPath(const Helper& parent, std::string_view id);        // <user>/TaskBook/<id>
    static std::string getTaskAnswerPath(const Helper& parent, std::string_view id);     // <user>/TaskBook/<id>/<id>
    static std::string gettaskIniPath(const Helper& parent, std::string_view id);        // .../<id>/<id>.json
    static std::string getTaskZipToFilePath(const Helper& parent, std::string_view id);  // .../<id>/<id>_a
    static std::string GetClassCirclePath(const Helper& parent);                         // <user>/CCMessage
    static std::string GetClassCirclePath(const Helper& parent, std::string_view name);  // <user>/CCMessage/<name>
    static std::string GetClassNotiNews(const Helper& parent);                           // <user>/NotiNews
    static std::string GetTreasuryPath(const Helper& parent);                            // <user>/Treasury
    static std::string getAnswerTableName(std::string_view id);                          // answer_<id>

    // True when some user-perceived character of the text is an emoji by the rules
    // of the answer screen (a supplementary character in U+1D000..U+1F77F, a
    // character followed by the enclosing keycap, or one of the symbol ranges).
    static bool stringContainsEmoji(std::string_view utf8);
    static bool stringContainsEmoji(std::u16string_view utf16);
};

}  // namespace frame
