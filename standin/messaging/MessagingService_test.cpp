// The messaging service behind the stand-in server, spoken to by plain blocking
// clients: a send reaches its recipients (notification or the message itself), the
// sender's other connections see it echoed (by knob), the sample teacher answers, chat rooms
// notify their members, and the service's own verdicts refuse sends it must refuse.
#include "standin/messaging/MessagingService.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "messaging/wire/CKmtpConnect.h"
#include "messaging/wire/CKmtpPublish.h"
#include "messaging/wire/CKmtpQuery.h"
#include "messaging/wire/KmtpCutFrame.h"
#include "messaging/wire/KmtpReader.h"
#include "messaging/wire/PbcEnv.h"
#include "platform/base/Json.h"
#include "messaging/wire/ResultCodes.h"

using namespace Kestwin;
using standin::MessagingServer;
using standin::MessagingService;

namespace {

// A frame as the client read it: type, and for PUBLISH/PUBACK/QUERYACK the fields.
struct Got {
    uint8_t type = 0;
    uint8_t qos = 0;
    std::string topic, target, payload;
    // Filled for PUBACK and QUERYACK only. A PUBLISH, any other frame or no frame leaves it 0, so
    // check the type as well where success matters.
    uint16_t status = 0;
};

// One blocking connection to the server, meant for a single thread. Reads go through Next, which
// keeps the bytes it has not used yet in buffer_ and partial_, so frames must be taken in the
// order they arrive.
class ServiceClient {
public:
    // A connect that fails is not reported here; it shows later, when SignIn gets no frame and
    // returns false.
    explicit ServiceClient(uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Limits each receive to two seconds, so a frame that never comes fails the test instead
        // of hanging it.
        timeval limit{2, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
    ~ServiceClient() { ::close(fd_); }

    // Takes the first frame on the connection as the answer and looks at its type only. A test
    // that needs the status of the CONNACK sends the connect itself and reads the frame through
    // Next.
    bool SignIn(const std::string& token) {
        Send(CKmtpConnect("com.x.app", "dev1", "key1", token, 2, true));
        auto frame = Next();
        return frame && frame->type == KMTP_CONNACK;
    }
    // MSG_NOSIGNAL turns a send on a link the server has closed into an error return; without it
    // SIGPIPE could end the whole test program.
    void Send(const CKmtpPackage& frame) { ::send(fd_, frame.Data(), frame.Length(), MSG_NOSIGNAL); }
    // The id is the caller's choice. Read drops the id of an acknowledgement, so the tests match
    // answers to sends by their order.
    void Publish(uint16_t id, const std::string& topic, const std::string& target, const std::string& payload) {
        Send(CKmtpPublish(id, reinterpret_cast<const uint8_t*>(payload.data()), payload.size(), topic, target, 1,
                          nullptr));
    }
    void Query(uint16_t id, const std::string& topic, const std::string& target, const std::string& payload) {
        Send(CKmtpQuery(id, reinterpret_cast<const uint8_t*>(payload.data()), payload.size(), topic, target, 0,
                        nullptr));
    }

    // Returns null when the receive times out, fails or finds the link closed; the caller cannot
    // tell these apart.
    std::unique_ptr<KmtpFrame> Next() {
        for (;;) {
            // Cutting comes before receiving because one receive may bring several frames; those
            // left in the buffer are handed out by later calls without waiting on the socket.
            KmtpCutResult cut = KmtpCutFrame(buffer_, partial_);
            if (cut.frame) {
                // Has to happen before the body is parsed, since Read and the tests take the
                // fields straight from it.
                cut.frame->Unscramble();
                return std::move(cut.frame);
            }
            unsigned char chunk[4096];
            ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) return nullptr;
            buffer_.Write(chunk, size_t(n));
        }
    }
    // The next frame, read into its fields; type 0 when nothing came.
    Got Read() {
        Got got;
        auto frame = Next();
        if (!frame) return got;
        got.type = frame->type;
        got.qos = frame->qos;
        KmtpReader r(frame->body.data(), frame->body.size());
        if (frame->type == KMTP_PUBLISH) {
            uint32_t date;
            uint16_t id;
            std::optional<std::string> topic, target;
            // The reader works by position: tag, date, topic, target, id, then the payload as
            // whatever remains. Date and id are not kept, but they must still be read to reach
            // what follows them.
            r.Skip(kKmtpTagLength);
            r.GetU32(date);
            r.GetString(topic);
            r.GetString(target);
            r.GetU16(id);
            // An absent topic or target becomes an empty string.
            got.topic = topic.value_or("");
            got.target = target.value_or("");
            got.payload.assign(reinterpret_cast<const char*>(r.Rest()), r.Remaining());
        } else if (frame->type == KMTP_PUBACK || frame->type == KMTP_QUERYACK) {
            uint16_t id;
            uint32_t date;
            // An acknowledgement starts with id and date, and the status comes third. CONNACK and
            // DISCONNECT carry their status first, so they are not parsed here and keep only type
            // and qos.
            r.GetU16(id);
            r.GetU32(date);
            r.GetU16(got.status);
            got.payload.assign(reinterpret_cast<const char*>(r.Rest()), r.Remaining());
        }
        return got;
    }
    // No frame within 100 ms.
    bool Silent() {
        // Shortens the receive limit for this one check; the two seconds are put back below, or
        // later reads on this client would give up too early.
        timeval shortLimit{0, 100000};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &shortLimit, sizeof shortLimit);
        // A frame that does arrive is consumed and lost, so use this only where a false result
        // fails the test.
        bool none = Next() == nullptr;
        timeval limit{2, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        return none;
    }

private:
    int fd_;
    // Both survive between calls to Next: a receive may end in the middle of a frame, and the next
    // call goes on from there.
    KwRingBuffer buffer_;
    std::unique_ptr<KmtpFrame> partial_;
};

// Builds the payload of a send. The flags travel in the field named sessionId; the tests pass 3
// for messages and 0 for public service commands.
std::string Up(const std::string& classname, const std::string& content, int flags) {
    auto m = *PbcEnv::Process().New("UpStreamMessage");
    m.SetInteger("sessionId", int64_t{flags});
    m.SetString("classname", classname);
    m.SetString("content", content);
    return m.Serialize();
}

// The result is dereferenced at once, so the type must be known and the bytes must decode;
// payload::Read, in contrast, falls back to an empty message.
PbcReadMessage Decode(const std::string& type, const std::string& bytes) {
    return std::move(*PbcEnv::Process().Decode(type, bytes.data(), bytes.size()));
}

// Gives each test its own running server with one teacher, 301, and two users, alice and bob, who
// sign in with tokA and tokB under key1.
class MessagingServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here makes the test framework skip the test body, so no client tries to
        // reach a server that did not start.
        ASSERT_TRUE(server_.Start());
        service_.AddTeacher("301", "王丽老师", "");
        server_.AddAccount("key1", "tokA", "alice");
        server_.AddAccount("key1", "tokB", "bob");
        // A frozen clock lets the tests compare exact times.
        service_.SetTimeSource([] { return int64_t{1'700'000'000'000}; });
    }
    void TearDown() override { server_.Stop(); }

    // Must be declared before service_, which is constructed from it and is destroyed first.
    MessagingServer server_;
    MessagingService service_{server_};
};

TEST_F(MessagingServiceTest, SendNotifiesTheRecipientAndEchoesToTheSendersOtherConnections) {
    service_.EchoToSendersOtherConnections(true);
    // Alice needs two connections: the echo goes to those that did not send.
    ServiceClient a1(server_.Port()), a2(server_.Port()), b(server_.Port());
    ASSERT_TRUE(a1.SignIn("tokA"));
    ASSERT_TRUE(a2.SignIn("tokA"));
    ASSERT_TRUE(b.SignIn("tokB"));
    const std::string payload = Up("KW:TxtMsg", "{\"content\":\"hi\"}", 3);
    a1.Publish(7, "ppMsgP", "bob", payload);
    Got ack = a1.Read();
    EXPECT_EQ(ack.type, KMTP_PUBACK);
    EXPECT_EQ(ack.status, 0);
    EXPECT_TRUE(a1.Silent());  // the sending connection gets no echo

    // Bob gets only a notice with a type and a time, not the message; he has to pull for the
    // content.
    Got note = b.Read();
    EXPECT_EQ(note.type, KMTP_PUBLISH);
    EXPECT_EQ(note.topic, "s_ntf");
    auto notify = Decode("NotifyMsg", note.payload);
    EXPECT_EQ(notify.Integer("type"), 1);
    EXPECT_EQ(notify.Integer("time"), 1'700'000'000'000);

    Got echo = a2.Read();
    EXPECT_EQ(echo.topic, "ppMsgP");
    EXPECT_EQ(echo.target, "bob");
    // The echo carries the same bytes Alice sent, not a rebuilt message.
    EXPECT_EQ(echo.payload, payload);

    // Bob pulls it; times are strictly increasing even with a frozen clock.
    a1.Publish(8, "ppMsgP", "bob", payload);
    ASSERT_EQ(a1.Read().status, 0);
    auto sync = *PbcEnv::Process().New("SyncRequestMsg");
    // Zero asks from the very beginning, so both messages are listed.
    sync.SetInteger("syncTime", int64_t{0});
    sync.SetInteger("ispolling", int64_t{0});
    b.Query(1, "pullMsg", "", sync.Serialize());
    Got reply;
    // The notice of the second send may reach Bob before the answer to his query, so PUBLISH
    // frames are skipped. A timeout reads as type 0, which ends the loop and fails the assertion
    // below.
    do {
        reply = b.Read();
    } while (reply.type == KMTP_PUBLISH);
    ASSERT_EQ(reply.type, KMTP_QUERYACK);
    auto list = Decode("DownStreamMessages", reply.payload);
    ASSERT_EQ(list.Size("list"), 2);
    EXPECT_EQ(list.Message("list", 0).String("fromUserId"), "alice");
    EXPECT_EQ(list.Message("list", 0).Integer("status"), 48);
    // Both sends see the clock at 1,700,000,000,000. The first message keeps that time, the second
    // is moved one millisecond on to ...001, and the list's syncTime equals that latest time.
    EXPECT_EQ(list.Message("list", 1).Integer("dataTime"), 1'700'000'000'001);
    EXPECT_EQ(list.Integer("syncTime"), 1'700'000'000'001);
}

TEST_F(MessagingServiceTest, DirectPushCarriesTheMessageAndTheTeacherAnswers) {
    service_.PushMessagesDirectly(true);
    ServiceClient a(server_.Port());
    ASSERT_TRUE(a.SignIn("tokA"));
    a.Publish(1, "ppMsgP", "301", Up("KW:TxtMsg", "{\"content\":\"hello\"}", 3));
    // The acknowledgement and the teacher's push may come in either order, so two frames are read
    // and the PUBLISH is picked out.
    Got first = a.Read(), second = a.Read();
    Got push = first.type == KMTP_PUBLISH ? first : second;
    ASSERT_EQ(push.topic, "s_msg");
    EXPECT_EQ(push.qos, 1);
    auto m = Decode("DownStreamMessage", push.payload);
    EXPECT_EQ(m.String("fromUserId"), "301");
    EXPECT_EQ(m.String("content"), MessagingService::kTeacherReply);
    EXPECT_EQ(m.Integer("status") & 1, 1);
    // Only the teacher's answer is in her inbox; her own send is not.
    EXPECT_EQ(service_.Inbox("alice").size(), 1u);
}

TEST_F(MessagingServiceTest, AParentsMessageInADiscussionIsAnsweredThereByItsTeacher) {
    service_.AddTeacher("302", "陈静老师", "");
    // The name and admin given here are what the dizInf query reports below. Teacher 301 is a
    // member too, yet only the admin, 302, answers.
    service_.AddDiscussion("class-1-alice", {"小一班", "302", {"302", "301", "alice", "bob"}, 0});
    ServiceClient a(server_.Port());
    ASSERT_TRUE(a.SignIn("tokA"));
    a.Publish(1, "pdMsgP", "class-1-alice", Up("KW:TxtMsg", "{\"content\":\"老师好\"}", 3));
    ASSERT_EQ(a.Read().status, 0);
    // Alice hears the admin's answer, once, in the discussion; Bob has both.
    auto alice = service_.Inbox("alice");
    ASSERT_EQ(alice.size(), 1u);
    EXPECT_EQ(alice[0].fromUserId, "302");
    EXPECT_EQ(alice[0].type, 2);
    EXPECT_EQ(alice[0].groupId, "class-1-alice");
    EXPECT_EQ(alice[0].content, MessagingService::kTeacherReply);
    // Each of the two messages goes to every member but its sender: Alice's to bob, 301 and 302,
    // and the answer of 302 to alice, bob and 301. That makes 1 for alice, 2 for bob, 2 for 301
    // and 1 for 302.
    EXPECT_EQ(service_.Inbox("bob").size(), 2u);
    EXPECT_EQ(service_.Inbox("301").size(), 2u);
    EXPECT_EQ(service_.Inbox("302").size(), 1u);  // the parent's message, not her own answer

    // The discussion's information names the class and the admin.
    a.Query(2, "dizInf", "class-1-alice", "");
    Got info;
    // Notices of the teacher's answer may still be queued ahead of the query's answer.
    do {
        info = a.Read();
    } while (info.type == KMTP_PUBLISH);
    ASSERT_EQ(info.status, 0);
    auto channel = Decode("ChannelInfoOutput", info.payload);
    EXPECT_EQ(channel.String("channelName"), "小一班");
    EXPECT_EQ(channel.String("adminUserId"), "302");
}

TEST_F(MessagingServiceTest, ASignInAnewKicksTheUsersLinksAndEndsHerEarlierTokens) {
    ServiceClient first(server_.Port()), other(server_.Port());
    ASSERT_TRUE(first.SignIn("tokA"));
    ASSERT_TRUE(other.SignIn("tokB"));
    server_.SignInAnew("key1", "tokA2", "alice");
    // A frame's type and its leading status.
    auto typeAndStatus = [](const std::unique_ptr<KmtpFrame>& frame) {
        // In both CONNACK and DISCONNECT the status is the first field of the body, so it is read
        // here directly instead of through Read. A missing frame gives the pair 0, 0.
        uint16_t status = 0;
        if (!frame) return std::make_pair(0, 0);
        KmtpReader(frame->body.data(), frame->body.size()).GetU16(status);
        return std::make_pair(int(frame->type), int(status));
    };
    EXPECT_EQ(typeAndStatus(first.Next()),
              std::make_pair(int(KMTP_DISCONNECT), DisconnectStatus::kServerKick));  // kicked
    EXPECT_EQ(first.Next(), nullptr);                                                // closed
    EXPECT_TRUE(other.Silent());                                                     // another user's link stays

    ServiceClient old(server_.Port()), fresh(server_.Port());
    // Sent by hand because SignIn would discard the frame whose status is checked next.
    old.Send(CKmtpConnect("com.x.app", "dev1", "key1", "tokA", 2, true));
    EXPECT_EQ(typeAndStatus(old.Next()),
              std::make_pair(int(KMTP_CONNACK), ConnAckStatus::kTokenIncorrect));  // the token is unknown now
    EXPECT_TRUE(fresh.SignIn("tokA2"));
}

TEST_F(MessagingServiceTest, ChatRoomMembersAreNotifiedAndTheServiceRefusesWhatItMust) {
    service_.AddChatRoomMember("R1", "alice");
    service_.AddChatRoomMember("R1", "bob");
    ServiceClient a(server_.Port()), b(server_.Port());
    ASSERT_TRUE(a.SignIn("tokA"));
    ASSERT_TRUE(b.SignIn("tokB"));
    a.Publish(1, "chatMsg", "R1", Up("KW:TxtMsg", "{}", 3));
    ASSERT_EQ(a.Read().status, 0);
    Got note = b.Read();
    auto notify = Decode("NotifyMsg", note.payload);
    // A chat room notice has type 2 and names the room, where the notice of a private message in
    // the first test has type 1.
    EXPECT_EQ(notify.Integer("type"), 2);
    EXPECT_EQ(notify.String("chrmId"), "R1");

    struct Case {
        const char* topic;
        const char* target;
        uint16_t verdict;
    };
    // Alice is left out of g1 on purpose, so her send to it below is refused.
    service_.AddGroupMembers("g1", {"bob"});
    // Bob blacklists Alice.
    auto black = *PbcEnv::Process().New("AddUnpushPeriodInput");
    // The id to block travels in startTime, the field many queries use for their single text.
    black.SetString("startTime", "alice");
    b.Query(2, "addBlack", "bob", black.Serialize());
    ASSERT_EQ(b.Read().type, KMTP_QUERYACK);
    service_.SetSendVerdict("u-22408", 22408);
    // Each row meets a different refusal: Bob has blocked Alice, she is not in g1, she is not in
    // room R2, d-none was never added, and u-22408 has a verdict set by the test.
    for (const Case& c : {Case{"ppMsgP", "bob", 405}, Case{"pgMsgP", "g1", 22406}, Case{"chatMsg", "R2", 23406},
                          Case{"pdMsgP", "d-none", 20406}, Case{"ppMsgP", "u-22408", 22408}}) {
        a.Publish(3, c.topic, c.target, Up("KW:TxtMsg", "{}", 3));
        EXPECT_EQ(a.Read().status, c.verdict) << c.topic << " " << c.target;
    }
    // No refused send may be stored. The chat room message Bob was notified of earlier does not
    // count in his inbox either.
    EXPECT_TRUE(service_.Inbox("bob").empty());
}

TEST_F(MessagingServiceTest, ARefusalForAFewSendsEndsAndTheNextSendIsDelivered) {
    ServiceClient a(server_.Port());
    ASSERT_TRUE(a.SignIn("tokA"));
    // The last argument is how many sends to refuse: ids 1 and 2 get 405, and id 3 goes through.
    service_.RefuseSends("bob", 405, 2);
    for (uint16_t id : {1, 2}) {
        a.Publish(id, "ppMsgP", "bob", Up("KW:TxtMsg", "{}", 3));
        EXPECT_EQ(a.Read().status, 405);
    }
    EXPECT_TRUE(service_.Inbox("bob").empty());
    a.Publish(3, "ppMsgP", "bob", Up("KW:TxtMsg", "{}", 3));
    EXPECT_EQ(a.Read().status, 0);
    EXPECT_EQ(service_.Inbox("bob").size(), 1u);
}

// A slow send is taken late, so the sender sees it sending; its teacher's answer comes
// after the acknowledgement, not with it.
TEST_F(MessagingServiceTest, ASlowSendIsTakenLateAndItsTeacherAnswersAfterIt) {
    service_.PushMessagesDirectly(true);
    // The 1 limits the delay to a single send, and the same holds for the teacher's answers below;
    // the second send relies on both being used up.
    server_.DelayPublishes(std::chrono::milliseconds(300), 1);
    service_.DelayTeacherAnswers(std::chrono::milliseconds(300), 1);
    ServiceClient a(server_.Port());
    ASSERT_TRUE(a.SignIn("tokA"));
    a.Publish(1, "ppMsgP", "301", Up("KW:TxtMsg", "{\"content\":\"hello\"}", 3));
    // Silent waits 100 ms, well inside the 300 ms delay; the next Read waits up to two seconds and
    // so catches the late acknowledgement.
    EXPECT_TRUE(a.Silent());
    Got ack = a.Read();
    EXPECT_EQ(ack.type, KMTP_PUBACK);
    EXPECT_EQ(ack.status, 0);
    Got answer = a.Read();
    EXPECT_EQ(answer.topic, "s_msg");
    EXPECT_EQ(Decode("DownStreamMessage", answer.payload).String("fromUserId"), "301");
    // Only the first send was slow: the next is acknowledged and answered at once.
    a.Publish(2, "ppMsgP", "301", Up("KW:TxtMsg", "{\"content\":\"again\"}", 3));
    // Without the delays the order of acknowledgement and answer is open, so the types are
    // compared as a set.
    Got first = a.Read(), second = a.Read();
    EXPECT_EQ(std::set<int>({first.type, second.type}), std::set<int>({KMTP_PUBACK, KMTP_PUBLISH}));
}

TEST_F(MessagingServiceTest, TheCutTextIsTakenAndThenItsSendersLinkIsCut) {
    service_.CutLinkOnText("再见", std::chrono::minutes(10));
    ServiceClient a(server_.Port());
    ASSERT_TRUE(a.SignIn("tokA"));
    // This text only begins with the cut text, so it must not cut the link; the match is on the
    // whole content.
    a.Publish(1, "ppMsgP", "bob", Up("KW:TxtMsg", R"({"content":"再见吧"})", 3));
    EXPECT_EQ(a.Read().status, 0);
    a.Publish(2, "ppMsgP", "bob", Up("KW:TxtMsg", R"({"content":"再见"})", 3));
    EXPECT_EQ(a.Read().status, 0);
    // Two stored messages show that the first text left the link up and that the second was taken
    // before the cut.
    EXPECT_EQ(service_.Inbox("bob").size(), 2u);
    ServiceClient again(server_.Port());
    // The ten minutes far outlast the test, so Alice cannot sign in on a new connection either,
    // while Bob still can.
    EXPECT_FALSE(again.SignIn("tokA"));
    ServiceClient b(server_.Port());
    EXPECT_TRUE(b.SignIn("tokB"));
}

TEST_F(MessagingServiceTest, UploadTokensAreIssuedAndDownloadAddressesPointAtTheFileStore) {
    service_.SetFileStore("127.0.0.1:7071");
    ServiceClient a(server_.Port());
    ASSERT_TRUE(a.SignIn("tokA"));
    auto ask = *PbcEnv::Process().New("GetQNdownloadUrlInput");
    ask.SetInteger("type", int64_t{1});
    a.Query(1, "qnTkn", "", ask.Serialize());
    Got token = a.Read();
    ASSERT_EQ(token.type, KMTP_QUERYACK);
    // The service records each token it hands out; at(0) throws, and so fails the test, if none
    // was issued.
    EXPECT_EQ(Decode("GetQNupTokenOutput", token.payload).String("token"), service_.IssuedUploadTokens().at(0));
    // The same request is used again, so the type set above is sent along with the key.
    ask.SetString("key", "abc.jpg");
    a.Query(2, "qnUrl", "", ask.Serialize());
    // The address is made of the file store's host and port and the key, and comes back in
    // startTime.
    EXPECT_EQ(Decode("AddUnpushPeriodInput", a.Read().payload).String("startTime"), "http://127.0.0.1:7071/abc.jpg");
}

TEST_F(MessagingServiceTest, APushBlockSetUpBeforeSignInIsWhatTheUsersQuerySees) {
    // The block is kept by user, kind and conversation id, and needs no connection of the user.
    service_.BlockPush("alice", "D", "class-1-alice");
    ServiceClient a(server_.Port());
    ASSERT_TRUE(a.SignIn("tokA"));
    auto ask = *PbcEnv::Process().New("AddUnpushPeriodInput");
    ask.SetString("startTime", "class-1-alice");
    a.Query(1, "qryDPush", "", ask.Serialize());
    // For this query the status is the answer itself, 1 for blocked and 0 for not, rather than a
    // sign of failure.
    EXPECT_EQ(a.Read().status, 1);  // blocked
    a.Query(2, "qryPPush", "", ask.Serialize());
    EXPECT_EQ(a.Read().status, 0);  // a private conversation of that id is not
    a.Query(3, "unblkDPush", "", ask.Serialize());
    ASSERT_EQ(a.Read().status, 0);
    EXPECT_FALSE(service_.PushBlocked("alice", "D", "class-1-alice"));
}

TEST_F(MessagingServiceTest, APublicServiceIsFollowedAnswersItsMenuAndIsUnfollowed) {
    MessagingService::PublicService school{
        "mp1", "阳光幼儿园", "mp", 5, "http://p/mp1.png", R"({"introduction":"hi","follow":false,"menu":[]})"};
    // Maps the data of a click to the class name and content of the message that answers it.
    school.clickAnswers["notice"] = {"KW:PSImgTxtMsg", R"({"articles":[{"title":"春游"}]})"};
    service_.AddPublicService(school);
    ServiceClient a(server_.Port()), b(server_.Port());
    ASSERT_TRUE(a.SignIn("tokA"));
    ASSERT_TRUE(b.SignIn("tokB"));
    auto text = [](const std::string& value) {
        auto m = *PbcEnv::Process().New("AddUnpushPeriodInput");
        m.SetString("startTime", value);
        return m.Serialize();
    };
    // The follow flag sits inside the JSON text of the extra field, so that text has to parse.
    auto followFlag = [](const PbcReadMessage& info) {
        return base::boolValue(*base::parseJson(info.String("extra")), "follow");
    };
    // Searches by a part of the service's name and takes the very next frame as the answer, so any
    // notices on that connection must have been read before.
    auto search = [&](ServiceClient& c) {
        auto ask = *PbcEnv::Process().New("DownUserExtendOutput");
        ask.SetInteger("nothing", int64_t{6});
        ask.SetString("info", "幼儿园");
        c.Query(9, "schMp", "", ask.Serialize());
        auto found = Decode("PullMpOutput", c.Read().payload);
        EXPECT_EQ(found.Size("info"), 1);
        auto first = found.Message("info", 0);
        return followFlag(first);
    };

    a.Query(1, "mpFollow", "", text("mp1"));
    Got followed = a.Read();
    ASSERT_EQ(followed.status, 0);
    auto follow = Decode("MPFollowOutput", followed.payload);
    auto info = follow.Message("info");
    EXPECT_EQ(info.String("name"), "阳光幼儿园");
    EXPECT_TRUE(followFlag(info));  // the account's content says so for alice only
    EXPECT_TRUE(search(a));
    // The stored content says false, so Alice's true is put in for the user who asks and the
    // account itself stays unchanged.
    EXPECT_FALSE(search(b));

    // A click the service knows is answered with its message; others only recorded.
    a.Publish(2, "pmpMsgP", "mp1", Up("KW:PSCmd", R"({"cmd":"CLICK","data":"notice"})", 0));
    a.Publish(3, "pmpMsgP", "mp1", Up("KW:PSCmd", R"({"cmd":"CLICK","data":"unknown"})", 0));
    a.Publish(4, "pmpMsgP", "mp1", Up("KW:PSCmd", R"({"cmd":"VIEW","data":"http://p/a.html"})", 0));
    // Three sends give three acknowledgements, but only the click on notice has an answer and so a
    // notice. Their order is open, so they are counted; a timeout reads as type 0 and stops the
    // loop.
    int acks = 0, notes = 0;
    while (acks < 3 || notes < 1) {
        Got g = a.Read();
        ASSERT_NE(g.type, 0);
        if (g.type == KMTP_PUBACK) ++acks;
        if (g.type == KMTP_PUBLISH && g.topic == "s_ntf") ++notes;
    }
    auto inbox = service_.Inbox("alice");
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(inbox[0].fromUserId, "mp1");
    // The answer has the conversation type that the pmp send topics map to, 8.
    EXPECT_EQ(inbox[0].type, 8);
    EXPECT_EQ(inbox[0].classname, "KW:PSImgTxtMsg");
    // Commands are recorded in the order sent, as service id, command and data, whether or not
    // they were answered.
    EXPECT_EQ(service_.PublicServiceCommands("alice"),
              (std::vector<std::string>{"mp1 CLICK notice", "mp1 CLICK unknown", "mp1 VIEW http://p/a.html"}));

    a.Query(5, "mpUnFollow", "", text("mp1"));
    ASSERT_EQ(a.Read().status, 0);
    EXPECT_FALSE(search(a));
    EXPECT_TRUE(service_.Follows("alice").empty());
}

// Needs no server or fixture, as the mapping is called on the class itself.
TEST(MessagingServiceTopics, SendTopicsMapToConversationTypes) {
    struct Case {
        const char* topic;
        int type;
    };
    // The last letter of the topics varies between rows, and names that are not send topics, such
    // as pullMsg, give 0.
    for (const Case& c :
         {Case{"ppMsgP", 1}, Case{"pdMsgN", 2}, Case{"pgMsgS", 3}, Case{"chatMsg", 4}, Case{"pcMsgP", 5},
          Case{"pmcMsgN", 7}, Case{"pmpMsgN", 8}, Case{"xMsg", 0}, Case{"pullMsg", 0}, Case{"userInf", 0}})
        EXPECT_EQ(MessagingService::TypeOfSendTopic(c.topic), c.type) << c.topic;
}

}  // namespace
