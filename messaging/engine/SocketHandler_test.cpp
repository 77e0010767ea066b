// The socket layer: the output queue, connect and close through the select pass, and
// the order of work inside one pass. Loopback sockets only; the sockets' clock is
// manual.
#include "messaging/engine/SocketHandler.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "messaging/engine/DetachedThread.h"
#include "messaging/engine/KwHeaderList.h"
#include "messaging/engine/TcpSocket.h"
#include "messaging/engine/testing/Loopback.h"
#include "platform/base/Clock.h"

using namespace Kestwin;

namespace {

// A TCP socket that records its events.
class RecordingSocket : public TcpSocket {
public:
    using TcpSocket::TcpSocket;
    std::vector<std::string> events;
    std::string received;
    int sendBufferBytes = 0;

    void OnOptions(int fd) override {
        if (sendBufferBytes) setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBufferBytes, sizeof sendBufferBytes);
    }
    void OnConnect() override { events.push_back("connect"); }
    void OnConnectFailed() override { events.push_back("connect-failed"); }
    void OnDisconnect() override { events.push_back("disconnect"); }
    // Records only: the sockets live on the tests' stacks, so nothing may free them here.
    void OnDelete() override { events.push_back("delete"); }
    // Recorded before the base class runs, so a disconnect found by the read stands after it in
    // events.
    void OnRead() override {
        events.push_back("read");
        TcpSocket::OnRead();
    }
    void OnWrite() override {
        events.push_back("write");
        TcpSocket::OnWrite();
    }
    void OnReceive(const unsigned char* data, size_t length) override {
        received.append(reinterpret_cast<const char*>(data), length);
    }
    size_t Count(const std::string& event) const { return std::count(events.begin(), events.end(), event); }
};

class SocketLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        listener_ = loopback::Listen(8, port_);
        ASSERT_GE(listener_, 0);
    }
    void TearDown() override {
        if (peer_ >= 0) ::close(peer_);
        ::close(listener_);
    }
    // Runs passes on the test's own thread until pred holds. The predicate is asked first, so one
    // that already holds costs no pass. The limit is 5 real seconds, whatever clock_ shows.
    bool Pump(const std::function<bool()>& pred) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            handler_.SelectMs(5);
        }
        return true;
    }
    // Connects the socket and accepts its peer.
    void Connect(RecordingSocket& socket) {
        // Open comes before Add because AddWaiting turns away a socket without a descriptor. The
        // kernel finishes the handshake from the listen queue, so accept can wait until the
        // connect has been announced.
        ASSERT_TRUE(socket.Open("127.0.0.1", port_));
        handler_.Add(&socket);
        ASSERT_TRUE(Pump([&] { return socket.Count("connect") == 1; }));
        peer_ = ::accept(listener_, nullptr, nullptr);
        ASSERT_GE(peer_, 0);
    }

    // Connects with kernel buffers of 4 KB at both ends, so large writes go out in parts.
    void ConnectThroughSmallBuffers(RecordingSocket& socket) {
        socket.sendBufferBytes = 4096;
        Connect(socket);
        int small = 4096;
        setsockopt(peer_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }

    // Moves only when a test advances it, so no connect time-out fires by chance in a slow run.
    base::ManualClock clock_;
    SocketHandler handler_;
    int listener_ = -1;
    int peer_ = -1;
    uint16_t port_ = 0;
};

TEST_F(SocketLayerTest, ConnectCompletesThroughWriteReadinessThenAnnouncesIt) {
    RecordingSocket socket(handler_, clock_);
    Connect(socket);
    // The connect's write readiness comes first; the connect is announced in the same
    // or a later pass, once.
    ASSERT_GE(socket.events.size(), 2u);
    // Holds because the non-blocking connect goes through EINPROGRESS; one that completed at once
    // would reach CheckConnects with no output queued and record no write.
    EXPECT_EQ(socket.events.front(), "write");
    EXPECT_EQ(socket.Count("connect"), 1u);
    EXPECT_TRUE(socket.Connected());
    EXPECT_FALSE(socket.Connecting());
}

TEST_F(SocketLayerTest, HostNamesAreNotResolved) {
    RecordingSocket socket(handler_, clock_);
    // The text becomes a SocketAddress that is not Valid, so Open refuses before creating a
    // descriptor and Fd() stays -1.
    EXPECT_FALSE(socket.Open("localhost", port_));
    EXPECT_TRUE(socket.CloseRequested());
    EXPECT_EQ(socket.Fd(), -1);
}

TEST(KwHeaderListTest, FindsTheFirstEqualNameAndCutsTexts) {
    KwHeaderList headers;
    headers.Append("Content-Length", 14, "1000", 4);
    // The given length decides, not the terminator: 5 of the 8 characters are kept.
    headers.Append("Accept-Ranges", 13, "bytesXYZ", 5);
    headers.Append("Content-Length", 14, "2000", 4);
    EXPECT_STREQ(headers.Find("Content-Length"), "1000");
    EXPECT_STREQ(headers.Find("Accept-Ranges"), "bytes");
    EXPECT_EQ(headers.Find("content-length"), nullptr);
    EXPECT_EQ(headers.Find("Range"), nullptr);
}

TEST(DetachedThreadTest, RunsTheBodyOnAnotherThread) {
    auto ran = std::make_shared<std::promise<std::thread::id>>();
    auto id = ran->get_future();
    // The thread owns what it touches: it may still be ending when the test does.
    ASSERT_TRUE(StartDetachedThread([ran] { ran->set_value(std::this_thread::get_id()); }));
    ASSERT_EQ(id.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_NE(id.get(), std::this_thread::get_id());
    EXPECT_FALSE(StartDetachedThread(nullptr));
}

TEST(SocketAddressTest, DottedTextOnlyAndResolutionOnRequest) {
    EXPECT_TRUE(SocketAddress("127.0.0.1", 80).Valid());
    EXPECT_EQ(SocketAddress("127.0.0.1", 8080).Port(), 8080);
    EXPECT_FALSE(SocketAddress("localhost", 80).Valid());
    EXPECT_FALSE(SocketAddress("", 80).Valid());
    EXPECT_TRUE(SocketAddress().Valid());
    EXPECT_EQ(SocketAddress::ResolveIPv4("10.1.2.3"), "10.1.2.3");
    auto local = SocketAddress::ResolveIPv4("localhost");
    ASSERT_TRUE(local.has_value());
    // Finds the text at position 0 or not at all, which makes this a prefix test; any loopback
    // address beginning so will do.
    EXPECT_EQ(local->rfind("127.", 0), 0u);
    std::string error;
    // The .invalid top-level domain is reserved never to resolve, so the failure does not depend
    // on a name someone might register.
    EXPECT_FALSE(SocketAddress::ResolveIPv4("no-such-host.invalid", &error).has_value());
    EXPECT_FALSE(error.empty());
}

TEST_F(SocketLayerTest, SendQueuesWhatTheKernelDoesNotTakeInBlocksAndFlushesInOrder) {
    RecordingSocket socket(handler_, clock_);
    ConnectThroughSmallBuffers(socket);
    std::string data(50000, 0);
    // The pattern repeats every 251 bytes, a prime, so bytes lost or moved by a distance that is
    // not a multiple of it show up in the final comparison.
    for (size_t i = 0; i < data.size(); ++i) data[i] = char(i % 251);
    ASSERT_EQ(socket.SendBuf(reinterpret_cast<const unsigned char*>(data.data()), data.size()), 0);
    size_t queued = socket.QueuedBytes();
    // Both bounds are needed: some bytes went out directly and some stayed, so the test covers the
    // split inside one send.
    ASSERT_GT(queued, 0u);
    ASSERT_LT(queued, data.size());
    // Every block but the last is full.
    auto blocks = socket.QueuedBlocks();
    size_t total = 0;
    for (auto it = blocks.begin(); it != blocks.end(); ++it) {
        total += *it;
        if (std::next(it) != blocks.end()) {
            EXPECT_EQ(*it, TcpSocket::kBlockSize);
        }
    }
    EXPECT_EQ(total, queued);
    EXPECT_TRUE(socket.WatchWrite());

    // A later send is queued behind, never ahead.
    ASSERT_EQ(socket.SendBuf(reinterpret_cast<const unsigned char*>("tail"), 4), 0);
    std::string got;
    ASSERT_TRUE(Pump([&] {
        char buffer[65536];
        // Must not block: this same thread runs the passes that send the rest.
        ssize_t n = ::recv(peer_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) got.append(buffer, size_t(n));
        return got.size() == data.size() + 4;
    }));
    EXPECT_TRUE(got == data + "tail");
    EXPECT_EQ(socket.QueuedBytes(), 0u);
    EXPECT_FALSE(socket.WatchWrite());
}

// Frames written behind wait for the channel thread's pass, which writes them outside
// the socket's lock while a sender on another thread goes on queueing, behind and at
// once mixed, through kernel buffers too small to take a pass's writes whole: every
// byte arrives once and in the order sent.
TEST_F(SocketLayerTest, FramesWrittenBehindGoOutInOrderWhileAnotherThreadSends) {
    RecordingSocket socket(handler_, clock_);
    ConnectThroughSmallBuffers(socket);
    auto bytes = [](const std::string& text) { return reinterpret_cast<const unsigned char*>(text.data()); };

    ASSERT_EQ(socket.SendBehind(bytes("a"), 1), 0);
    EXPECT_EQ(socket.QueuedBytes(), 1u);  // nothing written on the sender's thread
    EXPECT_TRUE(socket.WatchWrite());
    ASSERT_EQ(socket.SendBuf(bytes("b"), 1), 0);
    EXPECT_EQ(socket.QueuedBytes(), 2u);  // queued behind, never ahead

    std::string sent = "ab";
    // Each item has its number and 0 to 96 dots, so item 100 carries 3. Lost, repeated or swapped
    // pieces then change the text.
    for (int i = 0; i < 3000; ++i) sent += "<" + std::to_string(i) + std::string(size_t(i % 97), '.') + ">";
    std::atomic<bool> failed{false};
    std::thread sender([&] {
        size_t at = 2;
        for (int i = 0; at < sent.size(); ++i) {
            // Pieces run from 1 to 200 bytes and then start over at 1, cut at the end to what is
            // left. The first two bytes were sent above.
            const size_t length = std::min<size_t>(sent.size() - at, 1 + size_t(i % 200));
            const std::string piece = sent.substr(at, length);
            // Pieces 0, 3, 6 and so on go through SendBuf, the two after each through SendBehind.
            if ((i % 3 ? socket.SendBehind(bytes(piece), length) : socket.SendBuf(bytes(piece), length)) != 0)
                failed = true;
            at += length;
        }
    });
    std::string got;
    const bool all = Pump([&] {
        char buffer[65536];
        ssize_t n = ::recv(peer_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) got.append(buffer, size_t(n));
        // At least, not exactly: surplus bytes end the pump and fail the comparison below instead
        // of running out the time.
        return got.size() >= sent.size();
    });
    sender.join();
    EXPECT_TRUE(all);
    EXPECT_FALSE(failed);
    EXPECT_TRUE(got == sent);
    EXPECT_EQ(socket.QueuedBytes(), 0u);
    EXPECT_FALSE(socket.WatchWrite());
}

TEST_F(SocketLayerTest, PeerCloseGivesOneDisconnectAndNoFurtherRead) {
    RecordingSocket socket(handler_, clock_);
    Connect(socket);
    ::send(peer_, "abc", 3, 0);
    ASSERT_TRUE(Pump([&] { return socket.received == "abc"; }));
    ::close(peer_);
    // Keeps TearDown from closing the number a second time.
    peer_ = -1;
    ASSERT_TRUE(Pump([&] { return socket.Count("disconnect") == 1; }));
    size_t reads = socket.Count("read");
    // These extra passes would bring out a second report. There is none, because the released
    // socket has left the map.
    for (int i = 0; i < 5; ++i) handler_.SelectMs(5);
    EXPECT_EQ(socket.Count("disconnect"), 1u);
    EXPECT_EQ(socket.Count("read"), reads);
    EXPECT_EQ(socket.Count("delete"), 1u);
    EXPECT_FALSE(handler_.Valid(&socket));
    // -2 is what Send answers for a socket that is neither connecting nor ready.
    EXPECT_EQ(socket.SendBuf(reinterpret_cast<const unsigned char*>("x"), 1), -2);
}

TEST_F(SocketLayerTest, CloseRequestedElsewhereFlushesThenShutsThenCloses) {
    RecordingSocket socket(handler_, clock_);
    Connect(socket);
    ASSERT_EQ(socket.SendBuf(reinterpret_cast<const unsigned char*>("bye"), 3), 0);
    // The 3 bytes fit the kernel buffer, so the queue is empty: one pass shuts the write side and
    // a later one closes. The peer then reads 3 bytes and the end of the stream.
    socket.SetCloseAndDelete();
    ASSERT_TRUE(Pump([&] { return socket.Count("delete") == 1; }));
    EXPECT_EQ(socket.Fd(), -1);
    EXPECT_FALSE(handler_.Valid(&socket));
    char buffer[8];
    EXPECT_EQ(::recv(peer_, buffer, sizeof buffer, 0), 3);
    EXPECT_EQ(::recv(peer_, buffer, sizeof buffer, 0), 0);
}

TEST_F(SocketLayerTest, ConnectThatNeverCompletesFailsAfterFiveSeconds) {
    // A listener whose queue is full drops further handshakes, so a connect to it
    // stays under way.
    uint16_t fullPort = 0;
    int full = loopback::Listen(0, fullPort);
    sockaddr_in addr = loopback::Address(fullPort);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        // Connect results are not checked: the fillers are only there to take up the queue,
        // whether or not each handshake completes.
        fillers.push_back(fd);
    }
    RecordingSocket socket(handler_, clock_);
    ASSERT_TRUE(socket.Open("127.0.0.1", ntohs(addr.sin_port)));
    handler_.Add(&socket);
    handler_.SelectMs(5);
    if (!socket.Connecting()) {
        for (int fd : fillers) ::close(fd);
        ::close(full);
        GTEST_SKIP() << "the kernel completed the connect; no way to keep one pending here";
    }
    // 4 seconds is short of the 5 the connect is given and must leave it pending; the next second
    // reaches the limit exactly.
    clock_.advance(4);
    handler_.SelectMs(0);
    EXPECT_EQ(socket.Count("connect-failed"), 0u);
    clock_.advance(1);
    handler_.SelectMs(0);
    EXPECT_EQ(socket.Count("connect-failed"), 1u);
    EXPECT_FALSE(socket.Connecting());
    // One more pass checks that the time-out was disarmed and the failure is not reported twice.
    handler_.SelectMs(0);
    EXPECT_EQ(socket.Count("connect"), 0u);
    EXPECT_EQ(socket.Count("connect-failed"), 1u);
    for (int fd : fillers) ::close(fd);
    ::close(full);
}

}  // namespace
