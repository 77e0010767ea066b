// cubby-check-includes ROOT TABLE: reads the table of allowed includes and checks
// every project include of every source file under ROOT against it, printing
// "file:line: folder may not include path" for each one the table does not allow; and
// likewise every project library a folder's CMakeLists.txt names ("file:line: folder
// may not name library"). Exits 1 on any such include or name, on a source file in a
// folder the table does not name, on a grant of a header that is no file, or when the
// table lets a folder reach one it lists as forbidden.
//
// The table, one entry a line ('#' starts a comment):
//   FOLDER: GRANT...        FOLDER's code may include the headers of each GRANT: a
//                           folder (its own headers, not those of its subfolders, which
//                           are folders of their own) or a single header
//                           ("messaging/wire/ResultCodes.h"); "*" lets it include
//                           any folder (the test and bench programs)
//   test FOLDER: GRANT...   FOLDER's tests (*_test.cpp) and its testing/ folder may also
//                           include each GRANT
//   FILE: GRANT...          FILE (a source file of a folder) may also include each GRANT,
//                           which its folder's other files may not
//   ! FOLDER: OTHER...      no entry may ever let FOLDER's code, its tests or its
//                           testing/ folder reach OTHER, directly or through the grants
//                           of what it may include
// Grants are direct: a folder may include what its own lines grant, never what its
// grants may include in turn. A folder's tests and testing/ folder may include whatever
// the folder may, and the testing/ folder of each folder they are granted (whole or by
// a header); all code of a "*" folder counts as tests. A probe (a source in a folder's
// testing/probes/, compiled by a compile-fail check to stand for the folder's code) is
// held to the folder's production grants. The fixture trees of the programs over
// everything (this check's own) are not read.
//
// Includes are read as the compiler's preprocessor reads them (readIncludes): a line
// ended by a backslash joined to the next, a comment anywhere in a directive read as a
// space, "%:" as '#', and the texts of literals skipped. "path" and <path> name a
// header from the project root; refused are a quoted path the compiler would find
// beside the including file (../store/X.h, X.h), an include the check cannot read (a
// macro), a header reached through a symbolic link, a symbolic link among the sources,
// a path from the project root into no folder of the table, and the bare name of a
// project header ("CMessageStore.h", "store/CMessageStore.h"), which only an include
// folder a build script adds would find. A project file that
// is included but is no source of the walk (an ".inc" file) is read in turn, as code
// of the folder it lies in. So no include a source writes goes unchecked; and as
// headers a build script forces in are no source's includes, no CMake file of the tree
// (every CMakeLists.txt, the top-level one and those outside the table's folders among
// them, and every *.cmake) may force one in, in any spelling (forcesAHeader), and they
// may precompile only system headers. The walk for them skips the build folders (a
// CMakeCache.txt), hidden folders, and trees with a table of their own (a layers.txt
// other than TABLE: this check's fixtures, each checked by its own run).
//
// A library is the folder whose CMakeLists.txt makes it (cubby_library or add_library;
// NAME_testing, NAME_tests and NAME_objects of a cubby_library too); a folder may name
// the library of each folder it is granted, whole or by a header. In a folder's
// CMakeLists.txt, the libraries named after TEST_DEPS, TESTING_DEPS or TESTING_LIBRARIES
// (a compile-fail check's), or linked to a
// target whose name ends in _tests or _testing, are named by tests; every other name
// is production's, which may never name a testing library.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Table {
    std::map<std::string, std::vector<std::string>> below;
    std::map<std::string, std::vector<std::string>> testBelow;
    std::map<std::string, std::vector<std::string>> fileGrants;  // by a file's project path
    std::vector<std::pair<std::string, std::string>> forbidden;
    std::set<std::string> tops;  // first path segments of the folders, e.g. "platform"
};

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

bool readTable(const fs::path& path, Table& table) {
    std::ifstream in(path);
    if (!in) {
        std::cerr << path.string() << ": cannot read\n";
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        line = line.substr(0, line.find('#'));
        auto colon = line.find(':');
        auto head = words(line.substr(0, colon));
        if (head.empty()) continue;
        if (colon == std::string::npos || head.size() > 2 ||
            (head.size() == 2 && head[0] != "test" && head[0] != "!")) {
            std::cerr << path.string() << ":" << number
                      << ": expected \"[test|!] FOLDER: FOLDER...\" or \"FILE: FOLDER...\"\n";
            return false;
        }
        auto targets = words(line.substr(colon + 1));
        const std::string& folder = head.back();
        if (head.size() == 1 && fs::path(folder).has_extension()) {
            auto& list = table.fileGrants[folder];
            list.insert(list.end(), targets.begin(), targets.end());
        } else if (head.size() == 1) {
            auto& list = table.below[folder];
            list.insert(list.end(), targets.begin(), targets.end());
            table.tops.insert(folder.substr(0, folder.find('/')));
        } else if (head[0] == "test") {
            auto& list = table.testBelow[folder];
            list.insert(list.end(), targets.begin(), targets.end());
        } else {
            for (const auto& t : targets) table.forbidden.emplace_back(folder, t);
        }
    }
    return true;
}

// The folder of the table a project path belongs to (the longest match), or "".
std::string folderOf(const Table& table, const std::string& path) {
    std::string best;
    for (const auto& [name, _] : table.below) {
        if (path.size() > name.size() && path.compare(0, name.size(), name) == 0 && path[name.size()] == '/' &&
            name.size() > best.size())
            best = name;
    }
    return best;
}

// The folder a grant reaches: the grant itself, or the folder of the header it names.
std::string grantFolder(const Table& table, const std::string& grant) {
    return table.below.count(grant) ? grant : folderOf(table, grant);
}

// Every folder reachable from `from` over the production grants, `from` included: what
// the forbidden edges are checked against, so a forbidden folder is not reached by a
// roundabout way either.
std::set<std::string> reach(const Table& table, const std::vector<std::string>& from) {
    std::set<std::string> seen;
    std::vector<std::string> todo(from);
    while (!todo.empty()) {
        std::string f = todo.back();
        todo.pop_back();
        if (!seen.insert(f).second) continue;
        auto follow = [&](const std::vector<std::string>& grants) {
            for (const auto& t : grants) {
                if (t == "*") {
                    for (const auto& [name, _] : table.below) todo.push_back(name);
                } else if (auto to = grantFolder(table, t); !to.empty()) {
                    todo.push_back(to);
                }
            }
        };
        if (auto it = table.below.find(f); it != table.below.end()) follow(it->second);
        for (const auto& [file, grants] : table.fileGrants) {
            if (folderOf(table, file) == f) follow(grants);
        }
    }
    return seen;
}

// What one folder's code, or its tests, may include: whole folders, single headers,
// and the folders whose testing/ headers tests may include. Its own folder is always
// allowed.
struct Grants {
    bool everything = false;
    std::set<std::string> folders;
    std::set<std::string> headers;
    std::set<std::string> touched;  // the folders granted whole or by a header

    bool allowsFolder(const std::string& folder) const { return everything || touched.count(folder); }
    // `target`, a header of `folder`, in its testing/ folder or not.
    bool allowsHeader(const std::string& target, const std::string& folder, bool testing) const {
        return everything || folders.count(folder) || headers.count(target) || (testing && touched.count(folder));
    }
};

Grants grantsOf(const Table& table, const std::string& folder, bool test) {
    Grants g;
    g.folders.insert(folder);
    g.touched.insert(folder);
    auto add = [&](const std::vector<std::string>& list) {
        for (const auto& t : list) {
            if (t == "*") {
                g.everything = true;
            } else if (table.below.count(t)) {
                g.folders.insert(t);
                g.touched.insert(t);
            } else {
                g.headers.insert(t);
                g.touched.insert(folderOf(table, t));
            }
        }
    };
    add(table.below.at(folder));
    if (test) {
        if (auto extra = table.testBelow.find(folder); extra != table.testBelow.end()) add(extra->second);
    }
    return g;
}

bool inTesting(const std::string& folder, const std::string& path) {
    return path.compare(folder.size() + 1, 8, "testing/") == 0;
}

bool programsOverEverything(const Table& table, const std::string& folder) {
    const auto& own = table.below.at(folder);
    return std::find(own.begin(), own.end(), "*") != own.end();
}

// A word of a CMake list with the line it stands on.
struct Word {
    std::string text;
    int line;
};

// The words of a CMake file without its comments and quoted texts (messages, commands
// run at build time), "(" and ")" each a word of its own.
std::vector<Word> cmakeWords(const fs::path& file) {
    std::ifstream in(file);
    std::vector<Word> out;
    std::string line;
    bool quoted = false;  // quoted texts may run over several lines
    for (int number = 1; std::getline(in, line); ++number) {
        std::string word;
        auto flush = [&] {
            if (!word.empty()) out.push_back({word, number});
            word.clear();
        };
        for (size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (quoted) {
                if (c == '\\') ++i;
                if (c == '"') quoted = false;
                continue;
            }
            if (c == '#') break;
            if (c == '"') {
                flush();
                quoted = true;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                flush();
            } else if (c == '(' || c == ')') {
                flush();
                out.push_back({std::string(1, c), number});
            } else {
                word += c;
            }
        }
        flush();
    }
    return out;
}

struct Library {
    std::string folder;
    bool testing = false;  // linked by test programs only
};

// The project's libraries, each with the folder whose CMakeLists.txt makes it. The
// programs over everything make none that others link, and their folders hold the
// include check's own fixture trees, so they are not read.
std::map<std::string, Library> readLibraries(const Table& table, const std::vector<fs::path>& lists,
                                             const fs::path& root) {
    std::map<std::string, Library> libraries;
    for (const auto& file : lists) {
        const std::string folder = folderOf(table, fs::relative(file, root).generic_string());
        if (folder.empty() || programsOverEverything(table, folder)) continue;
        const auto words = cmakeWords(file);
        for (size_t i = 0; i + 2 < words.size(); ++i) {
            const std::string& command = words[i].text;
            if (words[i + 1].text != "(" || (command != "cubby_library" && command != "add_library")) continue;
            const std::string& name = words[i + 2].text;
            libraries[name] = {folder, false};
            if (command == "cubby_library") {
                libraries[name + "_objects"] = {folder, false};
                libraries[name + "_testing"] = {folder, true};
                libraries[name + "_tests"] = {folder, true};
            }
        }
    }
    return libraries;
}

// One include directive as the preprocessor reads it: the line its '#' stands on, and
// the header it names ("path" or <path>), or the text in its place when it names none
// the check can read (a macro).
struct Include {
    int line = 0;
    enum Kind { Quoted, Angled, Unreadable } kind = Unreadable;
    std::string target;
};

bool identifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The include directives of a source text, read as the compiler's preprocessor reads
// them: lines ended by a backslash joined to the next, comments (inside a directive
// too, and over several lines) read as one space, "%:" read as '#', and the texts of
// string, character and raw string literals skipped, so a line inside a literal is no
// directive. Directives in a block the preprocessor would skip (#if 0) count too.
std::vector<Include> readIncludes(const std::string& source) {
    // Line splicing: a backslash at the end of a line (blanks after it allowed, as the
    // compiler allows them) joins the next line to it. `lineOf` keeps each character's
    // line in the file.
    std::string text;
    std::vector<int> lineOf;
    int line = 1;
    for (size_t i = 0; i < source.size(); ++i) {
        if (source[i] == '\\') {
            size_t j = i + 1;
            while (j < source.size() && (source[j] == ' ' || source[j] == '\t' || source[j] == '\r')) ++j;
            if (j < source.size() && source[j] == '\n') {
                i = j;
                ++line;
                continue;
            }
        }
        text += source[i];
        lineOf.push_back(line);
        if (source[i] == '\n') ++line;
    }
    const size_t n = text.size();
    auto at = [&](size_t i) { return i < n ? text[i] : '\0'; };
    // Skips the comment starting at `i` (if one does); true when it did.
    auto skipComment = [&](size_t& i) {
        if (at(i) == '/' && at(i + 1) == '/') {
            while (i < n && text[i] != '\n') ++i;
            return true;
        }
        if (at(i) == '/' && at(i + 1) == '*') {
            const size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? n : end + 2;
            return true;
        }
        return false;
    };
    // Skips blanks and comments within the line.
    auto skipBlanks = [&](size_t& i) {
        while (i < n) {
            if (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\f' || text[i] == '\v') {
                ++i;
            } else if (!skipComment(i)) {
                return;
            }
        }
    };
    std::vector<Include> out;
    bool lineStart = true;  // only blanks and comments since the line began
    size_t i = 0;
    while (i < n) {
        const char c = text[i];
        if (c == '\n') {
            lineStart = true;
            ++i;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v' || skipComment(i)) {
            if (c != '/') ++i;
        } else if (lineStart && (c == '#' || (c == '%' && at(i + 1) == ':'))) {
            const int where = lineOf[i];
            i += c == '#' ? 1 : 2;
            skipBlanks(i);
            const size_t word = i;
            while (i < n && identifierChar(text[i])) ++i;
            const std::string directive = text.substr(word, i - word);
            lineStart = false;
            if (directive != "include" && directive != "include_next") continue;
            skipBlanks(i);
            Include found;
            found.line = where;
            const char open = at(i);
            const size_t close = open == '"'   ? text.find_first_of("\"\n", i + 1)
                                 : open == '<' ? text.find_first_of(">\n", i + 1)
                                               : std::string::npos;
            if (close != std::string::npos && text[close] != '\n') {
                found.kind = open == '"' ? Include::Quoted : Include::Angled;
                found.target = text.substr(i + 1, close - i - 1);
                i = close + 1;
            } else {
                const size_t end = std::min(n, text.find('\n', i));
                found.target = text.substr(i, end - i);
                while (!found.target.empty() && std::isspace(static_cast<unsigned char>(found.target.back())))
                    found.target.pop_back();
                i = end;
            }
            out.push_back(found);
        } else if (identifierChar(c) || (c == '.' && std::isdigit(static_cast<unsigned char>(at(i + 1))))) {
            // A name or a number (digit separators and exponent signs included); a name
            // may be the prefix of a literal (u8"", R"(...)").
            const size_t start = i;
            const bool number = !std::isalpha(static_cast<unsigned char>(c)) && c != '_';
            while (i < n) {
                if (identifierChar(text[i]) || (number && text[i] == '.')) {
                    ++i;
                } else if (number && text[i] == '\'' && identifierChar(at(i + 1))) {
                    i += 2;
                } else if (number && (text[i] == '+' || text[i] == '-') &&
                           std::strchr("eEpP", text[i - 1]) != nullptr) {
                    ++i;
                } else {
                    break;
                }
            }
            lineStart = false;
            const std::string prefix = text.substr(start, i - start);
            if (!number && at(i) == '"' && !prefix.empty() && prefix.back() == 'R' &&
                (prefix == "R" || prefix == "LR" || prefix == "uR" || prefix == "UR" || prefix == "u8R")) {
                // A raw string: R"delimiter( ... )delimiter".
                const size_t paren = text.find('(', i + 1);
                if (paren == std::string::npos) return out;
                const std::string end = ")" + text.substr(i + 1, paren - i - 1) + "\"";
                const size_t stop = text.find(end, paren + 1);
                i = stop == std::string::npos ? n : stop + end.size();
            }
        } else if (c == '"' || c == '\'') {
            // A string or character literal: to its closing quote (an escaped one does not
            // close it) or the end of the line.
            ++i;
            while (i < n && text[i] != c && text[i] != '\n') i += text[i] == '\\' ? 2 : 1;
            if (i < n && text[i] == c) ++i;
            lineStart = false;
        } else {
            lineStart = false;
            ++i;
        }
    }
    return out;
}

bool namesTestTarget(const std::string& target) { return target.ends_with("_tests") || target.ends_with("_testing"); }

// The project's headers by every tail of their paths ("CMessageStore.h",
// "store/CMessageStore.h" for "messaging/store/CMessageStore.h"): what an include of a
// bare name reaches through an include folder a build script adds.
std::map<std::string, std::string> headerTails(const std::vector<fs::path>& files, const fs::path& root) {
    std::map<std::string, std::string> tails;
    for (const auto& file : files) {
        const auto ext = file.extension();
        if (ext != ".h" && ext != ".hpp") continue;
        const std::string path = file.lexically_relative(root).generic_string();
        for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
            tails.emplace(path.substr(slash + 1), path);
    }
    return tails;
}

// Whether a word of a CMake file holds a compiler flag that includes a file into the
// sources: -include and -imacros as GCC and Clang take them, with the file apart or
// joined ("-includeFILE", "--include=FILE", "-include-pch"), /FI and -FI, and each of
// them inside another flag's list or a generator expression ("-Wp,-include,FILE",
// "$<$<CONFIG:Debug>:-includeFILE>"). The search-path flags that merely begin as
// --include does (--include-directory and its kin) include nothing.
bool forcesAHeader(const std::string& word) {
    static const char* const kForcing[] = {"-include", "--include", "-imacros", "--imacros", "/FI", "-FI"};
    static const char* const kSearchPaths[] = {"--include-directory", "--include-prefix", "--include-with-prefix",
                                               "--include-barrier"};
    std::string piece;
    auto forcing = [&] {
        for (const char* path : kSearchPaths)
            if (piece.rfind(path, 0) == 0) return false;
        for (const char* flag : kForcing)
            if (piece.rfind(flag, 0) == 0) return true;
        return false;
    };
    for (size_t i = 0; i <= word.size(); ++i) {
        if (i == word.size() || word[i] == ',' || word[i] == ':' || word[i] == '<' || word[i] == '>') {
            if (forcing()) return true;
            piece.clear();
        } else {
            piece += word[i];
        }
    }
    return false;
}

// The lines of a CMake file that force headers into sources, where no source's include
// shows them: a compiler flag that includes a file (forcesAHeader), wherever it stands
// (a target's options, a source file's flags, a variable, the flags of the whole tree), and
// a precompiled header that is a project header, or that the check cannot read (a
// variable): only a system header <name> may be precompiled. Each fault as
// "file:line: text".
std::vector<std::string> forcedIncludes(const fs::path& file, const std::string& path, const fs::path& root,
                                        const std::map<std::string, std::string>& tails) {
    std::ifstream in(file);
    std::vector<std::string> out;
    std::string line;
    bool precompiling = false;  // inside the arguments of a precompiled-header command
    for (int number = 1; std::getline(in, line); ++number) {
        // Without its comment ('#' outside a quoted text).
        bool quoted = false;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '"') quoted = !quoted;
            if (line[i] == '#' && !quoted) {
                line.resize(i);
                break;
            }
        }
        std::string spaced = line;
        for (char& c : spaced)
            if (c == '"' || c == '\'' || c == '(' || c == ')' || c == ';' || c == '=') c = ' ';
        const std::string at = path + ":" + std::to_string(number) + ": ";
        const std::vector<std::string> all = words(spaced);
        for (size_t i = 0; i < all.size(); ++i) {
            const std::string& word = all[i];
            if (forcesAHeader(word)) {
                out.push_back(at + "forces a header into the sources with " + word + "; include it where it is used");
                continue;
            }
            if (word == "target_precompile_headers" || word == "PRECOMPILE_HEADERS") {
                precompiling = true;
                continue;
            }
            if (!precompiling || word == "PRIVATE" || word == "PUBLIC" || word == "INTERFACE" || word == "REUSE_FROM" ||
                word == "PROPERTIES")
                continue;
            // The first word after the command names its target.
            if (i > 0 && all[i - 1] == "target_precompile_headers") continue;
            const bool angled = word.size() > 2 && word.front() == '<' && word.back() == '>';
            const std::string name = angled ? word.substr(1, word.size() - 2) : word;
            const bool ours = tails.count(name) != 0 || fs::exists(root / name);
            if (ours) {
                out.push_back(at + "precompiles " + word +
                              ", a project header, into the sources; include it where it is used");
            } else if (!angled) {
                out.push_back(at + "precompiles " + word +
                              ", which the check cannot read, into the sources; only a system header <name> may be");
            }
        }
        if (line.find(')') != std::string::npos) precompiling = false;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: cubby-check-includes ROOT TABLE\n";
        return 2;
    }
    const fs::path root = argv[1];
    Table table;
    if (!readTable(argv[2], table)) return 2;

    std::map<std::string, Grants> prodGrants, testGrants;
    auto allowed = [&](const std::string& folder, bool test) -> const Grants& {
        auto& cache = test ? testGrants : prodGrants;
        auto it = cache.find(folder);
        if (it != cache.end()) return it->second;
        return cache[folder] = grantsOf(table, folder, test);
    };

    int faults = 0;
    auto grantFaults = [&](const std::string& folder, const std::vector<std::string>& list) {
        for (const auto& t : list) {
            if (t == "*" || table.below.count(t)) continue;
            if (folderOf(table, t).empty() || !fs::is_regular_file(root / t)) {
                std::cout << argv[2] << ": " << folder << " is granted " << t
                          << ", which is neither a folder of the table nor a file in one\n";
                ++faults;
            }
        }
    };
    for (const auto& [folder, list] : table.below) grantFaults(folder, list);
    for (const auto& [folder, list] : table.testBelow) grantFaults(folder + " (tests)", list);
    for (const auto& [file, list] : table.fileGrants) {
        if (folderOf(table, file).empty() || !fs::is_regular_file(root / file)) {
            std::cout << argv[2] << ": " << file << " is given grants but is no file in a folder of the table\n";
            ++faults;
        }
        grantFaults(file, list);
    }

    for (const auto& [from, to] : table.forbidden) {
        std::vector<std::string> testStart{from};
        if (auto extra = table.testBelow.find(from); extra != table.testBelow.end()) {
            for (const auto& t : extra->second) testStart.push_back(grantFolder(table, t));
        }
        if (reach(table, {from}).count(to)) {
            std::cout << argv[2] << ": the table lets " << from << " include " << to << ", which is forbidden\n";
            ++faults;
        } else if (reach(table, testStart).count(to)) {
            std::cout << argv[2] << ": the table lets " << from << "'s tests include " << to
                      << ", which is forbidden\n";
            ++faults;
        }
    }

    // The sources of every folder, symbolic links among them (refused below), and the
    // folders' CMakeLists.txt.
    std::vector<fs::path> files, lists;
    for (const auto& top : table.tops) {
        if (!fs::is_directory(root / top)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            auto ext = entry.path().extension();
            if (entry.is_symlink()) {
                files.push_back(entry.path());
                continue;
            }
            if (!entry.is_regular_file()) continue;
            if (ext == ".cpp" || ext == ".h" || ext == ".cc" || ext == ".hpp") files.push_back(entry.path());
            if (entry.path().filename() == "CMakeLists.txt") lists.push_back(entry.path());
        }
    }
    const auto libraries = readLibraries(table, lists, root);
    const auto tails = headerTails(files, root);

    // The libraries a folder's CMakeLists.txt names, each checked as production's or
    // the tests' by where it stands; the number of faults.
    auto checkList = [&](const fs::path& file, const std::string& path, const std::string& folder) {
        int found = 0;
        const bool everything = programsOverEverything(table, folder);
        const auto words = cmakeWords(file);
        bool test = false;
        for (size_t i = 0; i < words.size(); ++i) {
            const std::string& word = words[i].text;
            if (i + 1 < words.size() && words[i + 1].text == "(") {
                // A command: target_link_libraries (as every target_* command) names its
                // target first.
                test = word.rfind("target_", 0) == 0 && i + 2 < words.size() && namesTestTarget(words[i + 2].text);
                continue;
            }
            if (word == "TEST_DEPS" || word == "TESTING_DEPS" || word == "TESTING_LIBRARIES") test = true;
            if (word == "DEPS" || word == "PRIVATE_DEPS") test = false;
            const auto library = libraries.find(word);
            if (library == libraries.end()) continue;
            const int number = words[i].line;
            if (library->second.testing && !test && !everything) {
                std::cout << path << ":" << number << ": production target may not link " << word << "\n";
                ++found;
            } else if (!allowed(folder, test || everything).allowsFolder(library->second.folder)) {
                std::cout << path << ":" << number << ": " << folder << (test ? " (tests)" : "") << " may not name "
                          << word << "\n";
                ++found;
            }
        }
        return found;
    };

    // Every CMake file of the tree, wherever it stands (forcedIncludes reads them).
    std::set<fs::path> cmakeFiles;
    const fs::path ownTable = fs::weakly_canonical(argv[2]);
    for (auto entry = fs::recursive_directory_iterator(root); entry != fs::recursive_directory_iterator(); ++entry) {
        const fs::path& at = entry->path();
        if (entry->is_directory() && !entry->is_symlink()) {
            const bool otherTable =
                fs::exists(at / "layers.txt") && fs::weakly_canonical(at / "layers.txt") != ownTable;
            if (at.filename().string().starts_with(".") || fs::exists(at / "CMakeCache.txt") || otherTable)
                entry.disable_recursion_pending();
            continue;
        }
        if (entry->is_regular_file() && (at.filename() == "CMakeLists.txt" || at.extension() == ".cmake"))
            cmakeFiles.insert(at);
    }

    files.insert(files.end(), lists.begin(), lists.end());
    for (const auto& file : cmakeFiles)
        if (std::find(lists.begin(), lists.end(), file) == lists.end()) files.push_back(file);
    std::sort(files.begin(), files.end());
    std::set<fs::path> read(files.begin(), files.end());
    // The project's files that a source includes and that are no source the walk above
    // found (an ".inc" file): read after the sources, as the code of their folder.
    std::vector<fs::path> included;
    const fs::path realRoot = fs::canonical(root);
    auto checkFile = [&](const fs::path& file) {
        const std::string path = file.lexically_relative(root).generic_string();
        const std::string folder = folderOf(table, path);
        if (file.filename() == "CMakeLists.txt" || file.extension() == ".cmake") {
            if (!folder.empty() && file.filename() == "CMakeLists.txt") faults += checkList(file, path, folder);
            if (!cmakeFiles.count(file)) return;  // in a tree with a table of its own
            for (const auto& fault : forcedIncludes(file, path, root, tails)) {
                std::cout << fault << "\n";
                ++faults;
            }
            return;
        }
        if (folder.empty()) {
            // Files outside every listed folder (build tools beside resources) are not code
            // of a layer; a folder with a library must have its line.
            if (fs::exists(file.parent_path() / "CMakeLists.txt")) {
                std::cout << path << ": its folder is not in the table\n";
                ++faults;
            }
            return;
        }
        if (programsOverEverything(table, folder) && path.find("/fixture/") != std::string::npos) return;
        if (fs::is_symlink(file)) {
            // The compiler reads what the link names, which may lie in another folder.
            std::cout
                << path
                << ": is a symbolic link, which the compiler follows into another folder; include the file it names\n";
            ++faults;
            return;
        }
        const bool probe = path.compare(folder.size() + 1, 15, "testing/probes/") == 0;
        const bool testCode =
            !probe && (inTesting(folder, path) || path.ends_with("_test.cpp") || programsOverEverything(table, folder));
        const auto ownGrants = table.fileGrants.find(path);
        std::ifstream in(file);
        std::stringstream source;
        source << in.rdbuf();
        for (const Include& include : readIncludes(source.str())) {
            const std::string where = path + ":" + std::to_string(include.line) + ": ";
            if (include.kind == Include::Unreadable) {
                std::cout << where << "includes " << include.target
                          << ", which the check cannot read; name the header\n";
                ++faults;
                continue;
            }
            const bool quoted = include.kind == Include::Quoted;
            const std::string& target = include.target;
            if (quoted &&
                (fs::is_regular_file(file.parent_path() / target) || target.find("./") != std::string::npos)) {
                std::cout << where << "includes " << target << " beside itself; name it from the project root\n";
                ++faults;
                continue;
            }
            const bool project = table.tops.count(target.substr(0, target.find('/'))) != 0;
            if (const auto tail = tails.find(target); !project && tail != tails.end()) {
                // Found only through an include folder a build script adds, where the
                // check would not see whose header it is.
                std::cout << where << "includes " << target << ", the bare name of " << tail->second
                          << "; name it from the project root\n";
                ++faults;
                continue;
            }
            if (!project) {
                // Found from the project root all the same (a file or a link in a folder
                // the table does not name): the compiler reads it as a project header.
                if (fs::exists(root / target)) {
                    std::cout << where << target << " is in no folder of the table\n";
                    ++faults;
                }
                continue;
            }
            if (!quoted && !fs::exists(root / target)) continue;  // a system header
            const std::string to = folderOf(table, target);
            if (to.empty()) {
                std::cout << where << target << " is in no folder of the table\n";
                ++faults;
                continue;
            }
            if (fs::exists(root / target)) {
                // The compiler reads the file a link names, in whichever folder it lies.
                const fs::path real = fs::canonical(root / target);
                if (real != realRoot / target) {
                    std::cout << where << "includes " << target << " through a symbolic link to "
                              << real.lexically_proximate(realRoot).generic_string() << "; include that\n";
                    ++faults;
                    continue;
                }
                if (read.insert(root / target).second) included.push_back(root / target);
            }
            const bool toTesting = inTesting(to, target);
            if (toTesting && !testCode) {
                std::cout << where << "production code may not include " << target << "\n";
                ++faults;
                continue;
            }
            if (ownGrants != table.fileGrants.end() &&
                std::find(ownGrants->second.begin(), ownGrants->second.end(), target) != ownGrants->second.end())
                continue;
            if (!allowed(folder, testCode).allowsHeader(target, to, toTesting)) {
                std::cout << where << folder << (testCode ? " (tests)" : "") << " may not include " << target << "\n";
                ++faults;
            }
        }
    };
    for (const auto& file : files) checkFile(file);
    while (!included.empty()) {
        const fs::path file = included.front();
        included.erase(included.begin());
        checkFile(file);
    }
    if (faults) std::cout << faults << " include(s) or name(s) break the layers\n";
    return faults ? 1 : 0;
}
