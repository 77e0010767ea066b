// MessagingService: the messaging service's behaviour behind the stand-in server. It
// registers a handler for every topic the engine's commands use on a MessagingServer
// (one per query topic, in a table grouped by area, MessagingQueries*.cpp) and keeps
// per-user state: inboxes and the message log, sync times, groups, discussions, chat
// rooms, blacklists, push blocking, quiet hours, public services and follows,
// profiles and user data. A sent message is stored for its recipients,
// who are told at once when online (a "s_ntf" notification, or by knob the message
// itself as "s_msg"), and, by knob, echoed to the sender's other connections. The
// teachers it is given (those the application server lists) answer every private
// message, and a parent's message in a discussion they belong to.
//
// The service must outlive the server's handlers (stop the server first). Handlers
// run on the server thread; the set-up and observation methods may be called from any
// thread (one lock guards the state).
#pragma once

#include <cstdint>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "standin/messaging/MessagingServer.h"

namespace standin {

class MessagingService {
public:
    // What a teacher answers to a private message.
    static constexpr const char* kTeacherReply = "{\"content\":\"收到，谢谢家长！\"}";

    // One stored message, as the server hands it out (DownStreamMessage).
    struct Message {
        std::string fromUserId;
        int type = 1;
        std::string groupId;  // types 2 to 4: the conversation's id
        std::string toId;     // the conversation target as the sender addressed it
        std::string classname;
        std::string content;
        int64_t dataTime = 0;
        int64_t status = 0;
    };
    struct Discussion {
        std::string name;
        std::string admin;
        std::vector<std::string> members;
        int openStatus = 0;
    };
    // What a public service sends back when a menu item is clicked: a message of this
    // type name and body.
    struct ServiceAnswer {
        std::string classname, content;
    };
    struct PublicService {
        std::string mpid, name, type;  // type "mc" or "mp"
        int64_t time = 0;
        // extra: the profile's content JSON; when it is an object, its "follow" is
        // written for the user who asks.
        std::string portraitUrl, extra;
        std::map<std::string, ServiceAnswer> clickAnswers = {};  // by menu item id
    };
    struct Profile {
        std::string name, portrait;
    };

    explicit MessagingService(MessagingServer& server);
    MessagingService(const MessagingService&) = delete;
    MessagingService& operator=(const MessagingService&) = delete;

    // ---- set-up ----
    void SetTimeSource(std::function<int64_t()> nowMs);
    // The time source's now, in milliseconds.
    int64_t NowMs() const;
    void AddProfile(const std::string& userId, const std::string& name, const std::string& portrait);
    // Asked first for a user's profile at each query (the application server's own
    // record, so a changed portrait is seen at once); nullopt falls back to AddProfile's.
    void SetProfileLookup(std::function<std::optional<Profile>(const std::string& userId)> lookup);
    // A teacher: a user with a profile who answers every private message.
    void AddTeacher(const std::string& userId, const std::string& name, const std::string& portrait);
    void AddGroupMembers(const std::string& groupId, const std::vector<std::string>& members);
    // A discussion that exists before anyone asks for it (replaces one of the same id).
    void AddDiscussion(const std::string& discussionId, const Discussion& discussion);
    void AddChatRoomMember(const std::string& roomId, const std::string& userId);
    void AddPublicService(const PublicService& service);
    // The user has turned off new-message notifications for a conversation, as if
    // they had asked for it: `kind` "P" (private) or "D" (discussion).
    void BlockPush(const std::string& userId, const std::string& kind, const std::string& target);
    // A pull answer holds messages up to about this many bytes, then tells the client
    // that more are waiting (a notification), so it pulls again.
    static constexpr size_t kDefaultPullAnswerLimit = 1024 * 1024;
    void SetPullAnswerLimit(size_t bytes);
    // Delivery to online recipients: false (default) a "s_ntf" notification, true the
    // message itself ("s_msg", QoS 1, sync bit set).
    void PushMessagesDirectly(bool direct);
    // The chat room's own sender is sent their message too.
    void EchoChatRoomToSender(bool echo);
    // A sent message is echoed to the sender's other connections (off by default: a
    // sign-in through the application server leaves a user one connection).
    void EchoToSendersOtherConnections(bool echo);
    // Every send to this target is answered with this verdict (0 removes the rule).
    void SetSendVerdict(const std::string& targetId, uint16_t verdict);
    // The next `count` sends to this target are answered with this verdict; later
    // ones go through again (a refusal the user answers by resending).
    void RefuseSends(const std::string& targetId, uint16_t verdict, int count);
    // A text message with exactly this text is taken, then its sender's link is cut
    // for `duration` (the server's CutUser), so a demonstration can show the
    // connection lost and found again.
    void CutLinkOnText(const std::string& text, std::chrono::milliseconds duration);
    // The next `count` answers of teachers come `delay` later (real time), as a
    // teacher takes a while to write back.
    void DelayTeacherAnswers(std::chrono::milliseconds delay, int count);
    // Every query on this topic is answered with this status and no data (0 removes).
    void SetQueryVerdict(const std::string& topic, uint16_t status);
    // The file store that upload tokens ("qnTkn") are for and download addresses
    // ("qnUrl") point at, as "host:port".
    void SetFileStore(const std::string& downloadAddress);
    // Called with each upload token as it is issued, so the file store can accept it.
    void SetUploadTokenListener(std::function<void(const std::string& token)> listener);
    // Stores a message for `toUser` as if another user had sent it, and tells toUser
    // (a chat-room message, type 4, goes to the room's messages).
    void Deliver(const std::string& toUser, Message message);

    // ---- observation ----
    std::vector<Message> Inbox(const std::string& userId) const;
    std::vector<std::string> Groups(const std::string& userId) const;
    std::map<std::string, Discussion> Discussions() const;
    // The profile a "userInf" query about the user answers with.
    std::optional<Profile> ProfileOf(const std::string& userId) const;
    // The public service of that id in the catalogue parents search, if it is there.
    std::optional<PublicService> PublicServiceOf(const std::string& serviceId) const;
    std::vector<std::string> Blacklist(const std::string& userId) const;
    bool PushBlocked(const std::string& userId, const std::string& kind, const std::string& target) const;
    std::pair<std::string, int> QuietHours(const std::string& userId) const;
    std::set<std::string> Follows(const std::string& userId) const;
    std::string UserData(const std::string& userId) const;
    std::set<std::string> ChatRoomMembers(const std::string& roomId) const;
    std::vector<std::pair<std::string, int>> Relations() const;
    std::string LastUserInfoUpload() const;
    // The commands ("KW:PSCmd") the user sent to public services, as "<service> <cmd>
    // <data>", in order.
    std::vector<std::string> PublicServiceCommands(const std::string& userId) const;
    // Upload tokens issued so far (the file store accepts only these).
    std::vector<std::string> IssuedUploadTokens() const;

    // Conversation type of a send topic ("ppMsgP" 1, "pdMsgN" 2 ...); 0 when not one.
    static int TypeOfSendTopic(const std::string& topic);

private:
    // A query as its handler sees it: who asks, on which topic, about what.
    struct Query {
        const Session& session;
        const std::string& user;  // the asking session's user
        const std::string& topic;
        const std::string& target;  // the request's target id
        const std::string& payload;
    };
    using QueryHandler = QueryReply (MessagingService::*)(const Query&);
    struct QueryRoute;

    int64_t NextTime();
    // The lookup's profile, else the one set up; with the lock held.
    std::optional<Profile> FindProfile(const std::string& userId) const;
    uint16_t OnSend(const Session& session, const Request& request);
    // Registers one handler per query topic (the table is in MessagingService.cpp).
    void RegisterQueries();
    // Runs a topic's handler under the lock, unless a verdict is set for the topic.
    QueryReply Answer(QueryHandler handler, const Session& session, const Request& request);

    // ---- query handlers, one per topic, with the lock held ----
    // messages (MessagingQueriesMessages.cpp)
    QueryReply PullMessages(const Query& q);
    QueryReply PullChatRoom(const Query& q);
    QueryReply History(const Query& q);
    QueryReply AddRelation(const Query& q);
    // discussions, groups and chat rooms (MessagingQueriesGroups.cpp)
    QueryReply DiscussionInfo(const Query& q);
    QueryReply CreateDiscussion(const Query& q);
    QueryReply InviteToDiscussion(const Query& q);
    QueryReply QuitDiscussion(const Query& q);
    QueryReply RenameDiscussion(const Query& q);
    QueryReply EvictFromDiscussion(const Query& q);
    QueryReply OpenDiscussion(const Query& q);
    QueryReply ChangeDiscussion(const Query& q, const std::function<void(Discussion&)>& change);
    QueryReply CompareGroups(const Query& q);
    QueryReply ReplaceGroups(const Query& q);
    QueryReply JoinGroups(const Query& q);
    QueryReply ExitGroups(const Query& q);
    QueryReply JoinChatRoom(const Query& q);
    QueryReply ExitChatRoom(const Query& q);
    // account: profiles, blacklist, push blocking, quiet hours, user data
    // (MessagingQueriesAccount.cpp)
    QueryReply UserInfo(const Query& q);
    QueryReply AddToBlacklist(const Query& q);
    QueryReply RemoveFromBlacklist(const Query& q);
    QueryReply BlacklistStatus(const Query& q);
    QueryReply GetBlacklist(const Query& q);
    QueryReply BlockPushing(const Query& q);
    QueryReply UnblockPushing(const Query& q);
    QueryReply PushingStatus(const Query& q);
    QueryReply AddQuietHours(const Query& q);
    QueryReply DeleteQuietHours(const Query& q);
    QueryReply QueryQuietHours(const Query& q);
    QueryReply SetUserData(const Query& q);
    QueryReply GetUserData(const Query& q);
    QueryReply UploadUserInfo(const Query& q);
    QueryReply SingleSignOnToken(const Query& q);
    // public services and the file store (MessagingQueriesServices.cpp)
    QueryReply Follow(const Query& q);
    QueryReply Unfollow(const Query& q);
    QueryReply PullFollowed(const Query& q);
    QueryReply SearchServices(const Query& q);
    QueryReply UploadToken(const Query& q);
    QueryReply DownloadAddress(const Query& q);

    void StoreAndNotify(const std::string& toUser, const Message& message);
    void PushTo(const std::string& userId, const std::string& topic, const std::string& target, uint8_t qos,
                const std::string& payload, int exceptConnection = 0);
    std::string Encode(const Message& message) const;
    // The teacher's answer, now or (by knob) later.
    void AnswerAsTeacher(const std::string& teacher, int type, const std::string& target,
                         std::vector<std::string> recipients);
    // The teacher answers a parent's message in a private chat (type 1, to the parent)
    // or in a discussion (type 2, to its other members).
    void TeacherAnswers(const std::string& teacher, int type, const std::string& target,
                        const std::vector<std::string>& recipients);
    // A public service hears a command of the user's and answers a click it knows.
    void ServiceHears(const std::string& user, const std::string& serviceId, int type, const std::string& command);

    MessagingServer& server_;
    mutable std::mutex lock_;
    std::function<int64_t()> nowMs_;
    int64_t lastTime_ = 0;
    bool direct_ = false;
    size_t pullAnswerLimit_ = kDefaultPullAnswerLimit;
    bool echoRoomSender_ = false;
    bool echoSender_ = false;
    int nextDiscussion_ = 1;

    std::map<std::string, std::vector<Message>> inbox_;                     // by user
    std::vector<Message> log_;                                              // every message, for history
    std::map<std::string, std::map<std::string, std::string>> userGroups_;  // user -> id -> name
    std::map<std::string, std::set<std::string>> groupMembers_;
    std::map<std::string, Discussion> discussions_;
    std::map<std::string, std::set<std::string>> roomMembers_;
    std::map<std::string, std::vector<Message>> roomLog_;
    std::map<std::string, std::vector<std::string>> blacklist_;
    std::set<std::tuple<std::string, std::string, std::string>> blocked_;  // user, "P"/"D", target
    std::map<std::string, std::pair<std::string, int>> quiet_;
    std::vector<PublicService> catalogue_;
    std::map<std::string, std::set<std::string>> follows_;
    std::map<std::string, std::vector<std::string>> serviceCommands_;  // by user
    std::map<std::string, std::string> userData_;
    std::map<std::string, Profile> profiles_;
    std::function<std::optional<Profile>(const std::string&)> profileLookup_;
    std::set<std::string> teachers_;
    std::vector<std::pair<std::string, int>> relations_;
    std::string lastUserInfoUpload_;
    std::string fileStore_ = "127.0.0.1:1";
    std::vector<std::string> uploadTokens_;
    std::function<void(const std::string&)> uploadTokenListener_;
    std::map<std::string, uint16_t> sendVerdicts_;
    std::map<std::string, std::pair<uint16_t, int>> refusals_;  // target -> verdict, sends left
    std::string cutText_;
    std::chrono::milliseconds cutDuration_{0};
    std::chrono::milliseconds answerDelay_{0};
    int answerDelayCount_ = 0;
    std::map<std::string, uint16_t> queryVerdicts_;
};

}  // namespace standin
