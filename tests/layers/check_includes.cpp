// cubby-check-includes ROOT TABLE: reads the table of allowed folder-to-folder
// includes and checks every project include of every source file under ROOT against
// it, printing "file:line: folder may not include path" for each one the table does
// not allow; and likewise every project library a folder's CMakeLists.txt names
// ("file:line: folder may not name library"). Exits 1 on any such include or name, on
// a source file in a folder the table does not name, or when the table allows an edge
// it lists as forbidden.
//
// The table, one entry a line ('#' starts a comment):
//   FOLDER: LOWER...        FOLDER's code may include LOWER and all LOWER may include;
//                           "*" lets it include any folder (the test and bench programs)
//   test FOLDER: EXTRA...   FOLDER's tests (*_test.cpp) and its testing/ folder may also
//                           include EXTRA and all EXTRA may include
//   ! FOLDER: OTHER...      no entry may ever let FOLDER's code, its tests or its
//                           testing/ folder include OTHER
// A folder's tests and testing/ folder may include whatever the folder may, and the
// testing/ folder of each folder they may include; all code of a "*" folder counts
// as tests.
//
// A library is the folder whose CMakeLists.txt makes it (cubby_library or add_library;
// NAME_testing, NAME_tests and NAME_objects of a cubby_library too). In a folder's
// CMakeLists.txt, the libraries named after TEST_DEPS or TESTING_DEPS, or linked to a
// target whose name ends in _tests or _testing, are named by tests; every other name
// is production's, which may never name a testing library.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Table {
    std::map<std::string, std::vector<std::string>> below;
    std::map<std::string, std::vector<std::string>> testBelow;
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
            std::cerr << path.string() << ":" << number << ": expected \"[test|!] FOLDER: FOLDER...\"\n";
            return false;
        }
        auto targets = words(line.substr(colon + 1));
        const std::string& folder = head.back();
        if (head.size() == 1) {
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

// Every folder reachable from `from` over the production edges, `from` included.
std::set<std::string> reach(const Table& table, const std::vector<std::string>& from) {
    std::set<std::string> seen;
    std::vector<std::string> todo(from);
    while (!todo.empty()) {
        std::string f = todo.back();
        todo.pop_back();
        if (!seen.insert(f).second) continue;
        if (auto it = table.below.find(f); it != table.below.end()) {
            for (const auto& t : it->second) {
                if (t == "*") {
                    for (const auto& [name, _] : table.below) todo.push_back(name);
                } else {
                    todo.push_back(t);
                }
            }
        }
    }
    return seen;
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

bool namesTestTarget(const std::string& target) { return target.ends_with("_tests") || target.ends_with("_testing"); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: cubby-check-includes ROOT TABLE\n";
        return 2;
    }
    const fs::path root = argv[1];
    Table table;
    if (!readTable(argv[2], table)) return 2;

    std::map<std::string, std::set<std::string>> prodReach, testReach;
    auto allowed = [&](const std::string& folder, bool test) -> const std::set<std::string>& {
        auto& cache = test ? testReach : prodReach;
        auto it = cache.find(folder);
        if (it != cache.end()) return it->second;
        std::vector<std::string> start{folder};
        if (test) {
            if (auto extra = table.testBelow.find(folder); extra != table.testBelow.end())
                start.insert(start.end(), extra->second.begin(), extra->second.end());
        }
        return cache[folder] = reach(table, start);
    };

    int faults = 0;
    for (const auto& [from, to] : table.forbidden) {
        if (reach(table, {from}).count(to)) {
            std::cout << argv[2] << ": the table lets " << from << " include " << to << ", which is forbidden\n";
            ++faults;
        } else if (allowed(from, true).count(to)) {
            std::cout << argv[2] << ": the table lets " << from << "'s tests include " << to
                      << ", which is forbidden\n";
            ++faults;
        }
    }

    static const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
    std::vector<fs::path> files, lists;
    for (const auto& top : table.tops) {
        if (!fs::is_directory(root / top)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            auto ext = entry.path().extension();
            if (!entry.is_regular_file()) continue;
            if (ext == ".cpp" || ext == ".h" || ext == ".cc" || ext == ".hpp") files.push_back(entry.path());
            if (entry.path().filename() == "CMakeLists.txt") lists.push_back(entry.path());
        }
    }
    const auto libraries = readLibraries(table, lists, root);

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
            if (word == "TEST_DEPS" || word == "TESTING_DEPS") test = true;
            if (word == "DEPS" || word == "PRIVATE_DEPS") test = false;
            const auto library = libraries.find(word);
            if (library == libraries.end()) continue;
            const int number = words[i].line;
            if (library->second.testing && !test && !everything) {
                std::cout << path << ":" << number << ": production target may not link " << word << "\n";
                ++found;
            } else if (!allowed(folder, test || everything).count(library->second.folder)) {
                std::cout << path << ":" << number << ": " << folder << (test ? " (tests)" : "") << " may not name "
                          << word << "\n";
                ++found;
            }
        }
        return found;
    };

    files.insert(files.end(), lists.begin(), lists.end());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        const std::string path = fs::relative(file, root).generic_string();
        const std::string folder = folderOf(table, path);
        if (file.filename() == "CMakeLists.txt") {
            if (!folder.empty()) faults += checkList(file, path, folder);
            continue;
        }
        if (folder.empty()) {
            // Files outside every listed folder (build tools beside resources) are not code
            // of a layer; a folder with a library must have its line.
            if (fs::exists(file.parent_path() / "CMakeLists.txt")) {
                std::cout << path << ": its folder is not in the table\n";
                ++faults;
            }
            continue;
        }
        const bool testCode =
            inTesting(folder, path) || path.ends_with("_test.cpp") || programsOverEverything(table, folder);
        std::ifstream in(file);
        std::string line;
        std::smatch m;
        for (int number = 1; std::getline(in, line); ++number) {
            if (!std::regex_search(line, m, include)) continue;
            const std::string target = m[1];
            if (!table.tops.count(target.substr(0, target.find('/')))) continue;  // not a project include
            const std::string to = folderOf(table, target);
            if (to.empty()) {
                std::cout << path << ":" << number << ": " << target << " is in no folder of the table\n";
                ++faults;
                continue;
            }
            const bool toTesting = inTesting(to, target);
            if (toTesting && !testCode) {
                std::cout << path << ":" << number << ": production code may not include " << target << "\n";
                ++faults;
                continue;
            }
            if (!allowed(folder, testCode).count(to)) {
                std::cout << path << ":" << number << ": " << folder << (testCode ? " (tests)" : "")
                          << " may not include " << target << "\n";
                ++faults;
            }
        }
    }
    if (faults) std::cout << faults << " include(s) or name(s) break the layers\n";
    return faults ? 1 : 0;
}
