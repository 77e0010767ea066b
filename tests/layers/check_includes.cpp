// cubby-check-includes ROOT TABLE: reads the table of allowed folder-to-folder
// includes and checks every project include of every source file under ROOT against
// it, printing "file:line: folder may not include path" for each one the table does
// not allow. Exits 1 on any such include, on a source file in a folder the table does
// not name, or when the table allows an edge it lists as forbidden.
//
// The table, one entry a line ('#' starts a comment):
//   FOLDER: LOWER...        FOLDER's code may include LOWER and all LOWER may include;
//                           "*" lets it include any folder (the test and bench programs)
//   test FOLDER: EXTRA...   FOLDER's tests (*_test.cpp) and its testing/ folder may also
//                           include EXTRA and all EXTRA may include
//   ! FOLDER: OTHER...      no entry may ever let FOLDER's code include OTHER
// A folder's tests and testing/ folder may include whatever the folder may, and the
// testing/ folder of each folder they may include; all code of a "*" folder counts
// as tests.
#include <algorithm>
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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: cubby-check-includes ROOT TABLE\n";
        return 2;
    }
    const fs::path root = argv[1];
    Table table;
    if (!readTable(argv[2], table)) return 2;

    int faults = 0;
    for (const auto& [from, to] : table.forbidden) {
        if (reach(table, {from}).count(to)) {
            std::cout << argv[2] << ": the table lets " << from << " include " << to << ", which is forbidden\n";
            ++faults;
        }
    }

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

    static const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
    std::vector<fs::path> files;
    for (const auto& top : table.tops) {
        if (!fs::is_directory(root / top)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            auto ext = entry.path().extension();
            if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h" || ext == ".cc" || ext == ".hpp"))
                files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        const std::string path = fs::relative(file, root).generic_string();
        const std::string folder = folderOf(table, path);
        if (folder.empty()) {
            // Files outside every listed folder (build tools beside resources) are not code
            // of a layer; a folder with a library must have its line.
            if (fs::exists(file.parent_path() / "CMakeLists.txt")) {
                std::cout << path << ": its folder is not in the table\n";
                ++faults;
            }
            continue;
        }
        const auto& own = table.below.at(folder);
        const bool testCode = inTesting(folder, path) || path.ends_with("_test.cpp") ||
                              std::find(own.begin(), own.end(), "*") != own.end();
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
    if (faults) std::cout << faults << " include(s) break the layers\n";
    return faults ? 1 : 0;
}
