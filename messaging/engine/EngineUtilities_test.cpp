// Media names and folders, the path helpers (with ids and names from outside) and the
// text helpers.
#include "messaging/engine/EngineUtilities.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

#include "platform/base/Clock.h"

using namespace Kestwin;
namespace fs = std::filesystem;

namespace {

// Gives a test its own empty folder, removed with everything in it when the object goes out of
// scope. The process id keeps parallel runs apart and the counter separates several folders within
// one run.
class TempFolder {
public:
    TempFolder() {
        path_ = fs::temp_directory_path() /
                ("engine-utilities-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
        // A run that died before its destructor may have left a folder under the same process id,
        // so leftovers go first and the test starts empty.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

private:
    static inline int counter_ = 0;
    fs::path path_;
};

// The temporary stream closes at the end of the statement, so the one-byte file is on disk when
// this returns. The parent folder must exist, since a failed open goes unnoticed here.
void Touch(const fs::path& p) { std::ofstream(p) << "x"; }

}  // namespace

TEST(EngineUtilities, MediaAndConversationNames) {
    struct Case {
        int type;
        const char* content;
        const char* mediaFolder;
        const char* conversationFolder;
    };
    // One number is read as a media type for the first two names and as a conversation type for
    // the third. Media type 2 is audio but filed under "video", and 3 is the reverse. Numbers
    // outside the known range, here 0 and 9, fall back to text_plain, image and private.
    const Case cases[] = {
        {1, "image_jpeg", "image", "private"},   {2, "audio_amr", "video", "discussion"},
        {3, "video_3gpp", "audio", "group"},     {4, "text_plain", "file", "chatroom"},
        {5, "text_plain", "image", "reception"}, {0, "text_plain", "image", "private"},
        {9, "text_plain", "image", "private"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MediaContentType(c.type), c.content) << c.type;
        EXPECT_EQ(MediaTypeFolder(c.type), c.mediaFolder) << c.type;
        EXPECT_EQ(ConversationTypeFolder(c.type), c.conversationFolder) << c.type;
    }
}

TEST(EngineUtilities, MediaFileNameCarriesTypeLocalDateRandomAndSeconds) {
    // The half second must not show: the name is expected to end in 1700000000.
    base::ManualClock clock(1'700'000'000.5);
    time_t now = 1'700'000'000;
    struct tm local {};
    // The date is worked out in the machine's own time zone. This instant is 2023-11-14 22:13:20
    // UTC, so a zone two hours ahead already expects 2023-11-15.
    localtime_r(&now, &local);
    char date[48];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    const std::regex pattern(std::string("audio_amr__KW-") + date + "_([0-9]+)_1700000000");
    // The number in the middle varies from call to call, so one name would say little about its
    // upper limit of 887.
    for (int i = 0; i < 50; ++i) {
        std::smatch m;
        std::string name = MakeMediaFileName(2, clock);
        // Has to stop the test on a mismatch, because the group read below would be empty and
        // std::stoi would throw.
        ASSERT_TRUE(std::regex_match(name, m, pattern)) << name;
        EXPECT_LT(std::stoi(m[1]), 888);
    }
}

TEST(EngineUtilities, MediaFilePathBuildsAndCreatesTheCacheFolder) {
    TempFolder cache;
    // A voice message of a private conversation is filed under "video".
    std::string path = MediaFilePath(cache.str(), "u1", 1, "T", 2, UrlFileName("http://h/x/a%2Fb.amr?t=1"));
    // Two steps shape the name: UrlFileName drops the query and decodes "a%2Fb.amr" to "a/b.amr",
    // then MediaFilePath turns the slash into "_".
    EXPECT_EQ(path, cache.str() + "/u1/Cache/private/T/video/a_b.amr");
    EXPECT_TRUE(fs::is_directory(cache.path() / "u1/Cache/private/T/video"));

    // An empty file name names the folder itself.
    EXPECT_EQ(MediaFilePath(cache.str(), "u1", 3, "g", 1, ""), cache.str() + "/u1/Cache/group/g/image/");
}

TEST(EngineUtilities, MediaFilePathRefusesNamesThatLeaveTheCache) {
    TempFolder cache;
    // The root sits one level below the temporary folder, so a user id of ".." that got through
    // would leave a folder beside "c", where the count below sees it.
    fs::create_directories(cache.path() / "c");
    const std::string root = (cache.path() / "c").string();
    struct Case {
        const char* user;
        const char* target;
        const char* file;
    };
    // Each row has one bad part. Separators in a user or target id are refused, while in a file
    // name they are replaced, as the "../../x" case further down shows.
    const Case refused[] = {
        {"..", "T", "f"},  {"u1", "../../x", "f"}, {"u1", "..", "f"}, {"", "T", "f"},   {"u1", "", "f"},
        {"u/1", "T", "f"}, {"u1", "a\\b", "f"},    {"u1", "T", ".."}, {"u1", "T", "."},
    };
    for (const Case& c : refused)
        EXPECT_EQ(MediaFilePath(root, c.user, 1, c.target, 1, c.file), "")
            << c.user << " " << c.target << " " << c.file;
    // Nothing was created outside the cache.
    EXPECT_EQ(std::distance(fs::directory_iterator(cache.path()), fs::directory_iterator()), 1);
    // A file name with slashes stays one file inside the folder.
    EXPECT_EQ(MediaFilePath(root, "u1", 1, "T", 1, "../../x"), root + "/u1/Cache/private/T/image/.._.._x");

    // A folder that cannot be created gives no path.
    Touch(cache.path() / "file");
    // The message goes to standard output, so capturing has to start before the call. The root
    // here is a regular file, which is why creating a folder below it fails.
    testing::internal::CaptureStdout();
    EXPECT_EQ(MediaFilePath((cache.path() / "file").string(), "u1", 1, "T", 1, "f"), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "create directory error,Not a directory\n");
}

TEST(EngineUtilities, UrlAndDownloadFileNames) {
    struct Case {
        const char* url;
        const char* urlName;
        std::optional<std::string> downloadName;
    };
    // UrlFileName takes the last segment, while DownloadFileName flattens the whole path after the
    // host, so "/p/a%2Fb.amr" gives "a/b.amr" and "p_a_b.amr". Only "%2F" is seen decoded; "%41"
    // stays. Without a path there is no download name.
    const Case cases[] = {
        {"http://h.example/p/a%2Fb.amr?e=1", "a/b.amr", "p_a_b.amr"},
        {"http://h.example/dir/", "", "dir_"},
        {"http://h.example", "h.example", std::nullopt},
        {"plain", "plain", std::nullopt},
        {"https://h/k%41?x", "k%41", "k%41"},
        // Whatever the URL holds, the partial file stays one name inside the cache.
        {"http://h/../../etc/passwd", "passwd", ".._.._etc_passwd"},
        {"http://h/a\\..\\b", "a\\..\\b", "a_.._b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UrlFileName(c.url), c.urlName) << c.url;
        EXPECT_EQ(DownloadFileName(c.url), c.downloadName) << c.url;
    }
    std::string longUrl = "http://h/" + std::string(100, 'x');
    // 100 characters are cut to 63.
    EXPECT_EQ(DownloadFileName(longUrl), std::string(63, 'x'));
}

TEST(EngineUtilities, MakeDirsCreatesEveryFolderBeforeTheLastSlash) {
    TempFolder t;
    std::string base = t.str();
    // The part after the last slash counts as a file name, so "z" is not created. 1 means success,
    // also when the folders exist already.
    EXPECT_EQ(MakeDirs((base + "/x/y/z").c_str(), 0777), 1);
    EXPECT_TRUE(fs::is_directory(t.path() / "x/y"));
    EXPECT_FALSE(fs::exists(t.path() / "x/y/z"));
    EXPECT_EQ(MakeDirs((base + "/x/y/").c_str(), 0777), 1);  // already there

    EXPECT_EQ(MakeDirs(nullptr, 0777), 0);
    // This path has 1024 characters and needs no folder but the root, yet it gives 0.
    EXPECT_EQ(MakeDirs(("/" + std::string(1023, 'a')).c_str(), 0777), 0);
    EXPECT_EQ(FileExists((base + "/x").c_str()), 1);
    EXPECT_EQ(FileExists((base + "/nothing").c_str()), 0);
    EXPECT_EQ(FileExists(nullptr), 0);
}

TEST(EngineUtilities, ListUserStoresFindsFoldersWithAStore) {
    TempFolder t;
    fs::create_directories(t.path() / "alice");
    Touch(t.path() / "alice/storage");
    fs::create_directories(t.path() / "bob");
    fs::create_directories(t.path() / "carol/storage");  // a folder named storage counts too
    Touch(t.path() / "storage");
    std::vector<std::string> names = {"kept"};
    EXPECT_EQ(ListUserStores(t.str().c_str(), names), 1);
    // Results are appended behind what the vector held, and directory order is unspecified, so
    // only the part after "kept" is sorted.
    std::sort(names.begin() + 1, names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "alice", "carol"}));

    names = {"kept"};
    EXPECT_EQ(ListUserStores((t.str() + "/missing").c_str(), names), 0);
    EXPECT_EQ(names, std::vector<std::string>{"kept"});
}

TEST(EngineUtilities, TextHelpers) {
    struct Split {
        const char* text;
        const char* separator;
        std::vector<std::string> parts;
    };
    // Empty pieces are dropped. Inside the text the whole separator must match, so "b-c" survives
    // a split on "--", and an empty separator leaves the text whole.
    const Split splits[] = {
        {"A\nB\n\nC", "\n", {"A", "B", "C"}},
        {"\n\nA\n", "\n", {"A"}},
        {"", "\n", {}},
        {"a--b-c--", "--", {"a", "b-c"}},
        {"-x--y", "--", {"x", "y"}},  // leading characters of the separator are skipped
        {"abc", "", {"abc"}},
    };
    for (const Split& s : splits) {
        std::vector<std::string> parts;
        SplitString(s.text, parts, s.separator);
        EXPECT_EQ(parts, s.parts) << s.text;
    }

    struct Replace {
        std::string text;
        const char* find;
        const char* replacement;
        const char* result;
    };
    // Matches are taken from the left and the search goes on behind each replacement: "aaa"
    // becomes "b" plus the remaining "a". Searching the replacement again would never end for "x"
    // to "xx".
    const Replace replaces[] = {
        {"a//b/c//d", "//", "_", "a_b/c_d"},
        {"axbx", "x", "xx", "axxbxx"},  // the replacement is not searched again
        {"abc", "", "z", "abc"},
        {"aaa", "aa", "b", "ba"},
    };
    // Taken by value because ReplaceAll edits its argument in place and the table is const.
    for (Replace r : replaces) {
        ReplaceAll(r.text, r.find, r.replacement);
        EXPECT_EQ(r.text, r.result);
    }
}
