// The stand-in messaging server, spoken to by a plain blocking client that writes
// frames with the engine's frame classes and cuts the answers with its reader.
#include "standin/messaging/MessagingServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "messaging/wire/CKmtpConnect.h"
#include "messaging/wire/CKmtpPublish.h"
#include "messaging/wire/CKmtpPublishAck.h"
#include "messaging/wire/CKmtpQuery.h"
#include "messaging/wire/CKmtpSimpleAck.h"
#include "messaging/wire/KmtpCutFrame.h"
#include "messaging/wire/KmtpReader.h"
#include "messaging/wire/ResultCodes.h"

using namespace Kestwin;
using standin::MessagingServer;
using standin::QueryReply;

namespace {

// A blocking test client; every read gives up after two seconds.
class Client {
public:
    // A failed connect is only remembered in connected_, for the test to check. The receive
    // timeout turns a missing answer into a failed expectation instead of a test that hangs.
    explicit Client(uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        timeval limit{2, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~Client() { ::close(fd_); }

    bool Connected() const { return connected_; }
    // MSG_NOSIGNAL makes a write to a connection the server has closed return an error. Without it
    // SIGPIPE would end the whole test process.
    void Send(const CKmtpPackage& frame) { ::send(fd_, frame.Data(), frame.Length(), MSG_NOSIGNAL); }
    void SendRaw(const std::vector<uint8_t>& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

    // The next frame, unscrambled; null when the connection ended or nothing came.
    std::unique_ptr<KmtpFrame> Next() {
        // Buffered bytes are tried before the socket, because one recv may bring several frames
        // and reading first could wait for bytes that are already here. An unfinished frame
        // carries over to the next call through buffer_ and partial_.
        for (;;) {
            KmtpCutResult cut = KmtpCutFrame(buffer_, partial_);
            if (cut.frame) {
                cut.frame->Unscramble();
                return std::move(cut.frame);
            }
            unsigned char chunk[4096];
            ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            // Zero (the connection ended) and -1 (timeout or error) both become null here; Ended()
            // is what tells them apart.
            if (n <= 0) return nullptr;
            raw_.insert(raw_.end(), chunk, chunk + n);
            buffer_.Write(chunk, size_t(n));
        }
    }
    // True when the server ended the connection (rather than merely staying silent).
    bool Ended() {
        // Looks only at the socket and takes a byte if one is there, so read the expected frames
        // with Next() first. A timeout gives -1 and so counts as not ended.
        unsigned char byte;
        return ::recv(fd_, &byte, 1, 0) == 0;
    }
    // No complete frame within 100 ms (bytes of an incomplete one stay buffered).
    bool Silent() {
        // 100000 microseconds are the 100 ms. A frame that does arrive is consumed and lost to the
        // test. An ended connection also counts as silent, since Next() returns null for it too.
        timeval shortLimit{0, 100000};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &shortLimit, sizeof shortLimit);
        bool none = Next() == nullptr;
        timeval limit{2, 0};
        // Puts the two-second limit back, or later reads would give up after 100 ms.
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        return none;
    }
    // Every byte Next() has received, still scrambled and never trimmed, so tests can count the
    // bytes of a frame that did not arrive whole.
    std::vector<uint8_t> raw_;

private:
    int fd_;
    bool connected_ = false;
    KwRingBuffer buffer_;
    std::unique_ptr<KmtpFrame> partial_;
};

struct ConnAck {
    // Stays 0xFFFF when no CONNACK came, which keeps a dropped link apart from a refusal with a
    // status.
    uint16_t status = 0xFFFF;
    std::string userId;
};

ConnAck SignIn(Client& client, const std::string& key, const std::string& token) {
    client.Send(CKmtpConnect("com.x.app", "dev1", key, token, 2, true));
    auto frame = client.Next();
    ConnAck ack;
    if (!frame || frame->type != KMTP_CONNACK) return ack;
    KmtpReader reader(frame->body.data(), frame->body.size());
    reader.GetU16(ack.status);
    std::optional<std::string> user;
    reader.GetString(user);
    // A CONNACK without a user id leaves the optional empty, which becomes an empty string here.
    ack.userId = user.value_or("");
    return ack;
}

// Each test gets its own running server with two users under one application key: tok1 signs in
// alice and tok2 signs in bob. Frames are kept from before the start, so the first CONNECT is
// already in the log.
class MessagingServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_.KeepReceivedFrames(true);
        ASSERT_TRUE(server_.Start());
        server_.AddAccount("key1", "tok1", "alice");
        server_.AddAccount("key1", "tok2", "bob");
    }
    MessagingServer server_;
};

TEST_F(MessagingServerTest, ConnectChecksKeyAndToken) {
    struct Case {
        const char* key;
        const char* token;
        uint16_t status;
        const char* user;
    };
    // An unknown token gives 4, while a known token under the wrong key gives 5, so the two
    // refusals stay distinguishable.
    const Case cases[] = {
        {"key1", "tok1", 0, "alice"}, {"key1", "tok2", 0, "bob"}, {"key1", "nope", 4, ""}, {"other", "tok1", 5, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "/" + c.token);
        Client client(server_.Port());
        ASSERT_TRUE(client.Connected());
        ConnAck ack = SignIn(client, c.key, c.token);
        EXPECT_EQ(ack.status, c.status);
        EXPECT_EQ(ack.userId, c.user);
        // A refused client is disconnected by the server.
        if (c.status != 0) {
            EXPECT_TRUE(client.Ended());
        }
    }
}

TEST_F(MessagingServerTest, TokensAddedLaterAreAccepted) {
    server_.AddAccount("key1", "fresh", "carol");
    Client client(server_.Port());
    EXPECT_EQ(SignIn(client, "key1", "fresh").userId, "carol");
    server_.RemoveToken("fresh");
    // A new connection is needed to see the removal, since a token is presented in CONNECT. The
    // removed token is then refused with 4, like one that never existed.
    Client again(server_.Port());
    EXPECT_EQ(SignIn(again, "key1", "fresh").status, 4);
}

TEST_F(MessagingServerTest, WrongProtocolVersionIsRefused) {
    Client client(server_.Port());
    CKmtpConnect frame("com.x.app", "dev1", "key1", "tok1", 2, true);
    // The version byte follows the protocol name (2 + 6 bytes) in the body, which
    // starts after header, check byte and one length byte; bodies are scrambled.
    std::vector<uint8_t> bytes(frame.Data(), frame.Data() + frame.Length());
    // The offset is 3 + 8 = 11 and would move if the length took more than one byte. XOR with 3 ^
    // 4 = 7 turns a 3 into a 4 or a 4 into a 3, and does so under a XOR mask as well, so nothing
    // has to be unscrambled first.
    bytes[3 + 8] ^= 3 ^ 4;
    client.SendRaw(bytes);
    auto ack = client.Next();
    ASSERT_TRUE(ack);
    KmtpReader reader(ack->body.data(), ack->body.size());
    uint16_t status = 0;
    reader.GetU16(status);
    EXPECT_EQ(status, 1);
}

TEST_F(MessagingServerTest, PublishIsAcknowledgedWithTheHandlersStatusAtAnyQos) {
    // A fixed clock makes the dates exact: 1700000000042 ms must arrive as 1700000000 seconds and
    // 42 milliseconds.
    server_.SetTimeSource([] { return int64_t{1700000000} * 1000 + 42; });
    server_.RegisterPublishHandler("grpMsgP", [](const standin::Session& session, const standin::Request& request) {
        // 20407 comes back only if the handler was given both the right session and the right
        // target.
        return uint16_t(session.userId == "alice" && request.targetId == "g1" ? 20407 : 0);
    });
    Client client(server_.Port());
    ASSERT_EQ(SignIn(client, "key1", "tok1").status, 0);
    struct Case {
        const char* topic;
        uint8_t qos;
        uint16_t id;
        uint16_t status;
    };
    // The first case has no handler for its topic and uses qos 0, yet must still be acknowledged,
    // with status 0.
    for (const Case& c : {Case{"ppMsgP", 0, 9, 0}, Case{"grpMsgP", 1, 10, 20407}}) {
        client.Send(CKmtpPublish(c.id, reinterpret_cast<const uint8_t*>("x"), 1, c.topic, "g1", c.qos, nullptr));
        auto ack = client.Next();
        ASSERT_TRUE(ack);
        EXPECT_EQ(ack->type, KMTP_PUBACK);
        KmtpReader reader(ack->body.data(), ack->body.size());
        uint16_t id = 0, status = 0, millis = 0;
        uint32_t date = 0;
        ASSERT_TRUE(reader.GetU16(id) && reader.GetU32(date) && reader.GetU16(status) && reader.GetU16(millis));
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(date, 1700000000u);
        EXPECT_EQ(millis, 42);
    }
    auto frames = server_.Received();
    // The log holds the CONNECT and then the two publishes, so index 1 is the first publish. No
    // wait is needed, because a request is recorded before its answer is written.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_TRUE(frames[1].tagValid);
    EXPECT_EQ(frames[2].topic, "grpMsgP");
}

TEST_F(MessagingServerTest, QueryIsAnsweredByItsTopicHandlerAndConfirmed) {
    server_.RegisterQueryHandler("userInf", [](const standin::Session& session, const standin::Request& request) {
        QueryReply reply;
        // The reply is built from the session's user, the target and the payload, so "bob->u9:p"
        // shows that all three reached the handler.
        reply.payload = session.userId + "->" + request.targetId + ":" + request.payload;
        reply.qos = 1;
        return reply;
    });
    Client client(server_.Port());
    ASSERT_EQ(SignIn(client, "key1", "tok2").status, 0);
    const uint8_t payload[] = {'p'};
    for (const char* topic : {"userInf", "other"}) {
        client.Send(CKmtpQuery(5, payload, 1, topic, "u9", 1, nullptr));
        auto ack = client.Next();
        ASSERT_TRUE(ack);
        EXPECT_EQ(ack->type, KMTP_QUERYACK);
        KmtpReader reader(ack->body.data(), ack->body.size());
        // Status starts at 9 so that a value never read can't pass for the expected 0.
        uint16_t id = 0, status = 9;
        uint32_t date = 0;
        ASSERT_TRUE(reader.GetU16(id) && reader.GetU32(date) && reader.GetU16(status));
        std::string rest(reinterpret_cast<const char*>(reader.Rest()), reader.Remaining());
        EXPECT_EQ(id, 5);
        EXPECT_EQ(status, 0);
        if (std::string(topic) == "userInf") {
            EXPECT_EQ(ack->qos, 1);
            EXPECT_EQ(rest, "bob->u9:p");
        } else {
            // Topics without a handler answer the smallest valid payload.
            EXPECT_EQ(ack->qos, 0);
            EXPECT_EQ(rest, std::string("\x08\x00", 2));
        }
    }
    client.Send(CKmtpSimpleAck<KMTP_QUERYCON>(5));
    // QUERYCON gets no answer the client could read, so the test waits on the server's count
    // before it looks at the log.
    ASSERT_TRUE(server_.WaitFor([&] { return server_.CountReceived(KMTP_QUERYCON) == 1; }));
    EXPECT_EQ(server_.Received().back().messageId, 5);
}

TEST_F(MessagingServerTest, PingIsAnsweredUnlessWithheld) {
    Client client(server_.Port());
    ASSERT_EQ(SignIn(client, "key1", "tok1").status, 0);
    client.SendRaw({0xC0, 0xC0, 0x00});
    auto pong = client.Next();
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->type, KMTP_PINGRESP);
    // The PINGRESP is the last three bytes received, so its first byte sits at size - 3. The size
    // check comes first to keep that index from wrapping below zero.
    EXPECT_EQ(client.raw_.size() >= 3 && client.raw_[client.raw_.size() - 3] == 0xD0, true);
    server_.WithholdPingResponse(true);
    client.SendRaw({0xC0, 0xC0, 0x00});
    EXPECT_TRUE(client.Silent());
}

TEST_F(MessagingServerTest, ClientDisconnectEndsTheConnection) {
    Client client(server_.Port());
    ASSERT_EQ(SignIn(client, "key1", "tok1").status, 0);
    client.Send(CKmtpSimpleAck<KMTP_DISCONNECT>(DisconnectStatus::kLogout));
    EXPECT_TRUE(client.Ended());
    auto frames = server_.Received();
    EXPECT_EQ(frames.back().type, KMTP_DISCONNECT);
    EXPECT_EQ(frames.back().status, 4);
    // The client may see the link end before the server has updated its list of connections, hence
    // the wait.
    EXPECT_TRUE(server_.WaitFor([&] { return server_.Connections().empty(); }));
}

TEST_F(MessagingServerTest, PushesReachOnlyTheirConnectionAndServerDisconnectCloses) {
    Client alice(server_.Port()), bob(server_.Port());
    ASSERT_EQ(SignIn(alice, "key1", "tok1").status, 0);
    ASSERT_EQ(SignIn(bob, "key1", "tok2").status, 0);
    int aliceConnection = 0;
    // The optional is dereferenced unchecked, which relies on both clients having signed in above,
    // so that each listed connection has a session.
    for (int id : server_.Connections())
        if (server_.SessionOf(id)->userId == "alice") aliceConnection = id;
    ASSERT_NE(aliceConnection, 0);
    server_.Push(aliceConnection, "s_msg", "bob", 1, "hi", 33);
    auto push = alice.Next();
    ASSERT_TRUE(push);
    EXPECT_EQ(push->type, KMTP_PUBLISH);
    EXPECT_EQ(push->qos, 1);
    KmtpReader reader(push->body.data(), push->body.size());
    std::optional<std::string> topic, target;
    uint16_t id = 0;
    // Fields must be read in wire order, and && stops at the first failed read. The first 12 bytes
    // are passed over unchecked; what remains after the id is the payload.
    ASSERT_TRUE(reader.Skip(8) && reader.Skip(4) && reader.GetString(topic) && reader.GetString(target) &&
                reader.GetU16(id));
    EXPECT_EQ(topic, "s_msg");
    EXPECT_EQ(target, "bob");
    EXPECT_EQ(id, 33);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reader.Rest()), reader.Remaining()), "hi");
    EXPECT_TRUE(bob.Silent());

    alice.Send(CKmtpPublishAck(33));
    // A client's PUBACK draws no answer either, so its arrival is checked on the server's side.
    ASSERT_TRUE(server_.WaitFor([&] { return server_.CountReceived(KMTP_PUBACK) == 1; }));

    server_.SendDisconnect(aliceConnection, DisconnectStatus::kServerKick);
    auto bye = alice.Next();
    ASSERT_TRUE(bye);
    EXPECT_EQ(bye->type, KMTP_DISCONNECT);
    EXPECT_TRUE(alice.Ended());
    EXPECT_TRUE(bob.Silent());
}

TEST_F(MessagingServerTest, ACutUserIsDroppedAndTurnedAwayUntilTheCutEnds) {
    Client alice(server_.Port()), bob(server_.Port());
    ASSERT_EQ(SignIn(alice, "key1", "tok1").status, 0);
    ASSERT_EQ(SignIn(bob, "key1", "tok2").status, 0);
    // Ten minutes is far longer than the test runs, so the cut can't lapse before the second
    // sign-in is tried.
    server_.CutUser("alice", std::chrono::minutes(10));
    EXPECT_TRUE(alice.Ended());
    Client again(server_.Port());
    EXPECT_EQ(SignIn(again, "key1", "tok1").status, 0xFFFF);  // no answer: the link just ends
    EXPECT_TRUE(bob.Silent());
    // A cut of no length ends the earlier one.
    server_.CutUser("alice", std::chrono::milliseconds(0));
    Client later(server_.Port());
    EXPECT_EQ(SignIn(later, "key1", "tok1").userId, "alice");
}

TEST_F(MessagingServerTest, DropAtByteCutsTheNextFrameAndCloses) {
    Client client(server_.Port());
    // Set before the CONNECT goes out, so the CONNACK, the first frame the server writes, is the
    // one cut.
    server_.DropAtByteOfNextFrame(4);
    client.Send(CKmtpConnect("com.x.app", "dev1", "key1", "tok1", 2, true));
    // Four bytes don't complete the frame and then the link ends, so there is no frame to return,
    // while raw_ still shows how many bytes came.
    EXPECT_EQ(client.Next(), nullptr);
    EXPECT_EQ(client.raw_.size(), 4u);
}

TEST_F(MessagingServerTest, ForcedStatusesHeldAnswersAndPieces) {
    // With a count of 1 the first sign-in uses the status up, and the next client gets in
    // normally.
    server_.ForceConnAckStatus(ConnAckStatus::kServerUnavailable, 1);
    {
        Client refused(server_.Port());
        EXPECT_EQ(SignIn(refused, "key1", "tok1").status, 3);
    }
    Client client(server_.Port());
    ASSERT_EQ(SignIn(client, "key1", "tok1").status, 0);

    server_.ForcePubAckStatus(405, 1);
    server_.HoldAnswers(true);
    client.Send(CKmtpPublish(1, nullptr, 0, "ppMsgP", "u2", 1, nullptr));
    EXPECT_TRUE(client.Silent());
    // This only affects answers still to come. The held one goes out with ReleaseHeldAnswers,
    // called before the second publish so that the PUBACKs arrive in the order the statuses are
    // compared in.
    server_.HoldAnswers(false);
    server_.SetPieceSize(3);
    server_.ReleaseHeldAnswers();
    client.Send(CKmtpPublish(2, nullptr, 0, "ppMsgP", "u2", 1, nullptr));
    std::vector<uint16_t> statuses;
    for (int i = 0; i < 2; ++i) {
        auto ack = client.Next();
        ASSERT_TRUE(ack);
        KmtpReader reader(ack->body.data(), ack->body.size());
        uint16_t id = 0, status = 0;
        uint32_t date = 0;
        reader.GetU16(id);
        reader.GetU32(date);
        reader.GetU16(status);
        statuses.push_back(status);
    }
    // The forced status applied once, to the held answer; the second PUBACK came in
    // 3-byte writes and still arrived whole. (How many reads the client needed depends
    // on timing, so the writes are counted where they are made.)
    EXPECT_EQ(statuses, (std::vector<uint16_t>{405, 0}));
    // A PUBACK body is 2 + 4 + 2 + 2 = 10 bytes, which alone takes four writes of 3 bytes, so a
    // single PUBACK sent in pieces already passes 2.
    EXPECT_GT(server_.PiecesWritten(), 2u);
}

TEST_F(MessagingServerTest, SplitFrameKeepsLaterFramesBehindItsRest) {
    Client client(server_.Port());
    ASSERT_EQ(SignIn(client, "key1", "tok1").status, 0);
    // raw_ already holds the CONNACK, so only the growth from here on is compared with the split
    // position.
    size_t before = client.raw_.size();
    server_.SplitNextFrameAt(5);
    client.Send(CKmtpPublish(1, nullptr, 0, "ppMsgP", "u2", 1, nullptr));
    client.Send(CKmtpPublish(2, nullptr, 0, "ppMsgP", "u2", 1, nullptr));
    // Both publishes must have reached the server before silence means anything; otherwise the
    // second PUBACK might merely not be due yet.
    ASSERT_TRUE(server_.WaitFor([&] { return server_.CountReceived(KMTP_PUBLISH) == 2; }));
    EXPECT_TRUE(client.Silent());
    // Exactly 5 bytes shows that the second PUBACK was kept back and not written into the gap of
    // the first.
    EXPECT_EQ(client.raw_.size() - before, 5u);
    server_.ReleaseSplitFrame();
    // The 5 bytes read during Silent() are still buffered, so the released rest completes the
    // PUBACK for 1, and the one for 2 follows.
    for (uint16_t expected : {1, 2}) {
        auto ack = client.Next();
        ASSERT_TRUE(ack);
        KmtpReader reader(ack->body.data(), ack->body.size());
        uint16_t id = 0;
        reader.GetU16(id);
        EXPECT_EQ(id, expected);
    }
}

}  // namespace

namespace {

TEST_F(MessagingServerTest, AWaitSeesAnEventThatCameWhileItsConditionWasChecked) {
    Client client(server_.Port());
    ASSERT_TRUE(client.Connected());
    int checks = 0;
    const auto started = std::chrono::steady_clock::now();
    // The first check races the server: a frame is recorded (and the server's pass
    // ends) after the check has looked and before the wait begins.
    bool seen = server_.WaitFor(
        [&] {
            // The first call takes the other path: it causes the event itself and still returns
            // false. Only a wait that notices events from during the check will call again
            // promptly; one that merely sleeps until the next event would run to its limit.
            if (checks++ > 0) return server_.CountReceived(KMTP_PINGREQ) == 1;
            client.SendRaw({kKmtpPingRequest.begin(), kKmtpPingRequest.end()});
            EXPECT_NE(client.Next(), nullptr);  // PINGRESP: the request is recorded
            // Gives the server time to finish its pass, so that no late notification wakes the
            // waiter by chance and hides a lost event.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return false;
        },
        std::chrono::seconds(20));
    EXPECT_TRUE(seen);
    // Woken by the event, not by the end of the wait.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST_F(MessagingServerTest, FramesAreKeptOnlyWhenAsked) {
    // The fixture switched logging on, so it has to be switched off before the sign-in.
    server_.KeepReceivedFrames(false);
    Client client(server_.Port());
    ASSERT_EQ(SignIn(client, "key1", "tok1").status, 0);
    EXPECT_TRUE(server_.Received().empty());
    EXPECT_EQ(server_.CountReceived(KMTP_CONNECT), 1u);  // counted all the same
    server_.KeepReceivedFrames(true);
    client.SendRaw({kKmtpPingRequest.begin(), kKmtpPingRequest.end()});
    ASSERT_NE(client.Next(), nullptr);
    // Only the ping is there: switching logging on does not bring back the earlier CONNECT. Having
    // read the PINGRESP, the test knows the request is already recorded.
    ASSERT_EQ(server_.Received().size(), 1u);
    EXPECT_EQ(server_.Received()[0].type, KMTP_PINGREQ);
}

}  // namespace
