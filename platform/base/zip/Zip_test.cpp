/*
 * Tests the zip reader and writer together, and the reader against archives the writer would
 * refuse to make. packageBytes() builds an archive through ZipWriter and rawZip() through minizip
 * directly; both return its bytes, which extractBytes() opens from memory and unpacks. Each test
 * works in its own TestDir and looks at what is left on disk as well as at the results returned.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <zip.h>

#include "platform/base/Files.h"
#include "platform/base/testing/TestDir.h"
#include "platform/base/zip/ZipReader.h"
#include "platform/base/zip/ZipWriter.h"

namespace base {
namespace {

// Archives a careful writer would never make, built with minizip directly.
struct RawEntry {
    std::string name;
    std::string data;
    int64_t declaredSize = -1;  // when set, stored raw with this size claimed
    unsigned unixMode = 0;      // when set, "made by Unix" with these mode bits
};

// Builds the archive as a file, reads it back and removes it, so that later looks at the folder do
// not find it.
std::string rawZip(const TestDir& dir, const std::vector<RawEntry>& entries) {
    const fs::path path = dir.path() / "raw.zip";
    zipFile z = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    for (const RawEntry& e : entries) {
        zip_fileinfo info{};
        info.tmz_date.tm_year = 2020;
        info.tmz_date.tm_mday = 1;
        // The mode goes into the upper 16 bits, where ZipReader::load() looks for it; the 3 << 8
        // below marks the entry as made by Unix, without which the reader ignores the mode.
        info.external_fa = static_cast<uLong>(e.unixMode) << 16;
        // The default of -1 means an ordinary deflated entry; 0 or more, including 0 itself,
        // selects the raw form.
        const bool raw = e.declaredSize >= 0;
        zipOpenNewFileInZip4(z, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, raw ? 0 : Z_DEFLATED,
                             raw ? 0 : Z_DEFAULT_COMPRESSION, raw ? 1 : 0, -MAX_WBITS, DEF_MEM_LEVEL,
                             Z_DEFAULT_STRATEGY, nullptr, 0, e.unixMode ? (3 << 8) : 0, 0);
        zipWriteInFileInZip(z, e.data.data(), static_cast<unsigned>(e.data.size()));
        if (raw) {
            // In raw mode minizip takes the size and checksum from the caller instead of working
            // them out, so the claimed size need not match the data. The checksum is given as 0.
            zipCloseFileInZipRaw(z, static_cast<uLong>(e.declaredSize), 0);
        } else {
            zipCloseFileInZip(z);
        }
    }
    zipClose(z, nullptr);
    std::string bytes = *readFile(path);
    fs::remove(path);
    return bytes;
}

// The archive appears under its path only after close(), so the file is read after that. The date
// 1.6e9 is in September 2020, well past the 1980 start of DOS dates.
std::string packageBytes(const TestDir& dir, const std::vector<std::pair<std::string, std::string>>& entries) {
    const fs::path path = dir.path() / "pkg.zip";
    auto w = ZipWriter::create(path);
    EXPECT_TRUE(w.ok());
    for (const auto& [name, data] : entries) EXPECT_TRUE((*w)->addBytes(name, data, 1.6e9).ok());
    EXPECT_TRUE((*w)->close().ok());
    std::string bytes = *readFile(path);
    fs::remove(path);
    return bytes;
}

// Failing to open and failing to extract come back through the same error, so a test tells them
// apart by code or message.
Result<ZipExtractSummary> extractBytes(std::string bytes, const fs::path& folder, const ZipLimits& limits = {}) {
    auto reader = ZipReader::openBytes(std::move(bytes));
    if (!reader) return reader.error();
    return (*reader)->extractTo(folder, limits);
}

TEST(ZipTest, AnswerPackageRoundTripsWithLeadingSlashAndDates) {
    TestDir dir;
    const fs::path answers = dir.path() / "12_a";
    ASSERT_TRUE(writeFileAtomic(answers / "12.json", "{\"assignmentId\":\"12\"}"));
    ASSERT_TRUE(writeFileAtomic(answers / "q7" / "1.cmimg", std::string(5000, 'x')));
    const fs::path zipPath = dir.path() / "12_a.zip";
    // Gives close() an existing file to replace.
    ASSERT_TRUE(writeFileAtomic(zipPath, "an older package"));

    auto w = ZipWriter::create(zipPath);
    ASSERT_TRUE(w.ok());
    ASSERT_TRUE((*w)->addFile(answers / "12.json", "12.json").ok());
    ASSERT_TRUE((*w)->addFile(answers / "q7" / "1.cmimg", "/q7/1.cmimg").ok());
    ASSERT_TRUE((*w)->close().ok());
    EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"12_a", "12_a.zip"}));  // no leftover

    auto r = ZipReader::open(zipPath);
    ASSERT_TRUE(r.ok()) << r.error().message;
    const auto& entries = (*r)->entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].name, "/q7/1.cmimg");
    EXPECT_EQ(entries[1].method, 8);
    // 5000 equal bytes shrink to far less than 200, which shows that the data was really deflated
    // and not just labelled so.
    EXPECT_LT(entries[1].compressedSize, 200u);
    // DOS times keep two-second steps.
    EXPECT_NEAR(entries[0].modificationDate, *modificationDate(answers / "12.json"), 2.0);

    const fs::path out = dir.path() / "back";
    // The package is far below the 1 MiB exemption, so its high compression ratio does not matter.
    auto summary = (*r)->extractTo(out);
    ASSERT_TRUE(summary.ok()) << summary.error().message;
    EXPECT_EQ(summary->filesWritten, 2u);
    // 21 is the length of the JSON text in 12.json.
    EXPECT_EQ(summary->bytesWritten, 5000u + 21u);
    // The entry is stored as "/q7/1.cmimg"; the leading slash is dropped on the way out.
    EXPECT_EQ(*readFile(out / "q7" / "1.cmimg"), std::string(5000, 'x'));
    EXPECT_EQ(*readFile(out / "12.json"), "{\"assignmentId\":\"12\"}");
}

TEST(ZipTest, EntryNamesOutsideTheFolderAreRefusedAndTheRestWritten) {
    struct Case {
        std::string name;
        std::optional<std::string> writtenAs;  // relative path, or refused
    };
    // The last case begins with two dots but has no component equal to "..", so it must be
    // accepted. One leading slash is dropped, while two make the name absolute.
    const std::vector<Case> cases = {
        {"../evil", std::nullopt},    {"a/../../evil", std::nullopt},
        {"..\\evil", std::nullopt},   {"a\\..\\..\\evil", std::nullopt},
        {"//tmp/evil", std::nullopt}, {"\\\\server\\evil", std::nullopt},
        {"./x", std::nullopt},        {"a//b", std::nullopt},
        {"", std::nullopt},           {"/", std::nullopt},
        {"/top.txt", "top.txt"},      {"win\\path.txt", "win/path.txt"},
        {"..name/ok", "..name/ok"},
    };
    TestDir dir;
    // Two levels down, so a name that climbs one or two folders would still land inside the test
    // folder, where the checks below look.
    const fs::path out = dir.path() / "inner" / "out";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a safe.txt from the case before could satisfy the check of this one.
        fs::remove_all(dir.path() / "inner");
        auto result = extractBytes(rawZip(dir, {{c.name, "data"}, {"safe.txt", "ok"}}), out);
        // safe.txt comes second in the archive, so it also shows that a refused entry does not
        // stop those after it.
        EXPECT_EQ(*readFile(out / "safe.txt"), "ok");
        if (c.writtenAs) {
            ASSERT_TRUE(result.ok()) << result.error().message;
            EXPECT_EQ(*readFile(out / *c.writtenAs), "data");
        } else {
            ASSERT_FALSE(result.ok());
            // With safe.txt written, the one failure is the name under test, so its code is the
            // one reported.
            EXPECT_EQ(result.error().code, ZipReader::kUnsafeName);
        }
        EXPECT_FALSE(base::exists(dir.path() / "inner" / "evil"));
        EXPECT_FALSE(base::exists(dir.path() / "evil"));
        EXPECT_FALSE(base::exists("/tmp/evil"));
    }
}

TEST(ZipTest, LinksAreNeitherMadeNorFollowed) {
    TestDir dir;
    const fs::path outside = dir.path() / "outside";
    const fs::path out = dir.path() / "out";
    ASSERT_TRUE(makeFolders(outside));
    ASSERT_TRUE(makeFolders(out));

    // A link entry, then an entry that would write through it.
    auto r1 = extractBytes(rawZip(dir, {{"ln", outside.string(), -1, S_IFLNK | 0777}, {"ln/x", "through"}}), out);
    ASSERT_FALSE(r1.ok());
    // The code belongs to the first failed entry, here the link itself.
    EXPECT_EQ(r1.error().code, ZipReader::kLink);
    // With the link refused, "ln" does not exist when "ln/x" comes up, so a real folder is made
    // for it inside out and nothing reaches the outside folder.
    EXPECT_EQ(listFolder(outside), std::vector<std::string>{});
    EXPECT_FALSE(fs::is_symlink(out / "ln"));

    // Links planted in the folder beforehand: a folder link is not passed through, a
    // file link is replaced rather than written through.
    fs::remove_all(out);
    ASSERT_TRUE(makeFolders(out));
    fs::create_directory_symlink(outside, out / "sub");
    ASSERT_TRUE(writeFileAtomic(outside / "victim", "keep"));
    fs::create_symlink(outside / "victim", out / "f");
    auto r2 = extractBytes(rawZip(dir, {{"sub/x", "through"}, {"f", "new"}}), out);
    ASSERT_FALSE(r2.ok());
    // This comes from "sub/x", where lstat finds a link in place of a folder; "f" is still written
    // afterwards.
    EXPECT_EQ(r2.error().code, ZipReader::kWrite);
    EXPECT_FALSE(base::exists(outside / "x"));
    // The link was removed before the new file was created, so the file it pointed to keeps its
    // content.
    EXPECT_EQ(*readFile(outside / "victim"), "keep");
    EXPECT_FALSE(fs::is_symlink(out / "f"));
    EXPECT_EQ(*readFile(out / "f"), "new");
}

TEST(ZipTest, SizesAndRatiosAreBoundedWhateverTheArchiveDeclares) {
    TestDir dir;
    const fs::path out = dir.path() / "out";
    ZipLimits small;
    // The caps of 1 MiB for an entry and 3 MiB in all are small enough to reach with little data;
    // the ratio settings keep their defaults.
    small.maxEntrySize = 1 << 20;
    small.maxTotalSize = 3 << 20;

    // A huge declared size is refused before anything is written.
    auto huge = extractBytes(rawZip(dir, {{"big", "0123456789", int64_t(5) << 30}}), out, small);
    ASSERT_FALSE(huge.ok());
    // The entry claims 5 GiB but holds ten bytes, so the claim alone must cause the refusal.
    EXPECT_EQ(huge.error().code, ZipReader::kTooLarge);
    EXPECT_FALSE(base::exists(out / "big"));

    // A size declared smaller than the data: the checksum fails, no partial file.
    std::string blob(300000, '\0');
    // A varied pattern. At 300000 bytes the entry is under both the 1 MiB cap and the ratio
    // exemption, so neither can fail ahead of the checksum.
    for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<char>((i * 7919) >> 5);
    std::string honest = packageBytes(dir, {{"lie", blob}});
    {
        // Patch both the local and the central size fields of the one entry.
        auto patch = [&](size_t at) {
            // Zip fields are little-endian: the bytes 100, 0, 0, 0 read as a size of 100.
            honest[at] = 100;
            honest[at + 1] = honest[at + 2] = honest[at + 3] = 0;
        };
        // The one entry's local header starts at byte 0 and keeps the uncompressed size at offset
        // 22. In the central record, found by its signature, the same field is at offset 24.
        patch(22);
        size_t central = honest.find("PK\x01\x02");
        ASSERT_NE(central, std::string::npos);
        patch(central + 24);
    }
    auto lie = extractBytes(honest, out, small);
    ASSERT_FALSE(lie.ok());
    EXPECT_EQ(lie.error().code, ZipReader::kCorrupt);
    EXPECT_FALSE(base::exists(out / "lie"));

    // A bomb by ratio: 8 MB of zeros in a few kilobytes.
    ZipLimits roomy;
    auto bomb = extractBytes(packageBytes(dir, {{"zeros", std::string(8 << 20, '\0')}}), out, roomy);
    ASSERT_FALSE(bomb.ok());
    // At 200:1, 8 MiB would need about 42 KB of compressed data. The default size caps are far
    // higher, so only the ratio can refuse this.
    EXPECT_EQ(bomb.error().code, ZipReader::kRatio);
    EXPECT_FALSE(base::exists(out / "zeros"));

    // A bomb of small entries: each just under the exemption, the package far over the ratio.
    std::vector<std::pair<std::string, std::string>> smalls;
    // Each entry is 1048575 bytes, one below the exemption, so no entry fails on its own; twelve
    // of them are also far from the default total cap.
    for (int i = 0; i < 12; ++i) smalls.emplace_back(std::to_string(i), std::string((1 << 20) - 1, '\0'));
    auto smallBomb = extractBytes(packageBytes(dir, smalls), out, roomy);
    ASSERT_FALSE(smallBomb.ok());
    EXPECT_EQ(smallBomb.error().code, ZipReader::kRatio);
    // The package ratio is already passed in the second entry and extraction stops there, so the
    // last one is not reached.
    EXPECT_FALSE(base::exists(out / "11"));

    // The total cap holds across entries.
    std::string mb(1 << 20, '\0');
    // Spreads the values so that the data compresses poorly and the ratio checks do not stop it
    // before the total cap does.
    for (size_t i = 0; i < mb.size(); ++i) mb[i] = static_cast<char>((i * 2654435761u) >> 13);
    auto total = extractBytes(packageBytes(dir, {{"1", mb}, {"2", mb}, {"3", mb}, {"4", mb}}), out, small);
    ASSERT_FALSE(total.ok());
    EXPECT_EQ(total.error().code, ZipReader::kTooLarge);
    // Three entries of exactly 1 MiB are each allowed and fill the 3 MiB exactly, which leaves no
    // room for the fourth.
    EXPECT_TRUE(base::exists(out / "3"));
    EXPECT_FALSE(base::exists(out / "4"));
}

TEST(ZipTest, JunkInFrontOfTheArchiveIsSkipped) {
    TestDir dir;
    // What an append-mode download leaves: an older package, then the new one.
    std::string older = packageBytes(dir, {{"old.txt", "old"}});
    std::string newer = packageBytes(dir, {{"12.json", "{}"}, {"q/1.cmaud", "mp3"}});
    // The first prefix holds a stray "PK", the second is a complete archive with a directory of
    // its own.
    for (const std::string& prefix : {std::string("garbage bytes \x01\x02 PK"), older}) {
        const fs::path out = dir.path() / "out";
        fs::remove_all(out);
        auto r = extractBytes(prefix + newer, out);
        ASSERT_TRUE(r.ok()) << r.error().message;
        // old.txt must be missing: the directory at the end of the bytes belongs to the newer
        // package, and only that one is unpacked.
        EXPECT_EQ(listFolder(out), (std::vector<std::string>{"12.json", "q"}));
        EXPECT_EQ(*readFile(out / "q" / "1.cmaud"), "mp3");
    }
}

TEST(ZipTest, DamageIsReportedAndLeavesNoPartialFile) {
    TestDir dir;
    std::string data(100000, 'a');
    // Steps of 31 modulo 26 move five letters at a time and go through the whole alphabet before
    // repeating.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + (i * 31 % 26));
    std::string bytes = packageBytes(dir, {{"a.txt", data}, {"b.txt", "fine"}});

    // The directory and end record stand at the end of an archive, so the first half alone cannot
    // be opened.
    EXPECT_FALSE(ZipReader::openBytes(bytes.substr(0, bytes.size() / 2)).ok());
    EXPECT_FALSE(ZipReader::openBytes("").ok());
    EXPECT_FALSE(ZipReader::open(dir.path() / "missing.zip").ok());

    std::string flipped = bytes;
    flipped[200] ^= 0x55;  // inside a.txt's deflate stream
    const fs::path out = dir.path() / "out";
    std::vector<ZipExtractProgress> seen;
    auto reader = ZipReader::openBytes(flipped);
    // The flipped byte is outside the central directory, so opening and listing still work; the
    // damage shows only when the entry is read.
    ASSERT_TRUE(reader.ok());
    auto r = (*reader)->extractTo(out, {}, [&](const ZipExtractProgress& p) { seen.push_back(p); });
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, ZipReader::kCorrupt);
    EXPECT_NE(r.error().message.find("1 of 2"), std::string::npos) << r.error().message;
    EXPECT_FALSE(base::exists(out / "a.txt"));
    EXPECT_EQ(*readFile(out / "b.txt"), "fine");
    // Progress is reported for the failed entry as well as for the good one.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].entriesDone, 2u);
    EXPECT_EQ(seen[1].entriesTotal, 2u);
    EXPECT_EQ(seen[1].bytesWritten, 4u);  // only what was really written

    auto whole = ZipReader::openBytes(bytes);
    ASSERT_TRUE(whole.ok());
    EXPECT_EQ(*(*whole)->read("b.txt"), "fine");
    // a.txt declares 100000 bytes, so a limit of 1000 refuses it before anything is decompressed.
    EXPECT_EQ((*whole)->read("a.txt", 1000).error().code, ZipReader::kTooLarge);
    EXPECT_FALSE((*whole)->read("nope").ok());
}

TEST(ZipTest, WriterFailuresNeverLeaveAPackage) {
    TestDir dir;
    const fs::path target = dir.path() / "post.zip";
    ASSERT_TRUE(writeFileAtomic(target, "previous"));

    EXPECT_FALSE(ZipWriter::create(dir.path() / "no" / "such" / "x.zip").ok());
    {
        auto w = ZipWriter::create(target);
        ASSERT_TRUE(w.ok());
        ASSERT_TRUE((*w)->addBytes("msg.json", "{}", 0).ok());  // 1970 is clamped to 1980
        EXPECT_FALSE((*w)->addBytes("../x", "y", 0).ok());
        EXPECT_FALSE((*w)->addFile(dir.path() / "missing.png", "1.png").ok());
        // msg.json went in without trouble, but one failed add is enough to make close() give up
        // the whole archive.
        EXPECT_FALSE((*w)->close().ok());
    }
    {
        auto w = ZipWriter::create(target);
        ASSERT_TRUE(w.ok());
        ASSERT_TRUE((*w)->addBytes("msg.json", "{}", 0).ok());
        // Dropped without close(): abandoned.
    }
    EXPECT_EQ(*readFile(target), "previous");
    // Neither the failed nor the dropped writer may leave its ".part-" file behind.
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"post.zip"});

    auto w = ZipWriter::create(target);
    ASSERT_TRUE((*w)->addBytes("msg.json", "{}", 0).ok());
    ASSERT_TRUE((*w)->close().ok());
    // A second close() is an error but leaves the finished archive alone, as opening it next
    // shows.
    EXPECT_FALSE((*w)->close().ok());
    auto r = ZipReader::open(target);
    ASSERT_TRUE(r.ok());
    std::time_t t = static_cast<std::time_t>((*r)->entries()[0].modificationDate);
    std::tm tm{};
    localtime_r(&t, &tm);
    // The date 0 went in as 1 January 1980 in local time, and reading it back in local time gives
    // tm_year 80.
    EXPECT_EQ(tm.tm_year + 1900, 1980);
}

}  // namespace
}  // namespace base
