/*
 * Runs the file helpers against the real file system and checks both what they return and what
 * they leave on disk: content, names and permission bits. The two join tests only compute paths,
 * so their folders need not exist. Tables of cases drive the join and failure tests, and each
 * expectation prints its case. The umask and the AppHome root belong to the whole process, so the
 * tests that change them put the old value back at their end. The last test forks, because what
 * happens at process exit can only be seen from another process.
 */
#include "platform/base/Files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/base/AppHome.h"
#include "platform/base/testing/TestDir.h"

namespace base {
namespace {

TEST(FilesTest, ConfinedJoinAcceptsOnlyOneSafeComponent) {
    const fs::path folder = "/home/u/Library/Caches";
    struct Case {
        std::string component;
        bool accepted;
    };
    // The last name is built with its length, 3, because a plain literal would end at the NUL and
    // arrive as "a", which is accepted. The backslash names would be legal on Linux; the join
    // refuses them all the same.
    const std::vector<Case> cases = {
        {"abc", true},
        {"12_a", true},
        {"...", true},  // a legal name, not a parent step
        {"a..b", true},
        {"张三", true},
        {"", false},
        {".", false},
        {"..", false},
        {"a/b", false},
        {"/etc", false},
        {"../x", false},
        {"a\\b", false},
        {"..\\..", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases) {
        auto joined = confinedJoin(folder, c.component);
        EXPECT_EQ(joined.has_value(), c.accepted) << "component: " << c.component;
        if (joined) {
            // An accepted name must come through unchanged, not cleaned up into another one.
            EXPECT_EQ(*joined, folder / c.component);
        }
    }
}

TEST(FilesTest, ConfinedJoinRelativeChecksEveryComponent) {
    const fs::path folder = "/data/TaskBook";
    struct Case {
        std::string relative;
        std::optional<fs::path> expected;
    };
    // The refused paths put the bad component at the start ("/etc/passwd" begins with an empty
    // one), in the middle ("a//b") and at the end ("a/"). The last case has a lone NUL as its
    // middle component; its length, 5, counts that byte.
    const std::vector<Case> cases = {
        {"12", folder / "12"},        {"12/q1/a.png", folder / "12/q1/a.png"},
        {"", std::nullopt},           {"/etc/passwd", std::nullopt},
        {"a//b", std::nullopt},       {"a/", std::nullopt},
        {"a/./b", std::nullopt},      {"a/../../b", std::nullopt},
        {"a/b\\..\\c", std::nullopt}, {std::string("a/\0/b", 5), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(confinedJoinRelative(folder, c.relative), c.expected) << c.relative;
}

TEST(FilesTest, AtomicWriteReplacesTheFileAndLeavesNoTemporaryBehind) {
    TestDir dir;
    fs::path file = dir.path() / "a" / "b" / "data.json";  // parents are made
    ASSERT_TRUE(writeFileAtomic(file, "first"));
    // Seven bytes with a NUL in the middle: 3 + 1 + 3. Code that took the content for a C string
    // would store only "sec".
    ASSERT_TRUE(writeFileAtomic(file, std::string("sec\0ond", 7)));
    EXPECT_EQ(readFile(file), std::string("sec\0ond", 7));
    // The temporary files were made in this same folder, so a single entry shows that both writes
    // renamed theirs away.
    EXPECT_EQ(listFolder(file.parent_path()), (std::vector<std::string>{"data.json"}));
    EXPECT_EQ(fileSize(file), 7u);
    // A target that is a folder cannot be replaced; nothing is left behind.
    fs::create_directories(dir.path() / "folder");
    // The content is written to a temporary file first and only the rename fails, so this goes
    // through the late failure path.
    EXPECT_FALSE(writeFileAtomic(dir.path() / "folder", "x"));
    EXPECT_TRUE(isDirectory(dir.path() / "folder"));
}

// Each bad copy set aside is kept, with its journal: a second never replaces the first.
TEST(FilesTest, EveryCopySetAsideIsKeptWithItsCompanions) {
    TestDir dir;
    const fs::path file = dir.path() / "store.db";
    // Each round writes a new store and journal under the same names, so the second and third find
    // ".corrupt" taken and must go on to ".2" and ".3".
    for (const char* copy : {"first", "second", "third"}) {
        ASSERT_TRUE(writeFileAtomic(file, copy));
        ASSERT_TRUE(writeFileAtomic(file.string() + "-wal", std::string(copy) + " log"));
        // No "-shm" file is ever made, so this also shows that a missing companion is no failure.
        ASSERT_TRUE(setAside(file, {"-wal", "-shm"}));
        EXPECT_FALSE(fs::exists(file));
    }
    EXPECT_EQ(readFile(dir.path() / "store.db.corrupt"), "first");
    EXPECT_EQ(readFile(dir.path() / "store.db.corrupt.2"), "second");
    EXPECT_EQ(readFile(dir.path() / "store.db.corrupt.3"), "third");
    EXPECT_EQ(readFile(dir.path() / "store.db.corrupt.2-wal"), "second log");
    // With no file to move, the search for a free name must end with an error instead of going on
    // for ever.
    EXPECT_FALSE(setAside(dir.path() / "absent"));
}

TEST(FilesTest, FolderHelpers) {
    TestDir dir;
    fs::path deep = dir.path() / "x" / "y" / "z";
    EXPECT_TRUE(makeFolders(deep));
    EXPECT_TRUE(makeFolders(deep));  // already there is fine
    ASSERT_TRUE(writeFileAtomic(deep / "f", "1"));
    ASSERT_TRUE(writeFileAtomic(dir.path() / "x" / "b", "2"));
    // "y" was made before "b", so the order shows the sorting; the content of "y" is not listed,
    // as only direct entries count.
    EXPECT_EQ(listFolder(dir.path() / "x"), (std::vector<std::string>{"b", "y"}));
    EXPECT_TRUE(base::exists(deep / "f"));
    EXPECT_TRUE(modificationDate(deep / "f"));
    EXPECT_TRUE(copyFile(deep / "f", deep / "g"));
    EXPECT_TRUE(moveFile(deep / "g", deep / "h"));
    // "g" was copied from "f" and then renamed to "h", so it must be gone, while the copy's source
    // stays.
    EXPECT_EQ(listFolder(deep), (std::vector<std::string>{"f", "h"}));
    EXPECT_TRUE(removeAll(dir.path() / "x"));
    EXPECT_FALSE(base::exists(dir.path() / "x"));
    EXPECT_TRUE(removeAll(dir.path() / "x"));  // missing: no complaint
}

// Private folders and files are made owner-only whatever the umask; one already there
// with more is tightened (keeping its bytes), folders above it that exist are not, and
// a link is not followed to make a file. Folders, files and copies the helpers make
// are owner-only unless a mode says otherwise.
TEST(FilesTest, PrivateFoldersAndFilesAreTheOwnersOnly) {
    TestDir dir;
    // lstat reports on a link itself, not on its target. A missing path gives -1, which equals no
    // expected mode.
    auto mode = [](const fs::path& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    // umask returns the earlier value, which the last line of the test sets again.
    const mode_t umask = ::umask(0);  // nothing taken away: the modes are the helpers' own
    // Opened to others on purpose, so that the checks below can tell an existing parent left alone
    // (0755) from one that was tightened (0700).
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const fs::path deep = dir.path() / "a" / "b";
    EXPECT_TRUE(makePrivateFolders(deep));
    EXPECT_EQ(mode(dir.path() / "a"), 0700);
    EXPECT_EQ(mode(deep), 0700);
    EXPECT_EQ(mode(dir.path()), 0755);
    // Loosens the folder again, so the second call has to change the mode of one that exists, not
    // merely create it.
    ASSERT_EQ(::chmod(deep.c_str(), 0755), 0);
    EXPECT_TRUE(makePrivateFolders(deep));
    EXPECT_EQ(mode(deep), 0700);

    EXPECT_TRUE(makePrivateFile(deep / "new"));
    EXPECT_EQ(mode(deep / "new"), 0600);
    // The explicit 0644 gives a file with content that others may read, the starting point for
    // tightening without losing bytes.
    ASSERT_TRUE(writeFileAtomic(deep / "old", "kept", 0644));
    EXPECT_TRUE(makePrivateFile(deep / "old"));
    EXPECT_EQ(mode(deep / "old"), 0600);
    EXPECT_EQ(readFile(deep / "old").value_or(""), "kept");
    ASSERT_EQ(::chmod((deep / "old").c_str(), 0644), 0);
    EXPECT_TRUE(keepPrivate(deep / "old"));
    EXPECT_EQ(mode(deep / "old"), 0600);
    EXPECT_TRUE(keepPrivate(deep / "missing"));
    EXPECT_FALSE(base::exists(deep / "missing"));
    // The link points to a name that does not exist. An open that followed it would create
    // "elsewhere", so the check for that file proves more than the failure alone.
    ASSERT_EQ(::symlink((deep / "elsewhere").c_str(), (deep / "link").c_str()), 0);
    EXPECT_FALSE(makePrivateFile(deep / "link"));
    EXPECT_FALSE(base::exists(deep / "elsewhere"));

    // What the everyday helpers make is private too: folders, written files and
    // copies of a file others could read; a folder that is there keeps its mode.
    const fs::path made = dir.path() / "c" / "d";
    EXPECT_TRUE(makeFolders(made));
    EXPECT_EQ(mode(dir.path() / "c"), 0700);
    EXPECT_EQ(mode(made), 0700);
    ASSERT_TRUE(writeFileAtomic(made / "written", "text"));
    EXPECT_EQ(mode(made / "written"), 0600);
    // keepPrivate tightened the file above; it is opened up again so the copy has a source with a
    // wider mode than its own.
    ASSERT_EQ(::chmod((deep / "old").c_str(), 0644), 0);
    ASSERT_TRUE(copyFile(deep / "old", made / "copy"));
    EXPECT_EQ(mode(made / "copy"), 0600);
    EXPECT_EQ(readFile(made / "copy").value_or(""), "kept");
    // A failed write gives -1, so one expectation covers both the result and the mode.
    EXPECT_EQ(writeFileAtomic(made / "shared", "for all", 0644).ok() ? mode(made / "shared") : -1, 0644);
    EXPECT_TRUE(makeFolders(dir.path()));
    EXPECT_EQ(mode(dir.path()), 0755);
    ::umask(umask);
}

TEST(FilesTest, ReadsTheWholeFileWhateverSizeItStates) {
    TestDir dir;
    // 307,207 bytes, well past the 64 KB step by which the reader grows its string, and no
    // multiple of it.
    std::string big(300 * 1024 + 7, '\0');
    // The values repeat every 251 bytes, which does not divide a block of 65,536 (the remainder is
    // 25), so a lost, doubled or swapped block changes the content.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 % 251);
    const fs::path file = dir.path() / "big";
    ASSERT_TRUE(writeFileAtomic(file, big));
    EXPECT_EQ(readFile(file), big);
    // An empty file states size 0, as the kernel's files do, but its first read returns 0 as well,
    // so the result must shrink back to nothing.
    ASSERT_TRUE(writeFileAtomic(file, ""));
    EXPECT_EQ(readFile(file), std::string());
    // The kernel's own files state no size and still have text.
    auto status = readFile("/proc/self/status");
    ASSERT_TRUE(status);
    EXPECT_NE(status->find("Pid:"), std::string::npos);
}
TEST(FilesTest, FailuresNameThePathAndTheReason) {
    TestDir dir;
    const fs::path missing = dir.path() / "missing";
    // A plain file, used below as if it were a folder, which makes the system refuse whatever is
    // asked for beneath it.
    const fs::path file = dir.path() / "file";
    ASSERT_TRUE(writeFileAtomic(file, "1"));
    struct Case {
        std::string what;
        Error error;
        fs::path named;  // the path the message must name
    };
    // The calls run while the table is built, in the order written. Copy and move must name the
    // target just before the reason, since the source is part of the words ahead of it. Writing to
    // "file/sub/f" fails while its parents are made, so the message names "file/sub". Reading a
    // folder gets through open and fails at the first read.
    const std::vector<Case> cases = {
        {"read", readFile(missing).error(), missing},
        {"read a folder", readFile(dir.path()).error(), dir.path()},
        {"list", listFolder(missing).error(), missing},
        {"date", modificationDate(missing).error(), missing},
        {"size", fileSize(missing).error(), missing},
        {"copy", copyFile(missing, dir.path() / "to").error(), dir.path() / "to"},
        {"move", moveFile(missing, dir.path() / "to").error(), dir.path() / "to"},
        {"folder under a file", makeFolders(file / "sub").error(), file / "sub"},
        {"write under a file", writeFileAtomic(file / "sub" / "f", "x").error(), file / "sub"},
        {"folder nobody may make", makeFolders("/proc/cubby-cannot-exist").error(), "/proc/cubby-cannot-exist"},
    };
    for (const auto& c : cases) {
        // The path must be followed directly by ": ", so a message that only mentions it elsewhere
        // does not pass.
        EXPECT_NE(c.error.message.find(c.named.string() + ": "), std::string::npos)
            << c.what << ": " << c.error.message;
        // Requires at least one character after the first ": ", so an empty reason fails.
        EXPECT_GT(c.error.message.size(), c.error.message.find(": ") + 2) << c.what << ": a reason follows";
    }
    // Neither "to" nor a temporary file may be there: the copy opens its source before it creates
    // the target.
    EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"file"}));  // nothing left behind
}

TEST(AppHomeTest, StandardFoldersLieUnderTheChosenRoot) {
    TestDir dir;
    // Kept because the root is shared by the whole process; the last line sets it back, so later
    // tests do not use a folder that is gone.
    auto saved = AppHome::root();
    AppHome::setRoot(dir.path());
    EXPECT_EQ(AppHome::documents(), dir.path() / "Documents");
    EXPECT_EQ(AppHome::caches(), dir.path() / "Library/Caches");
    EXPECT_EQ(AppHome::library(), dir.path() / "Library");
    EXPECT_EQ(AppHome::tmp(), dir.path() / "tmp");
    for (const char* sub : {"Documents", "Library/Caches", "Library", "tmp"})
        EXPECT_TRUE(isDirectory(dir.path() / sub));
    // The home is its owner's only, a home made before that rule too.
    auto mode = [](const fs::path& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    EXPECT_EQ(mode(dir.path()), 0700);
    EXPECT_EQ(mode(dir.path() / "Library/Caches"), 0700);
    const fs::path older = dir.path() / "older";
    ASSERT_EQ(::mkdir(older.c_str(), 0755), 0);
    // mkdir's mode passes through the umask, so chmod makes sure that the folder really starts at
    // 0755.
    ASSERT_EQ(::chmod(older.c_str(), 0755), 0);
    // Choosing the root and asking for one folder under it must be enough to tighten the root
    // itself from 0755 to 0700.
    AppHome::setRoot(older);
    (void)AppHome::documents();
    EXPECT_EQ(mode(older), 0700);
    AppHome::setRoot(saved);
}

// A folder whose owner is never destroyed goes when the process exits.
TEST(TestDirTest, AFolderLeftToTheProcessEndIsRemovedAtExit) {
    // The child alone knows the path of its folder, so it sends it through the pipe before it
    // ends.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto* kept = new TestDir;  // never destroyed
        kept->removeAtExit();
        const std::string path = kept->path().string();
        (void)!::write(pipeFds[1], path.data(), path.size());
        // std::exit runs the handlers registered for process exit, which _exit would skip; the
        // removal depends on them.
        std::exit(0);
    }
    ::close(pipeFds[1]);
    char buffer[4096];
    // The parent has closed its own write end, so if the child ends without writing, this returns
    // 0 instead of blocking.
    const ssize_t length = ::read(pipeFds[0], buffer, sizeof buffer);
    ::close(pipeFds[0]);
    int status = 0;
    // The path arrives before the child has exited, so the folder may still be there; only after
    // this wait is its absence a fair check.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_GT(length, 0);
    const std::filesystem::path folder(std::string(buffer, size_t(length)));
    EXPECT_FALSE(folder.empty());
    EXPECT_FALSE(std::filesystem::exists(folder));
}

}  // namespace
}  // namespace base
