/*
 * Turns sends and queries from messaging sessions into changes of in-memory state and pushes to
 * connections. A send enters at OnSend, passes the set verdicts and the membership or blacklist
 * checks, is logged once, and goes through StoreAndNotify and PushTo to each recipient; a
 * teacher's or public service's answer then takes the same delivery path. A query enters through
 * the route table and Answer, which picks a set status or the topic's handler. One non-recursive
 * mutex guards the state: entry points lock it, and private helpers such as NextTime, FindProfile
 * and StoreAndNotify expect it held, so a helper must not call a public method that locks.
 */
#include "standin/messaging/MessagingService.h"

#include <algorithm>
#include <chrono>

#include "messaging/wire/SendTopic.h"
#include "platform/base/Json.h"
#include "standin/messaging/ServicePayloads.h"

namespace standin {

using Kestwin::PbcReadMessage;
using Kestwin::PbcWriteMessage;
using payload::New;
using payload::Read;

MessagingService::MessagingService(MessagingServer& server) : server_(server) {
    // The clock is in place before any handler is registered, because calling an empty
    // std::function throws and the first send already needs a time.
    nowMs_ = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    RegisterQueries();
    // Topics without a query route of their own are meant for this handler, which sorts out by the
    // topic whether the request is a send at all.
    server_.SetDefaultPublishHandler([this](const Session& s, const Request& r) { return OnSend(s, r); });
}

// ---- set-up and observation ----

void MessagingService::SetTimeSource(std::function<int64_t()> nowMs) {
    // The function is later called with the lock held, so it must not call back into a locking
    // method of this service. It must not be empty either. Moving the clock back does not move
    // message times back, since NextTime continues from the last one given.
    std::lock_guard<std::mutex> guard(lock_);
    nowMs_ = std::move(nowMs);
}

void MessagingService::AddProfile(const std::string& userId, const std::string& name, const std::string& portrait) {
    std::lock_guard<std::mutex> guard(lock_);
    profiles_[userId] = Profile{name, portrait};
}

void MessagingService::SetProfileLookup(std::function<std::optional<Profile>(const std::string&)> lookup) {
    // FindProfile runs the lookup with the lock held, so a lookup that calls a locking method here
    // would deadlock. An empty function switches the lookup off and leaves the profiles set up by
    // hand.
    std::lock_guard<std::mutex> guard(lock_);
    profileLookup_ = std::move(lookup);
}

int64_t MessagingService::NowMs() const {
    std::lock_guard<std::mutex> guard(lock_);
    // Reading the clock does not advance lastTime_, so after a burst of messages this can be lower
    // than the newest message's time.
    return nowMs_();
}

void MessagingService::AddTeacher(const std::string& userId, const std::string& name, const std::string& portrait) {
    std::lock_guard<std::mutex> guard(lock_);
    // Profile and teacher mark change under one lock, so no send sees a teacher whose profile is
    // not yet there.
    profiles_[userId] = Profile{name, portrait};
    teachers_.insert(userId);
}

void MessagingService::AddGroupMembers(const std::string& groupId, const std::vector<std::string>& members) {
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& m : members) {
        groupMembers_[groupId].insert(m);
        // Membership is kept both ways: OnSend checks groupMembers_, while Groups reads
        // userGroups_. A new entry uses the group id as its name, and emplace leaves a name that
        // is already there untouched.
        userGroups_[m].emplace(groupId, groupId);
    }
}

void MessagingService::AddDiscussion(const std::string& discussionId, const Discussion& discussion) {
    std::lock_guard<std::mutex> guard(lock_);
    discussions_[discussionId] = discussion;
}

void MessagingService::AddChatRoomMember(const std::string& roomId, const std::string& userId) {
    std::lock_guard<std::mutex> guard(lock_);
    // OnSend takes a room message only from a user in this set and answers others with 23406.
    roomMembers_[roomId].insert(userId);
}

void MessagingService::AddPublicService(const PublicService& service) {
    std::lock_guard<std::mutex> guard(lock_);
    // Ids are not checked for duplicates. The lookups by id stop at the first match, so a second
    // service with the same mpid stays hidden behind the first.
    catalogue_.push_back(service);
}

void MessagingService::SetPullAnswerLimit(size_t bytes) {
    std::lock_guard<std::mutex> guard(lock_);
    pullAnswerLimit_ = bytes;
}

void MessagingService::PushMessagesDirectly(bool direct) {
    std::lock_guard<std::mutex> guard(lock_);
    // Takes effect with the next delivery; messages already in an inbox are not pushed again.
    direct_ = direct;
}

void MessagingService::EchoChatRoomToSender(bool echo) {
    std::lock_guard<std::mutex> guard(lock_);
    echoRoomSender_ = echo;
}

void MessagingService::EchoToSendersOtherConnections(bool echo) {
    std::lock_guard<std::mutex> guard(lock_);
    echoSender_ = echo;
}

void MessagingService::SetSendVerdict(const std::string& targetId, uint16_t verdict) {
    std::lock_guard<std::mutex> guard(lock_);
    // Zero is what OnSend returns for a message it took, so it is never stored as a rule and
    // serves to remove one.
    if (verdict)
        sendVerdicts_[targetId] = verdict;
    else
        sendVerdicts_.erase(targetId);
}

void MessagingService::RefuseSends(const std::string& targetId, uint16_t verdict, int count) {
    std::lock_guard<std::mutex> guard(lock_);
    // A new call replaces what was left of an earlier one for the same target. A zero verdict or a
    // count of zero or less clears it.
    if (verdict && count > 0)
        refusals_[targetId] = {verdict, count};
    else
        refusals_.erase(targetId);
}

void MessagingService::CutLinkOnText(const std::string& text, std::chrono::milliseconds duration) {
    std::lock_guard<std::mutex> guard(lock_);
    // An empty text switches the cut off, since OnSend looks for a match only when cutText_ is not
    // empty.
    cutText_ = text;
    cutDuration_ = duration;
}

void MessagingService::SetQueryVerdict(const std::string& topic, uint16_t status) {
    std::lock_guard<std::mutex> guard(lock_);
    if (status)
        queryVerdicts_[topic] = status;
    else
        queryVerdicts_.erase(topic);
}

// Skips the verdict, blacklist and membership checks of OnSend, so a message can be placed for any
// user. The message is taken by value because its missing time and target are filled in here
// before it is stored.
void MessagingService::Deliver(const std::string& toUser, Message message) {
    std::lock_guard<std::mutex> guard(lock_);
    // A time the caller set is kept as it is and does not move lastTime_, so later messages may
    // get an earlier or equal time. Zero means the caller leaves the choice to NextTime.
    if (message.dataTime == 0) message.dataTime = NextTime();
    if (message.toId.empty()) message.toId = toUser;
    log_.push_back(message);
    // A room's message is the room's, whoever is told of it.
    if (message.type == 4) roomLog_[message.groupId].push_back(message);
    // Comes after the room log entry, because for type 4 this call only sends a notice and stores
    // nothing.
    StoreAndNotify(toUser, message);
}

void MessagingService::SetFileStore(const std::string& downloadAddress) {
    std::lock_guard<std::mutex> guard(lock_);
    fileStore_ = downloadAddress;
}

void MessagingService::SetUploadTokenListener(std::function<void(const std::string& token)> listener) {
    std::lock_guard<std::mutex> guard(lock_);
    uploadTokenListener_ = std::move(listener);
}

std::vector<std::string> MessagingService::IssuedUploadTokens() const {
    std::lock_guard<std::mutex> guard(lock_);
    return uploadTokens_;
}

std::vector<MessagingService::Message> MessagingService::Inbox(const std::string& userId) const {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = inbox_.find(userId);
    // Hands out a copy, so the caller can read it without the lock while the server thread goes on
    // adding messages. An unknown user gives an empty list.
    return it == inbox_.end() ? std::vector<Message>() : it->second;
}

std::vector<std::string> MessagingService::Groups(const std::string& userId) const {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> ids;
    auto it = userGroups_.find(userId);
    if (it != userGroups_.end())
        for (const auto& [id, name] : it->second) ids.push_back(id);
    return ids;
}

std::map<std::string, MessagingService::Discussion> MessagingService::Discussions() const {
    std::lock_guard<std::mutex> guard(lock_);
    return discussions_;
}

std::optional<MessagingService::Profile> MessagingService::ProfileOf(const std::string& userId) const {
    std::lock_guard<std::mutex> guard(lock_);
    // The search itself is in FindProfile, which does not lock, so that code already holding the
    // lock can use it as well.
    return FindProfile(userId);
}

std::optional<MessagingService::Profile> MessagingService::FindProfile(const std::string& userId) const {
    // The lookup has the first word even when a profile was set up by hand; its nullopt leads on
    // to profiles_, and only a miss in both gives nullopt.
    if (profileLookup_)
        if (auto found = profileLookup_(userId)) return found;
    auto it = profiles_.find(userId);
    return it == profiles_.end() ? std::nullopt : std::optional<Profile>(it->second);
}

std::optional<MessagingService::PublicService> MessagingService::PublicServiceOf(const std::string& serviceId) const {
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& s : catalogue_)
        if (s.mpid == serviceId) return s;
    return std::nullopt;
}

std::vector<std::string> MessagingService::Blacklist(const std::string& userId) const {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = blacklist_.find(userId);
    return it == blacklist_.end() ? std::vector<std::string>() : it->second;
}

void MessagingService::BlockPush(const std::string& userId, const std::string& kind, const std::string& target) {
    std::lock_guard<std::mutex> guard(lock_);
    // The set holds a triple once, so blocking the same conversation again changes nothing.
    blocked_.insert({userId, kind, target});
}

bool MessagingService::PushBlocked(const std::string& userId, const std::string& kind,
                                   const std::string& target) const {
    std::lock_guard<std::mutex> guard(lock_);
    return blocked_.count({userId, kind, target}) > 0;
}

std::pair<std::string, int> MessagingService::QuietHours(const std::string& userId) const {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = quiet_.find(userId);
    // A user without quiet hours gets an empty string and 0.
    return it == quiet_.end() ? std::pair<std::string, int>() : it->second;
}

std::set<std::string> MessagingService::Follows(const std::string& userId) const {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = follows_.find(userId);
    return it == follows_.end() ? std::set<std::string>() : it->second;
}

std::string MessagingService::UserData(const std::string& userId) const {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = userData_.find(userId);
    return it == userData_.end() ? std::string() : it->second;
}

std::set<std::string> MessagingService::ChatRoomMembers(const std::string& roomId) const {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = roomMembers_.find(roomId);
    return it == roomMembers_.end() ? std::set<std::string>() : it->second;
}

std::vector<std::pair<std::string, int>> MessagingService::Relations() const {
    std::lock_guard<std::mutex> guard(lock_);
    return relations_;
}

std::string MessagingService::LastUserInfoUpload() const {
    std::lock_guard<std::mutex> guard(lock_);
    return lastUserInfoUpload_;
}

std::vector<std::string> MessagingService::PublicServiceCommands(const std::string& userId) const {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = serviceCommands_.find(userId);
    return it == serviceCommands_.end() ? std::vector<std::string>() : it->second;
}

int MessagingService::TypeOfSendTopic(const std::string& topic) { return Kestwin::ConversationTypeOfSendTopic(topic); }

// ---- sending ----

int64_t MessagingService::NextTime() {
    // Strictly increasing, so every stored message has its own time.
    lastTime_ = std::max(nowMs_(), lastTime_ + 1);
    // With the clock standing at 1000, three calls give 1000, 1001 and 1002; if the clock then
    // falls back to 900, the next gives 1003. The lock must be held, or two messages could get the
    // same time.
    return lastTime_;
}

std::string MessagingService::Encode(const Message& message) const {
    PbcWriteMessage out = New("DownStreamMessage");
    payload::Fill(out, message);
    return out.Serialize();
}

// Reaches every connection signed in as the user except exceptConnection. A user with no
// connection gets nothing and no error, which is why StoreAndNotify stores an inbox message before
// it calls this.
void MessagingService::PushTo(const std::string& userId, const std::string& topic, const std::string& target,
                              uint8_t qos, const std::string& payload, int exceptConnection) {
    for (int connection : server_.Connections()) {
        if (connection == exceptConnection) continue;
        auto session = server_.SessionOf(connection);
        // A listed connection may have no session, so the pointer is checked before the user is
        // compared.
        if (session && session->userId == userId) server_.Push(connection, topic, target, qos, payload);
    }
}

// Two paths: a room message (type 4) is only announced, and the caller must already have put it in
// roomLog_; any other type is copied to the user's inbox and then pushed or announced.
void MessagingService::StoreAndNotify(const std::string& toUser, const Message& message) {
    if (message.type == 4) {
        // The notice carries the time to pull from: the room's messages after it, this
        // one included, are what the member's pull brings.
        PbcWriteMessage note = New("NotifyMsg");
        note.SetInteger("type", int64_t{2});
        // A room message stored at 5000 is announced with 4999.
        note.SetInteger("time", message.dataTime - 1);
        note.SetString("chrmId", message.groupId);
        PushTo(toUser, "s_ntf", "", 0, note.Serialize());
        return;
    }
    // Stored in both delivery modes and whether or not the user is connected.
    inbox_[toUser].push_back(message);
    if (direct_) {
        // The bit is set on a copy, so the message in the inbox keeps its own status.
        Message pushed = message;
        pushed.status |= 1;  // moves the receiver's sync time
        PushTo(toUser, "s_msg", "", 1, Encode(pushed));
        return;
    }
    PbcWriteMessage note = New("NotifyMsg");
    note.SetInteger("type", int64_t{1});
    // Unlike the room notice, this one carries the message's own time, not one less.
    note.SetInteger("time", message.dataTime);
    PushTo(toUser, "s_ntf", "", 0, note.Serialize());
}

void MessagingService::DelayTeacherAnswers(std::chrono::milliseconds delay, int count) {
    std::lock_guard<std::mutex> guard(lock_);
    // A negative count delays every answer, since AnswerAsTeacher counts down only from positive
    // values. With a delay of zero answers come at once and the count is not used up.
    answerDelay_ = delay;
    answerDelayCount_ = count;
}

// Called with the lock held. Without a delay the answer is stored and pushed before this returns,
// so it falls inside the handling of the message that caused it.
void MessagingService::AnswerAsTeacher(const std::string& teacher, int type, const std::string& target,
                                       std::vector<std::string> recipients) {
    if (answerDelayCount_ == 0 || answerDelay_.count() <= 0) {
        TeacherAnswers(teacher, type, target, recipients);
        return;
    }
    if (answerDelayCount_ > 0) --answerDelayCount_;
    // The task runs after the caller has let go of the lock, so it takes the lock itself; run
    // inside this call it would deadlock. It holds copies of its arguments, as the references
    // would be gone by then. The recipients are those chosen at the time of sending, so someone
    // who joins during the delay is left out.
    server_.RunLater(answerDelay_, [this, teacher, type, target, recipients = std::move(recipients)] {
        std::lock_guard<std::mutex> guard(lock_);
        TeacherAnswers(teacher, type, target, recipients);
    });
}

void MessagingService::TeacherAnswers(const std::string& teacher, int type, const std::string& target,
                                      const std::vector<std::string>& recipients) {
    Message reply;
    reply.fromUserId = teacher;
    reply.type = type;
    // In a private chat the target is the parent, so groupId stays empty; in a discussion groupId
    // and toId both hold its id.
    if (type == 2) reply.groupId = target;
    reply.toId = target;
    reply.classname = "KW:TxtMsg";
    reply.content = kTeacherReply;
    // Taken when the answer is really given, so a delayed answer is dated after messages sent in
    // the meantime.
    reply.dataTime = NextTime();
    // The same two bits OnSend sets for a message whose sessionId has both low bits on.
    reply.status = 16 | 32;
    // Logged once however many recipients there are; each of them then gets a copy in the inbox.
    log_.push_back(reply);
    for (const auto& r : recipients) StoreAndNotify(r, reply);
}

void MessagingService::ServiceHears(const std::string& user, const std::string& serviceId, int type,
                                    const std::string& command) {
    auto body = base::parseJson(command);
    // A command that is not a JSON object is dropped without a record, while the message that
    // carried it stays in the log.
    if (!body || !body->is_object()) return;
    const std::string cmd = base::stringOrEmpty(*body, "cmd");
    const std::string data = base::stringOrEmpty(*body, "data");
    // Recorded before the command is examined, so commands other than CLICK and clicks without an
    // answer are listed too. A CLICK on item "m2" of service "s1" becomes "s1 CLICK m2".
    serviceCommands_[user].push_back(serviceId + " " + cmd + " " + data);
    if (cmd != "CLICK") return;
    auto service =
        std::find_if(catalogue_.begin(), catalogue_.end(), [&](const PublicService& s) { return s.mpid == serviceId; });
    if (service == catalogue_.end()) return;
    auto answer = service->clickAnswers.find(data);
    if (answer == service->clickAnswers.end()) return;
    Message reply;
    reply.fromUserId = serviceId;
    // The answer takes the type of the user's own message, so it belongs to the same kind of
    // conversation.
    reply.type = type;
    reply.toId = user;
    reply.classname = answer->second.classname;
    reply.content = answer->second.content;
    reply.dataTime = NextTime();
    reply.status = 16 | 32;
    log_.push_back(reply);
    StoreAndNotify(user, reply);
}

// Returns the verdict for the sender: 0 when the message was taken, else a refusal code. Each
// refusal returns before the message is built, so a refused send leaves nothing in the log or any
// inbox and brings no answer.
uint16_t MessagingService::OnSend(const Session& session, const Request& request) {
    const int type = TypeOfSendTopic(request.topic);
    // A topic that is not a send topic is answered with 0 and changes nothing.
    if (type == 0) return 0;
    std::lock_guard<std::mutex> guard(lock_);
    const std::string& sender = session.userId;
    const std::string& target = request.targetId;
    // A standing verdict comes before the counted refusals, so sends it stops do not use them up.
    if (auto it = sendVerdicts_.find(target); it != sendVerdicts_.end()) return it->second;
    if (auto it = refusals_.find(target); it != refusals_.end()) {
        // The verdict is copied first because erasing the entry makes the iterator invalid. With a
        // count of 2, the first send leaves 1, the second reaches 0 and removes the entry, and the
        // third goes through.
        const uint16_t verdict = it->second.first;
        if (--it->second.second <= 0) refusals_.erase(it);
        return verdict;
    }

    std::vector<std::string> recipients;
    std::string answeringTeacher;  // a teacher of the discussion, when a parent writes in it
    switch (type) {
        case 1: {
            auto bl = blacklist_.find(target);
            // The list searched is the receiver's: the send is refused when the receiver has
            // blocked the sender, not the other way round.
            if (bl != blacklist_.end() && std::count(bl->second.begin(), bl->second.end(), sender)) return 405;
            recipients.push_back(target);
            break;
        }
        case 2: {
            // An unknown discussion and one the sender is not a member of get the same code;
            // groups and rooms work alike with their own codes.
            auto it = discussions_.find(target);
            if (it == discussions_.end() || !std::count(it->second.members.begin(), it->second.members.end(), sender))
                return 20406;
            for (const auto& m : it->second.members)
                if (m != sender) recipients.push_back(m);
            // Only a message from someone who is not a teacher gets an answer, so teachers writing
            // to a discussion do not set off replies.
            if (!teachers_.count(sender)) {
                // The admin answers when she is a teacher, else the first teacher member.
                const auto& members = it->second.members;
                if (teachers_.count(it->second.admin) && it->second.admin != sender)
                    answeringTeacher = it->second.admin;
                else if (auto t = std::find_if(members.begin(), members.end(),
                                               [&](const std::string& m) { return teachers_.count(m) > 0; });
                         t != members.end())
                    answeringTeacher = *t;
            }
            break;
        }
        case 3: {
            auto it = groupMembers_.find(target);
            if (it == groupMembers_.end() || !it->second.count(sender)) return 22406;
            for (const auto& m : it->second)
                if (m != sender) recipients.push_back(m);
            break;
        }
        case 4: {
            auto it = roomMembers_.find(target);
            if (it == roomMembers_.end() || !it->second.count(sender)) return 23406;
            // The sender is among the recipients only when the room echo is on; the others are
            // told in either case.
            for (const auto& m : it->second)
                if (m != sender || echoRoomSender_) recipients.push_back(m);
            break;
        }
        // With no recipients the message is only logged, apart from the echo and, for types 7 and
        // 8, the command handling further down.
        default:  // customer service and public services: the service side takes it
            break;
    }

    PbcReadMessage up = Read("UpStreamMessage", request.payload);
    Message message;
    message.fromUserId = sender;
    message.type = type;
    // Other types leave groupId empty, and toId alone names the target.
    if (type >= 2 && type <= 4) message.groupId = target;
    message.toId = target;
    message.classname = up.String("classname");
    message.content = up.String("content");
    message.dataTime = NextTime();
    const int64_t flags = up.Integer("sessionId");
    // The two low bits of sessionId are moved to status bits 16 and 32: 1 gives 16, 2 gives 32 and
    // 3 gives 48. Higher bits are ignored.
    message.status = ((flags & 1) ? 16 : 0) | ((flags & 2) ? 32 : 0);
    log_.push_back(message);
    // The room log gets the message before the members are told, as StoreAndNotify keeps no copy
    // for type 4.
    if (type == 4) roomLog_[target].push_back(message);
    for (const auto& r : recipients) StoreAndNotify(r, message);
    // The sender's other devices see what was sent.
    if (echoSender_) PushTo(sender, request.topic, target, 0, request.payload, session.connection);
    // Answers come after the message is stored and sent on, so NextTime gives them a later time.
    // The private answer goes to the sender alone, with the sender as its target.
    if (type == 1 && teachers_.count(target)) AnswerAsTeacher(target, 1, sender, {sender});
    if (!answeringTeacher.empty()) {
        std::vector<std::string> others;
        // This list differs from recipients: the parent who wrote is in it and the answering
        // teacher is not.
        for (const auto& m : discussions_[target].members)
            if (m != answeringTeacher) others.push_back(m);
        AnswerAsTeacher(answeringTeacher, 2, target, std::move(others));
    }
    // The cut comes after storing, delivery and any immediate teacher answer, so none of these is
    // lost with the link. The content is parsed only when a cut text is set and the message is a
    // text message.
    if (!cutText_.empty() && message.classname == "KW:TxtMsg") {
        const auto body = base::parseJson(message.content);
        if (body && body->is_object() && base::stringOrEmpty(*body, "content") == cutText_)
            server_.CutUser(sender, cutDuration_);
    }
    // The service hears the command from the same content that was logged, and its answer is
    // stored and pushed before the send is acknowledged with 0.
    if ((type == 7 || type == 8) && message.classname == "KW:PSCmd")
        ServiceHears(sender, target, type, message.content);
    return 0;
}

// ---- queries ----

struct MessagingService::QueryRoute {
    const char* topic;
    QueryHandler handler;
};

// Each topic needs an entry here to reach its handler; without one a request does not pass through
// Answer. Several topics share a handler, such as the five history topics, and the topic is handed
// on in the Query so the handler can tell them apart.
void MessagingService::RegisterQueries() {
    using S = MessagingService;
    static const QueryRoute kRoutes[] = {
        // messages
        {"pullMsg", &S::PullMessages},
        {"chrmPull", &S::PullChatRoom},
        {"qryPMsg", &S::History},
        {"qryDMsg", &S::History},
        {"qryGMsg", &S::History},
        {"qryCMsg", &S::History},
        {"qrySMsg", &S::History},
        {"addRelation", &S::AddRelation},
        // discussions
        {"dizInf", &S::DiscussionInfo},
        {"crDiz", &S::CreateDiscussion},
        {"invtDiz", &S::InviteToDiscussion},
        {"quitDiz", &S::QuitDiscussion},
        {"rename", &S::RenameDiscussion},
        {"evctDiz", &S::EvictFromDiscussion},
        {"pdOpen", &S::OpenDiscussion},
        // groups and chat rooms
        {"uGcmpr", &S::CompareGroups},
        {"pGrps", &S::ReplaceGroups},
        {"joinGrp", &S::JoinGroups},
        {"exitGrp", &S::ExitGroups},
        {"joinChrm", &S::JoinChatRoom},
        {"exitChrm", &S::ExitChatRoom},
        // account
        {"userInf", &S::UserInfo},
        {"addBlack", &S::AddToBlacklist},
        {"rmBlack", &S::RemoveFromBlacklist},
        {"blackStat", &S::BlacklistStatus},
        {"getBlack", &S::GetBlacklist},
        {"blkPPush", &S::BlockPushing},
        {"unblkPPush", &S::UnblockPushing},
        {"blkDPush", &S::BlockPushing},
        {"unblkDPush", &S::UnblockPushing},
        {"qryPPush", &S::PushingStatus},
        {"qryDPush", &S::PushingStatus},
        {"addUnpush", &S::AddQuietHours},
        {"delUnpush", &S::DeleteQuietHours},
        {"qryUnpush", &S::QueryQuietHours},
        {"SuExtend", &S::SetUserData},
        {"GuExtend", &S::GetUserData},
        {"upUExt", &S::UploadUserInfo},
        {"ssoToken", &S::SingleSignOnToken},
        // public services
        {"mcFollow", &S::Follow},
        {"mpFollow", &S::Follow},
        {"mcUnFollow", &S::Unfollow},
        {"mpUnFollow", &S::Unfollow},
        {"pullMp", &S::PullFollowed},
        {"schMp", &S::SearchServices},
        // file store
        {"qnTkn", &S::UploadToken},
        {"qnUrl", &S::DownloadAddress},
    };
    for (const QueryRoute& route : kRoutes) {
        QueryHandler handler = route.handler;
        // The lambda calls Answer and not the handler itself, so locking and the set query
        // verdicts apply to every topic in the table.
        server_.RegisterQueryHandler(
            route.topic, [this, handler](const Session& s, const Request& r) { return Answer(handler, s, r); });
    }
}

QueryReply MessagingService::Answer(QueryHandler handler, const Session& session, const Request& request) {
    std::lock_guard<std::mutex> guard(lock_);
    // A set status replaces the handler altogether, so the query changes no state while the rule
    // stands.
    if (auto it = queryVerdicts_.find(request.topic); it != queryVerdicts_.end()) return payload::Status(it->second);
    // The Query holds references to the session and request, so a handler may use it during the
    // call but must not keep it. The handler runs with the lock held and must not call a public
    // method that locks.
    return (this->*handler)(Query{session, session.userId, request.topic, request.targetId, request.payload});
}

}  // namespace standin
