// The two file-transfer commands against the stand-in file store over loopback. The
// messaging server's part (upload token, download address) is played by a small
// engine whose Query answers at once.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "messaging/engine/CDownFileCommand.h"
#include "messaging/store/CMessageStore.h"
#include "messaging/engine/CSendFileCommand.h"
#include "messaging/engine/testing/CommandTestHarness.h"
#include "messaging/engine/ChannelApi.h"
#include "messaging/engine/CommandArgs.h"
#include "messaging/engine/EngineUtilities.h"
#include "messaging/engine/HttpTransfer.h"
#include "messaging/engine/KwMutex.h"
#include "messaging/engine/Listeners.h"
#include "messaging/wire/PbcEnv.h"
#include "platform/base/Files.h"
#include "standin/filestore/FileStoreServer.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kTransferUser = "u1";
// The fixtures make the store accept this token and the engine hands it out by default, so an
// upload is refused only when a test gives the engine another one.
constexpr const char* kUploadToken = "up-token-1";

// Records what a transfer reports; Wait blocks (bounded) for the result.
class RecordingImageListener : public ImageListener {
public:
    // Transfers report from their own threads while the test reads, so every access to the
    // recorded values takes the lock.
    void OnProgress(int percent) override {
        std::lock_guard<std::mutex> guard(lock_);
        progress_.push_back(percent);
    }
    void OnComplete(int code, const char* text) override {
        std::lock_guard<std::mutex> guard(lock_);
        // Counted rather than flagged, so that a test can tell a single result from a repeated
        // one.
        ++results_;
        code_ = code;
        // A std::string must not be built from a null pointer, and the marker keeps a null text
        // distinct from an empty one.
        text_ = text ? text : "(null)";
        // Notifying with the lock held keeps Wait from returning, and the test from destroying its
        // listener, before notify_all is done.
        changed_.notify_all();
    }
    bool Wait(int limitMs = 10000) {
        std::unique_lock<std::mutex> guard(lock_);
        // The predicate also covers a result that came before the wait began, and ignores spurious
        // wakeups. The return value is false when the limit passes without a result.
        return changed_.wait_for(guard, std::chrono::milliseconds(limitMs), [&] { return results_ > 0; });
    }
    int Code() {
        std::lock_guard<std::mutex> g(lock_);
        return code_;
    }
    std::string Text() {
        std::lock_guard<std::mutex> g(lock_);
        return text_;
    }
    std::vector<int> Progress() {
        std::lock_guard<std::mutex> g(lock_);
        return progress_;
    }
    int Results() {
        std::lock_guard<std::mutex> g(lock_);
        return results_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<int> progress_;
    int results_ = 0;
    // Starts at -1 so that a code read before any result is not mistaken for 0, which means
    // success.
    int code_ = -1;
    std::string text_;
};

// The engine behind the commands: answers "qnTkn" with the upload token and "qnUrl"
// with the file store's address of the key, or fails a topic with a code.
class TransferEngine : public ICommandEngine {
public:
    explicit TransferEngine(standin::FileStoreServer& store) : store_(store) {}

    ChannelHandle Channel() override { return nullptr; }
    std::string UserId() override { return kTransferUser; }
    Kestwin::PbcEnv& Pbc() override { return Kestwin::PbcEnv::Process(); }
    CStoreView StoreView() override { return CStoreView(CMessageStore::GetInstance()); }
    base::Clock& Clock() override { return base::systemClock(); }
    int64_t ClockOffset() override { return 0; }
    void SetClockOffset(int64_t) override {}
    // Answers on the caller's thread: the topic is noted, then either the failure or the data
    // followed by the result is delivered, all before Query returns. The channel handle is
    // ignored, which is why Channel() can give null.
    void Query(ChannelHandle, const char* topic, const char*, int qos, const unsigned char* payload, size_t length,
               Kestwin::ICallback* callback) override {
        // Both topics are decoded with the same message type, since the token request and the
        // address request both carry "type". A payload that does not decode is noted as type -1.
        auto request = Kestwin::PbcEnv::Process().Decode("GetQNdownloadUrlInput", payload, length);
        {
            // The lock covers only the note. It is not recursive, so a callback that led to
            // another Query on this thread would block if it were still held.
            std::lock_guard<std::mutex> guard(lock_);
            topics.push_back(std::string(topic) + " qos " + std::to_string(qos) + " type " +
                             std::to_string(request ? request->Integer("type") : -1));
        }
        // Checked after the topic is noted, so failed requests appear in Topics() too. The default
        // empty failTopic matches neither topic.
        if (failTopic == topic) {
            callback->OnResult(failCode, "");
            return;
        }
        std::string reply;
        if (std::string(topic) == "qnTkn") {
            auto out = Kestwin::PbcEnv::Process().New("GetQNupTokenOutput");
            out->SetInteger("deadline", int64_t(0));
            out->SetString("token", token);
            reply = out->Serialize();
        } else {
            // The address travels in the "startTime" field of an AddUnpushPeriodInput, whatever
            // those names suggest. The loopback fixture's "qnUrl" handler replies in the same
            // form, and the two have to agree.
            auto out = Kestwin::PbcEnv::Process().New("AddUnpushPeriodInput");
            out->SetString("startTime", store_.UrlFor(request ? request->String("key") : ""));
            reply = out->Serialize();
        }
        // Data comes first and the result code last, with 0 for success. The bytes belong to the
        // local reply string, which lives until both calls have returned.
        callback->OnData(reinterpret_cast<const unsigned char*>(reply.data()), reply.size());
        callback->OnResult(0, "1700000000123");
    }
    void ParseDownStreamMessage(const CBoundWriter&, const Kestwin::PbcReadMessage&, CMessageRecord*, int) override {}
    void DeliverMessage(const CMessageRecord*, int) override {}
    void SetSyncRunning(bool) override {}
    void DrainNotifyQueue() override {}
    void SetPublicServicesPulled(const std::string&, bool) override {}
    std::string ChatRoomId() override { return {}; }
    void SetChatRoomId(const std::string&) override {}
    KwMutex& ChatRoomLock() override { return chatLock_; }
    void AddChatRoomPull(CCommand*) override {}
    void RemoveChatRoomPull(CCommand*) override {}
    void CancelChatRoomPulls() override {}

    std::vector<std::string> Topics() {
        std::lock_guard<std::mutex> guard(lock_);
        return topics;
    }

    // These three settings are read by Query without a lock, so tests change them only while no
    // transfer is running.
    std::string token = kUploadToken;
    std::string failTopic;
    int failCode = 0;

private:
    standin::FileStoreServer& store_;
    KwMutex chatLock_;
    std::mutex lock_;
    std::vector<std::string> topics;
};

// Makes test bytes that show misplaced data. They start 7, 138, 18 and repeat only after 251
// bytes, so a block shifted by 1000 no longer matches (1000 % 251 is 247). Any 251 bytes in a row
// include a zero, which would expose code that treats the data as text.
std::string Pattern(size_t length) {
    std::string bytes(length, '\0');
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 131 + 7) % 251);
    return bytes;
}

// Runs the commands against a real file store on loopback, with TransferEngine answering the
// queries. Channel settings, the address cache and the partial folder outlive a single test, so
// SetUp and TearDown reset them around each one.
class FileTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        ChannelResetForTesting();
        Kestwin::ResetTransferAddressCacheForTesting();
        // The test's name is part of the path, so tests of one process do not meet each other's
        // cached files.
        folder_ = fs::temp_directory_path() / ("h12-transfer-" + std::to_string(getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "partial");
        // Partial files normally live outside the folder a command gets as its cache. Placing them
        // below the test folder lets the tests inspect them and TearDown remove them.
        Kestwin::SetPartialDownloadFolderForTesting((folder_ / "partial").string());
        // The store has to be running before its port is handed to the channel below.
        ASSERT_TRUE(store_.Start());
        store_.AcceptToken(kUploadToken);
        ChannelSetUploadServer("127.0.0.1", store_.Port());
    }
    void TearDown() override {
        store_.Stop();
        Kestwin::SetPartialDownloadFolderForTesting(std::nullopt);
        ChannelResetForTesting();
        fs::remove_all(folder_);
    }

    // Launches an upload as the engine does; the key it will use comes back.
    std::string Upload(const std::string& bytes, RecordingImageListener& listener, const std::string& target = "t1") {
        // Neither the command nor its arguments are deleted here, and neither is touched after
        // Execute. The listener is borrowed from the caller, who must wait for the result before
        // letting it go.
        auto* command = new CSendFileCommand();
        command->Attach(&engine_);
        auto* args = new CSendFileArgs();
        args->targetId = target;
        args->conversationType = 1;
        args->mediaType = 1;
        args->data.assign(bytes.begin(), bytes.end());
        // The buffer carries one zero byte more than the length says: "abc" gives 4 bytes with
        // length 3, and an empty file gives 1 byte with length 0. The extra byte must not reach
        // the store.
        args->data.push_back(0);
        args->length = bytes.size();
        args->cacheDir = folder_.string();
        args->listener = &listener;
        command->SetArgs(args);
        // Copied out before Execute, because the pointer is not to be used once the command is
        // running.
        std::string key = command->Key();
        command->Execute();
        return key;
    }

    // The default target differs from the one in Upload. Files are cached per conversation, so a
    // download for "t2" does not find the copy the upload left under "t1" and really goes to the
    // store.
    void Download(const std::string& url, RecordingImageListener& listener, const std::string& target = "t2") {
        auto* command = new CDownFileCommand();
        command->Attach(&engine_);
        auto* args = new CDownFileArgs();
        args->targetId = target;
        args->conversationType = 1;
        args->mediaType = 1;
        args->url = url;
        args->cacheDir = folder_.string();
        args->listener = &listener;
        command->SetArgs(args);
        command->Execute();
    }

    // MediaFilePath creates the folder as it builds the path, so checks on the result have to ask
    // for the file and not for its folder.
    std::string CachePath(const std::string& name, const std::string& target = "t2") {
        return Kestwin::MediaFilePath(folder_.string(), kTransferUser, 1, target, 1, name);
    }
    // No value means there is no partial name for the address, no such file, or no way to read it.
    // An empty file still gives a value, so has_value() tells whether something was kept.
    std::optional<std::string> PartialFile(const std::string& url) {
        auto path = Kestwin::PartialDownloadPath(url);
        if (!path || !base::exists(*path)) return std::nullopt;
        auto bytes = base::readFile(*path);
        if (!bytes) return std::nullopt;
        return *std::move(bytes);
    }

    fs::path folder_;
    standin::FileStoreServer store_;
    // Holds a reference to store_, which therefore has to be declared before it.
    TransferEngine engine_{store_};
};

TEST_F(FileTransferTest, ImageUploadedWithExactBytesThenDownloadedWithResume) {
    const std::string image = Pattern(10000);
    RecordingImageListener up;
    const std::string key = Upload(image, up);
    ASSERT_TRUE(up.Wait());
    const std::string url = store_.UrlFor(key);
    EXPECT_EQ(up.Code(), 0);
    EXPECT_EQ(up.Text(), url);
    // The order matters: first the token, then, once the file is stored, the address.
    EXPECT_EQ(engine_.Topics(), (std::vector<std::string>{"qnTkn qos 0 type 1", "qnUrl qos 0 type 1"}));

    // What went over the wire, byte for byte, and what the store kept.
    auto uploads = store_.Uploads();
    ASSERT_EQ(uploads.size(), 1u);
    // Rebuilds the request from the same parts and compares all of it, which works only while
    // BuildUploadRequest gives the same bytes for the same input.
    EXPECT_EQ(uploads[0].request,
              Kestwin::BuildUploadRequest("127.0.0.1", store_.Port(), kUploadToken, key, "image_jpeg", image));
    EXPECT_EQ(uploads[0].token, kUploadToken);
    EXPECT_EQ(uploads[0].fileName, key);
    EXPECT_EQ(uploads[0].contentType, "image_jpeg");
    EXPECT_EQ(store_.File(key), image);
    // The sender keeps a copy in the cache of its own conversation, named by the upload key.
    EXPECT_EQ(base::readFile(Kestwin::MediaFilePath(folder_.string(), kTransferUser, 1, "t1", 1, key)), image);

    // Progress: 1, 2, rising values up to 99 at most, then 100.
    auto progress = up.Progress();
    // 1, 2, at least one value for the transfer, and 100.
    ASSERT_GE(progress.size(), 4u);
    EXPECT_EQ(progress[0], 1);
    EXPECT_EQ(progress[1], 2);
    EXPECT_EQ(progress.back(), 100);
    // Leaves out the final 100. The first round compares progress[2] with the 2 before it, so
    // values may repeat but never fall.
    for (size_t i = 2; i + 1 < progress.size(); ++i) {
        EXPECT_LE(progress[i], 99);
        EXPECT_GE(progress[i], progress[i - 1]);
    }

    // A download cut after 1000 bytes keeps them for the next one.
    store_.CutDownloadsAfter(1000);
    RecordingImageListener first;
    Download(url, first);
    ASSERT_TRUE(first.Wait());
    EXPECT_EQ(first.Code(), 30002);
    // The cache name must not appear for an incomplete file, or the next download would take it
    // for a finished one.
    EXPECT_FALSE(base::exists(CachePath(key)));
    EXPECT_EQ(PartialFile(url), image.substr(0, 1000));

    store_.CutDownloadsAfter(std::nullopt);
    RecordingImageListener second;
    Download(url, second);
    ASSERT_TRUE(second.Wait());
    EXPECT_EQ(second.Code(), 0);
    EXPECT_EQ(second.Text(), CachePath(key));
    EXPECT_EQ(base::readFile(CachePath(key)), image);
    // Once the file is complete, the partial one is gone, so a later download cannot resume from
    // it.
    EXPECT_FALSE(PartialFile(url));
    auto downloads = store_.Downloads();
    ASSERT_EQ(downloads.size(), 2u);
    // -1 stands for a request without a range. The second starts at 1000 because offsets count
    // from 0 and bytes 0 to 999 are already kept.
    EXPECT_EQ(downloads[0].rangeStart, -1);
    EXPECT_EQ(downloads[1].rangeStart, 1000);
    // The line breaks on both sides make this match a whole header line, with an open end after
    // "1000-".
    EXPECT_NE(downloads[1].head.find("\r\nRange: bytes=1000-\r\n"), std::string::npos);
    auto progress2 = second.Progress();
    ASSERT_FALSE(progress2.empty());
    EXPECT_EQ(progress2.front(), 1);
    EXPECT_EQ(progress2.back(), 100);

    // Already in the cache: answered at once, no traffic.
    RecordingImageListener third;
    Download(url, third);
    ASSERT_TRUE(third.Wait());
    EXPECT_EQ(third.Code(), 0);
    EXPECT_EQ(third.Text(), CachePath(key));
    EXPECT_EQ(store_.Downloads().size(), 2u);
}

// On failure the listener gets the local path in place of the address, though no file remains
// there. The store's own status comes through as the code (401), while a failed query passes on
// the code it was given. In the "qnUrl" case the store already has the file, and the local copy
// still has to go.
TEST_F(FileTransferTest, UploadFailuresReportTheCodeWithTheLocalPathAndKeepNoCopy) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string token;
        std::string failTopic;
        int failCode;
        int expected;
    } cases[] = {
        {"token refused by the file store", "abc", "wrong", "", 0, 401},
        {"token request failed", "abc", kUploadToken, "qnTkn", 30003, 30003},
        {"address request failed", "abc", kUploadToken, "qnUrl", 30002, 30002},
        {"empty file", "", kUploadToken, "", 0, 32002},
    };
    for (const auto& c : cases) {
        // One engine serves all cases, so each round sets all three values; otherwise a failing
        // topic would carry over into the next case.
        engine_.token = c.token;
        engine_.failTopic = c.failTopic;
        engine_.failCode = c.failCode;
        RecordingImageListener listener;
        const std::string key = Upload(c.bytes, listener);
        ASSERT_TRUE(listener.Wait()) << c.name;
        const std::string local = Kestwin::MediaFilePath(folder_.string(), kTransferUser, 1, "t1", 1, key);
        EXPECT_EQ(listener.Code(), c.expected) << c.name;
        EXPECT_EQ(listener.Text(), local) << c.name;
        EXPECT_FALSE(base::exists(local)) << c.name;
        EXPECT_EQ(listener.Results(), 1) << c.name;
    }
}

// A sign-out cancels the uploads under way: one the file store holds fails at once,
// asks for no address and keeps no copy; an upload started after the cancel goes.
TEST_F(FileTransferTest, CancelledUploadsFailAtOnceAndLaterOnesGo) {
    store_.HoldUploads(true);
    RecordingImageListener held;
    const std::string key = Upload(Pattern(20000), held);
    // The request has to be at the store before the cancel, or the test might cancel an upload
    // that has not yet started.
    ASSERT_TRUE(store_.WaitForUploads(1, std::chrono::seconds(10)));
    Kestwin::CancelUploads();
    ASSERT_TRUE(held.Wait());
    // Only failure is required here; the exact code is left open.
    EXPECT_NE(held.Code(), 0);
    // The address is asked for after the upload, so a cancelled one stops at the token request.
    EXPECT_EQ(engine_.Topics(), std::vector<std::string>{"qnTkn qos 0 type 1"});
    EXPECT_FALSE(base::exists(Kestwin::MediaFilePath(folder_.string(), kTransferUser, 1, "t1", 1, key)));

    // With the hold still on, the later upload would get no answer and its wait would run out.
    store_.HoldUploads(false);
    RecordingImageListener later;
    Upload(Pattern(100), later);
    ASSERT_TRUE(later.Wait());
    EXPECT_EQ(later.Code(), 0);
}

// Each case changes how the store answers and names the code the listener gets. The cut case
// receives 1000 bytes, but the store does not offer ranges, so they could not be continued and are
// not kept.
TEST_F(FileTransferTest, DownloadFailures) {
    store_.PutFile("f.bin", Pattern(5000));
    struct Case {
        const char* name;
        std::string key;
        std::function<void(standin::FileStoreServer&)> knobs;
        int expected;
        bool partialKept;
    } cases[] = {
        {"missing file", "missing.bin", [](auto&) {}, 404, false},
        {"no length", "f.bin", [](auto& s) { s.SetOmitLength(true); }, 32002, false},
        {"dropped before answering", "f.bin", [](auto& s) { s.DropNextRequests(1); }, 30002, false},
        {"cut without ranges", "f.bin",
         [](auto& s) {
             s.SetAcceptRanges(false);
             s.CutDownloadsAfter(1000);
         },
         30002, false},
    };
    for (const auto& c : cases) {
        // The store is shared by the cases, so these settings go back to normal before each one.
        // The dropped request needs no reset, as its count of one is used up by that case.
        store_.SetOmitLength(false);
        store_.SetAcceptRanges(true);
        store_.CutDownloadsAfter(std::nullopt);
        c.knobs(store_);
        const std::string url = store_.UrlFor(c.key);
        RecordingImageListener listener;
        Download(url, listener);
        ASSERT_TRUE(listener.Wait()) << c.name;
        EXPECT_EQ(listener.Code(), c.expected) << c.name;
        EXPECT_FALSE(base::exists(CachePath(c.key))) << c.name;
        // Three cases share the address of "f.bin", so a partial file left by one would turn the
        // next into a ranged request.
        EXPECT_EQ(PartialFile(url).has_value(), c.partialKept) << c.name;
    }
}

TEST_F(FileTransferTest, WholeBodyAnswerToARangedRequestIsNotCountedTwice) {
    const std::string file = Pattern(5000);
    store_.PutFile("g.bin", file);
    const std::string url = store_.UrlFor("g.bin");
    // Bytes kept from an earlier attempt; the server then ignores the range.
    ASSERT_TRUE(base::writeFileAtomic(*Kestwin::PartialDownloadPath(url), std::string(1000, 'x'), 0600));
    // The store will send all 5000 bytes although the client asks for those from 1000 on.
    store_.SetIgnoreRange(true);
    RecordingImageListener listener;
    Download(url, listener);
    ASSERT_TRUE(listener.Wait());
    EXPECT_EQ(listener.Code(), 0);
    // The kept bytes are all 'x', unlike the pattern. Appending the full answer to them would give
    // 6000 bytes with a wrong start, so only a restart from zero passes.
    EXPECT_EQ(base::readFile(CachePath("g.bin")), file);
    ASSERT_EQ(store_.Downloads().size(), 1u);
    // Shows that the client did ask for a range, so the case in question was really reached.
    EXPECT_EQ(store_.Downloads()[0].rangeStart, 1000);
}

TEST_F(FileTransferTest, TwoDownloadsOfOneAddressNeverInterleave) {
    const std::string file = Pattern(30000);
    store_.PutFile("h.bin", file);
    const std::string url = store_.UrlFor("h.bin");
    store_.HoldDownloads(true);
    RecordingImageListener a, b;
    Download(url, a);
    // The first download must be at the store, and so hold its slot, before the second starts;
    // otherwise either could be the one that waits.
    ASSERT_TRUE(store_.WaitForDownloads(1, std::chrono::seconds(10)));
    Download(url, b);
    // The second waits for the first rather than fetching beside it.
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         CDownFileCommand::WaitingForSlot() < 1 && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::yield();
    // The loop above ends on the count or after ten seconds, and this check tells which. The hold
    // stays on until here, so the first cannot finish before the second is seen waiting.
    EXPECT_EQ(CDownFileCommand::WaitingForSlot(), 1);
    store_.ReleaseDownloads();
    ASSERT_TRUE(a.Wait());
    ASSERT_TRUE(b.Wait());
    EXPECT_EQ(a.Code(), 0);
    EXPECT_EQ(b.Code(), 0);
    EXPECT_EQ(base::readFile(CachePath("h.bin")), file);
    EXPECT_EQ(store_.Downloads().size(), 1u);  // the second found the finished file
}

TEST_F(FileTransferTest, UnsafeNamesNeverLeaveTheCache) {
    // "%2F" in the last segment is cached under "_".
    store_.PutFile("a/b.amr", "voice");
    RecordingImageListener listener;
    Download(store_.UrlFor("a%2Fb.amr"), listener);
    ASSERT_TRUE(listener.Wait());
    EXPECT_EQ(listener.Code(), 0);
    // The store knows the file as "a/b.amr", while the cache name has no slash: the same two steps
    // of decoding and replacing as in the media path test.
    EXPECT_EQ(fs::path(listener.Text()).filename(), "a_b.amr");

    // A target id that would climb out of the cache, and an address without a file
    // name, give no cache path and no traffic.
    for (const auto& [url, target] : std::vector<std::pair<std::string, std::string>>{
             {store_.UrlFor("x.jpg"), "../../evil"}, {store_.UrlFor(""), "t2"}}) {
        RecordingImageListener refused;
        Download(url, refused, target);
        ASSERT_TRUE(refused.Wait());
        EXPECT_NE(refused.Code(), 0) << url << " " << target;
    }
    EXPECT_FALSE(base::exists(folder_ / "evil"));
    // The one request is the voice file above; the two refused downloads added none.
    EXPECT_EQ(store_.Downloads().size(), 1u);

    // The partial file of a URL full of "/" and ".." stays one name in its folder.
    auto partial = Kestwin::PartialDownloadPath("http://h/../../../etc/passwd");
    ASSERT_TRUE(partial);
    // Had a slash been kept, the parent would be some other folder than the partial one.
    EXPECT_EQ(fs::path(*partial).parent_path(), folder_ / "partial");
}

}  // namespace

namespace {

// The whole way: token and address over a real channel to the stand-in messaging
// server (answered on the channel thread), the file over the transfer threads.
class FileTransferLoopbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        Kestwin::ResetTransferAddressCacheForTesting();
        // No override here: partial files go to the folder the channel itself uses, which is part
        // of what this test covers.
        Kestwin::SetPartialDownloadFolderForTesting(std::nullopt);
        folder_ = fs::temp_directory_path() / ("h12-loopback-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        ASSERT_TRUE(store_.Start());
        store_.AcceptToken(kUploadToken);
        // Both handlers are registered before the loop starts, so the first query already finds
        // them.
        loop_.messaging.RegisterQueryHandler("qnTkn", [](const standin::Session&, const standin::Request&) {
            auto out = Kestwin::PbcEnv::Process().New("GetQNupTokenOutput");
            out->SetInteger("deadline", int64_t(0));
            out->SetString("token", kUploadToken);
            standin::QueryReply reply;
            reply.payload = out->Serialize();
            return reply;
        });
        // Runs on another thread than the test and reads store_ through this, so the fixture has
        // to outlive the running loop.
        loop_.messaging.RegisterQueryHandler("qnUrl", [this](const standin::Session&, const standin::Request& r) {
            auto in = Kestwin::PbcEnv::Process().Decode("GetQNdownloadUrlInput", r.payload.data(), r.payload.size());
            auto out = Kestwin::PbcEnv::Process().New("AddUnpushPeriodInput");
            out->SetString("startTime", store_.UrlFor(in ? in->String("key") : ""));
            standin::QueryReply reply;
            reply.payload = out->Serialize();
            return reply;
        });
        ASSERT_TRUE(loop_.Start(folder_, kTransferUser));
        ChannelSetUploadServer("127.0.0.1", store_.Port());
    }
    void TearDown() override {
        // The loop stops first because its address handler uses the store.
        loop_.Stop();
        store_.Stop();
        fs::remove_all(folder_);
    }

    fs::path folder_;
    standin::FileStoreServer store_;
    // Declared last and so destroyed first, while the store its handler refers to still exists.
    CommandLoopback loop_;
};

TEST_F(FileTransferLoopbackTest, UploadGivesAnAddressThatDownloadsWithResume) {
    const std::string image = Pattern(20000);
    RecordingImageListener up;
    auto* send = new CSendFileCommand();
    send->Attach(&loop_.engine);
    auto* sendArgs = new CSendFileArgs();
    sendArgs->targetId = "teacher-1";
    sendArgs->conversationType = 1;
    sendArgs->mediaType = 1;
    sendArgs->data.assign(image.begin(), image.end());
    sendArgs->data.push_back(0);
    sendArgs->length = image.size();
    sendArgs->cacheDir = loop_.engine.cacheDir;
    sendArgs->listener = &up;
    send->SetArgs(sendArgs);
    const std::string key = send->Key();
    send->Execute();
    ASSERT_TRUE(up.Wait());
    // Stops the test on failure, because the text is used below as the address to download.
    ASSERT_EQ(up.Code(), 0);
    EXPECT_EQ(up.Text(), store_.UrlFor(key));
    EXPECT_EQ(store_.File(key), image);
    ASSERT_EQ(loop_.Requests("qnTkn").size(), 1u);
    ASSERT_EQ(loop_.Requests("qnUrl").size(), 1u);
    // The key the client asked an address for is the one it uploaded under, read back from the
    // bytes that crossed the channel.
    EXPECT_EQ(CommandLoopback::Decode("GetQNdownloadUrlInput", loop_.Requests("qnUrl")[0].payload).String("key"), key);

    // The sender's conversation already holds the local copy under the key; another
    // conversation downloads the address, cut once and resumed from the channel's
    // cache folder.
    store_.CutDownloadsAfter(7000);
    // Attempt 0 finds the copy of "teacher-1" and sends nothing, attempt 1 for "teacher-2" is cut
    // after 7000 bytes, and attempt 2 fetches the rest.
    for (int attempt = 0; attempt < 3; ++attempt) {
        RecordingImageListener down;
        auto* command = new CDownFileCommand();
        command->Attach(&loop_.engine);
        auto* args = new CDownFileArgs();
        args->targetId = attempt == 0 ? "teacher-1" : "teacher-2";
        args->conversationType = 1;
        args->mediaType = 1;
        args->url = up.Text();
        args->cacheDir = loop_.engine.cacheDir;
        args->listener = &down;
        command->SetArgs(args);
        command->Execute();
        // Each round has its own listener on the stack, so the result must be in before the round
        // ends.
        ASSERT_TRUE(down.Wait());
        if (attempt == 0) {
            EXPECT_EQ(down.Code(), 0);
            EXPECT_EQ(base::readFile(down.Text()), image);
            EXPECT_TRUE(store_.Downloads().empty());
        } else if (attempt == 1) {
            EXPECT_EQ(down.Code(), 30002);
            // Lifted only now: attempt 0 never reached the store, so the cut was still in force
            // for attempt 1.
            store_.CutDownloadsAfter(std::nullopt);
        } else {
            EXPECT_EQ(down.Code(), 0);
            EXPECT_EQ(base::readFile(down.Text()), image);
        }
    }
    // Attempts 1 and 2 only. The second asks from 7000, which leaves 13000 of the 20000 bytes to
    // fetch.
    ASSERT_EQ(store_.Downloads().size(), 2u);
    EXPECT_EQ(store_.Downloads()[1].rangeStart, 7000);
}

}  // namespace
