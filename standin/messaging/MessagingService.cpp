#include "standin/messaging/MessagingService.h"

#include <algorithm>
#include <chrono>

#include "messaging/engine/Md5.h"
#include "messaging/engine/PbcEnv.h"

namespace standin {

using Kestwin::PbcEnv;
using Kestwin::PbcReadMessage;
using Kestwin::PbcWriteMessage;

namespace {

PbcReadMessage Read(const std::string& type, const std::string& bytes)
{
    auto message = PbcEnv::Process().Decode(type, bytes.data(), bytes.size());
    if (!message)
        message = PbcEnv::Process().Decode(type, nullptr, 0);
    return std::move(*message);
}

PbcWriteMessage New(const std::string& type) { return std::move(*PbcEnv::Process().New(type)); }

QueryReply Reply(const PbcWriteMessage& message)
{
    QueryReply reply;
    reply.payload = message.Serialize();
    if (reply.payload.empty())  // a successful answer always carries data
        reply.payload = std::string("\x08\x00", 2);
    return reply;
}

QueryReply Status(uint16_t status)
{
    QueryReply reply;
    reply.status = status;
    return reply;
}

void Fill(PbcWriteMessage& out, const MessagingService::Message& m)
{
    out.SetString("fromUserId", m.fromUserId);
    out.SetInteger("type", int64_t{m.type});
    if (!m.groupId.empty())
        out.SetString("groupId", m.groupId);
    out.SetString("classname", m.classname);
    out.SetString("content", m.content);
    out.SetInteger("dataTime", m.dataTime);
    out.SetInteger("status", m.status);
}

void FillService(PbcWriteMessage& out, const MessagingService::PublicService& s)
{
    out.SetString("mpid", s.mpid);
    out.SetString("name", s.name);
    out.SetString("type", s.type);
    out.SetInteger("time", s.time);
    if (!s.portraitUrl.empty())
        out.SetString("portraitUrl", s.portraitUrl);
    if (!s.extra.empty())
        out.SetString("extra", s.extra);
}

std::string Hash(std::vector<std::string> ids)
{
    std::sort(ids.begin(), ids.end());
    std::string joined;
    for (const auto& id : ids)
        joined += id;
    return Kestwin::Md5Hex(joined);
}

const char* const kQueryTopics[] = {
    "pullMsg", "chrmPull", "qryPMsg", "qryDMsg", "qryGMsg", "qryCMsg", "qrySMsg", "addRelation", "dizInf",
    "crDiz", "invtDiz", "quitDiz", "rename", "evctDiz", "pdOpen", "uGcmpr", "pGrps", "joinGrp", "exitGrp",
    "joinChrm", "exitChrm", "userInf", "addBlack", "rmBlack", "blackStat", "getBlack", "blkPPush",
    "unblkPPush", "blkDPush", "unblkDPush", "qryPPush", "qryDPush", "addUnpush", "delUnpush", "qryUnpush",
    "mcFollow", "mpFollow", "mcUnFollow", "mpUnFollow", "pullMp", "schMp", "SuExtend", "GuExtend", "upUExt",
    "ssoToken", "qnTkn", "qnUrl"};

}  // namespace

MessagingService::MessagingService(MessagingServer& server) : server_(server)
{
    nowMs_ = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    for (const char* topic : kQueryTopics)
        server_.RegisterQueryHandler(topic, [this](const Session& s, const Request& r) { return OnQuery(s, r); });
    server_.SetDefaultPublishHandler([this](const Session& s, const Request& r) { return OnSend(s, r); });
}

// ---- set-up and observation ----

void MessagingService::SetTimeSource(std::function<int64_t()> nowMs)
{
    std::lock_guard<std::mutex> guard(lock_);
    nowMs_ = std::move(nowMs);
}

void MessagingService::AddProfile(const std::string& userId, const std::string& name, const std::string& portrait)
{
    std::lock_guard<std::mutex> guard(lock_);
    profiles_[userId] = Profile{name, portrait};
}

void MessagingService::AddTeacher(const std::string& userId, const std::string& name, const std::string& portrait)
{
    std::lock_guard<std::mutex> guard(lock_);
    profiles_[userId] = Profile{name, portrait};
    teachers_.insert(userId);
}

void MessagingService::AddGroupMembers(const std::string& groupId, const std::vector<std::string>& members)
{
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& m : members) {
        groupMembers_[groupId].insert(m);
        userGroups_[m].emplace(groupId, groupId);
    }
}

void MessagingService::AddChatRoomMember(const std::string& roomId, const std::string& userId)
{
    std::lock_guard<std::mutex> guard(lock_);
    roomMembers_[roomId].insert(userId);
}

void MessagingService::AddPublicService(const PublicService& service)
{
    std::lock_guard<std::mutex> guard(lock_);
    catalogue_.push_back(service);
}

void MessagingService::SetPullAnswerLimit(size_t bytes)
{
    std::lock_guard<std::mutex> guard(lock_);
    pullAnswerLimit_ = bytes;
}

void MessagingService::PushMessagesDirectly(bool direct)
{
    std::lock_guard<std::mutex> guard(lock_);
    direct_ = direct;
}

void MessagingService::EchoChatRoomToSender(bool echo)
{
    std::lock_guard<std::mutex> guard(lock_);
    echoRoomSender_ = echo;
}

void MessagingService::SetSendVerdict(const std::string& targetId, uint16_t verdict)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (verdict)
        sendVerdicts_[targetId] = verdict;
    else
        sendVerdicts_.erase(targetId);
}

void MessagingService::RefuseSends(const std::string& targetId, uint16_t verdict, int count)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (verdict && count > 0)
        refusals_[targetId] = {verdict, count};
    else
        refusals_.erase(targetId);
}

void MessagingService::SetQueryVerdict(const std::string& topic, uint16_t status)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (status)
        queryVerdicts_[topic] = status;
    else
        queryVerdicts_.erase(topic);
}

void MessagingService::Deliver(const std::string& toUser, Message message)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (message.dataTime == 0)
        message.dataTime = NextTime();
    if (message.toId.empty())
        message.toId = toUser;
    log_.push_back(message);
    // A room's message is the room's, whoever is told of it.
    if (message.type == 4)
        roomLog_[message.groupId].push_back(message);
    StoreAndNotify(toUser, message);
}

void MessagingService::SetFileStore(const std::string& downloadAddress)
{
    std::lock_guard<std::mutex> guard(lock_);
    fileStore_ = downloadAddress;
}

void MessagingService::SetUploadTokenListener(std::function<void(const std::string& token)> listener)
{
    std::lock_guard<std::mutex> guard(lock_);
    uploadTokenListener_ = std::move(listener);
}

std::vector<std::string> MessagingService::IssuedUploadTokens() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return uploadTokens_;
}

std::vector<MessagingService::Message> MessagingService::Inbox(const std::string& userId) const
{
    std::lock_guard<std::mutex> guard(lock_);
    auto it = inbox_.find(userId);
    return it == inbox_.end() ? std::vector<Message>() : it->second;
}

std::vector<std::string> MessagingService::Groups(const std::string& userId) const
{
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<std::string> ids;
    auto it = userGroups_.find(userId);
    if (it != userGroups_.end())
        for (const auto& [id, name] : it->second)
            ids.push_back(id);
    return ids;
}

std::map<std::string, MessagingService::Discussion> MessagingService::Discussions() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return discussions_;
}

std::vector<std::string> MessagingService::Blacklist(const std::string& userId) const
{
    std::lock_guard<std::mutex> guard(lock_);
    auto it = blacklist_.find(userId);
    return it == blacklist_.end() ? std::vector<std::string>() : it->second;
}

void MessagingService::BlockPush(const std::string& userId, const std::string& kind, const std::string& target)
{
    std::lock_guard<std::mutex> guard(lock_);
    blocked_.insert({userId, kind, target});
}

bool MessagingService::PushBlocked(const std::string& userId, const std::string& kind, const std::string& target) const
{
    std::lock_guard<std::mutex> guard(lock_);
    return blocked_.count({userId, kind, target}) > 0;
}

std::pair<std::string, int> MessagingService::QuietHours(const std::string& userId) const
{
    std::lock_guard<std::mutex> guard(lock_);
    auto it = quiet_.find(userId);
    return it == quiet_.end() ? std::pair<std::string, int>() : it->second;
}

std::set<std::string> MessagingService::Follows(const std::string& userId) const
{
    std::lock_guard<std::mutex> guard(lock_);
    auto it = follows_.find(userId);
    return it == follows_.end() ? std::set<std::string>() : it->second;
}

std::string MessagingService::UserData(const std::string& userId) const
{
    std::lock_guard<std::mutex> guard(lock_);
    auto it = userData_.find(userId);
    return it == userData_.end() ? std::string() : it->second;
}

std::set<std::string> MessagingService::ChatRoomMembers(const std::string& roomId) const
{
    std::lock_guard<std::mutex> guard(lock_);
    auto it = roomMembers_.find(roomId);
    return it == roomMembers_.end() ? std::set<std::string>() : it->second;
}

std::vector<std::pair<std::string, int>> MessagingService::Relations() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return relations_;
}

std::string MessagingService::LastUserInfoUpload() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return lastUserInfoUpload_;
}

int MessagingService::TypeOfSendTopic(const std::string& topic)
{
    size_t at = topic.find("Msg");
    if (at == std::string::npos || at < 2)
        return 0;
    std::string kind = topic.substr(0, at);
    if (kind == "pp") return 1;
    if (kind == "pd") return 2;
    if (kind == "pg") return 3;
    if (kind == "chat") return 4;
    if (kind == "pc") return 5;
    if (kind == "pmc") return 7;
    if (kind == "pmp") return 8;
    return 0;
}

// ---- sending ----

int64_t MessagingService::NextTime()
{
    // Strictly increasing, so every stored message has its own time.
    lastTime_ = std::max(nowMs_(), lastTime_ + 1);
    return lastTime_;
}

std::string MessagingService::Encode(const Message& message) const
{
    PbcWriteMessage out = New("DownStreamMessage");
    Fill(out, message);
    return out.Serialize();
}

void MessagingService::PushTo(const std::string& userId, const std::string& topic, const std::string& target,
                              uint8_t qos, const std::string& payload, int exceptConnection)
{
    for (int connection : server_.Connections()) {
        if (connection == exceptConnection)
            continue;
        auto session = server_.SessionOf(connection);
        if (session && session->userId == userId)
            server_.Push(connection, topic, target, qos, payload);
    }
}

void MessagingService::StoreAndNotify(const std::string& toUser, const Message& message)
{
    if (message.type == 4) {
        // The notice carries the time to pull from: the room's messages after it, this
        // one included, are what the member's pull brings.
        PbcWriteMessage note = New("NotifyMsg");
        note.SetInteger("type", int64_t{2});
        note.SetInteger("time", message.dataTime - 1);
        note.SetString("chrmId", message.groupId);
        PushTo(toUser, "s_ntf", "", 0, note.Serialize());
        return;
    }
    inbox_[toUser].push_back(message);
    if (direct_) {
        Message pushed = message;
        pushed.status |= 1;  // moves the receiver's sync time
        PushTo(toUser, "s_msg", "", 1, Encode(pushed));
        return;
    }
    PbcWriteMessage note = New("NotifyMsg");
    note.SetInteger("type", int64_t{1});
    note.SetInteger("time", message.dataTime);
    PushTo(toUser, "s_ntf", "", 0, note.Serialize());
}

void MessagingService::TeacherAnswers(const std::string& teacher, const std::string& parent)
{
    Message reply;
    reply.fromUserId = teacher;
    reply.type = 1;
    reply.toId = parent;
    reply.classname = "KW:TxtMsg";
    reply.content = kTeacherReply;
    reply.dataTime = NextTime();
    reply.status = 16 | 32;
    log_.push_back(reply);
    StoreAndNotify(parent, reply);
}

uint16_t MessagingService::OnSend(const Session& session, const Request& request)
{
    const int type = TypeOfSendTopic(request.topic);
    if (type == 0)
        return 0;
    std::lock_guard<std::mutex> guard(lock_);
    const std::string& sender = session.userId;
    const std::string& target = request.targetId;
    if (auto it = sendVerdicts_.find(target); it != sendVerdicts_.end())
        return it->second;
    if (auto it = refusals_.find(target); it != refusals_.end()) {
        const uint16_t verdict = it->second.first;
        if (--it->second.second <= 0)
            refusals_.erase(it);
        return verdict;
    }

    std::vector<std::string> recipients;
    switch (type) {
    case 1: {
        auto bl = blacklist_.find(target);
        if (bl != blacklist_.end() && std::count(bl->second.begin(), bl->second.end(), sender))
            return 405;
        recipients.push_back(target);
        break;
    }
    case 2: {
        auto it = discussions_.find(target);
        if (it == discussions_.end() ||
            !std::count(it->second.members.begin(), it->second.members.end(), sender))
            return 20406;
        for (const auto& m : it->second.members)
            if (m != sender)
                recipients.push_back(m);
        break;
    }
    case 3: {
        auto it = groupMembers_.find(target);
        if (it == groupMembers_.end() || !it->second.count(sender))
            return 22406;
        for (const auto& m : it->second)
            if (m != sender)
                recipients.push_back(m);
        break;
    }
    case 4: {
        auto it = roomMembers_.find(target);
        if (it == roomMembers_.end() || !it->second.count(sender))
            return 23406;
        for (const auto& m : it->second)
            if (m != sender || echoRoomSender_)
                recipients.push_back(m);
        break;
    }
    default:  // customer service and public services: the service side takes it
        break;
    }

    PbcReadMessage up = Read("UpStreamMessage", request.payload);
    Message message;
    message.fromUserId = sender;
    message.type = type;
    if (type >= 2 && type <= 4)
        message.groupId = target;
    message.toId = target;
    message.classname = up.String("classname");
    message.content = up.String("content");
    message.dataTime = NextTime();
    const int64_t flags = up.Integer("sessionId");
    message.status = ((flags & 1) ? 16 : 0) | ((flags & 2) ? 32 : 0);
    log_.push_back(message);
    if (type == 4)
        roomLog_[target].push_back(message);
    for (const auto& r : recipients)
        StoreAndNotify(r, message);
    // The sender's other devices see what was sent.
    PushTo(sender, request.topic, target, 0, request.payload, session.connection);
    if (type == 1 && teachers_.count(target))
        TeacherAnswers(target, sender);
    return 0;
}

// ---- queries ----

QueryReply MessagingService::OnQuery(const Session& session, const Request& request)
{
    std::lock_guard<std::mutex> guard(lock_);
    const std::string& topic = request.topic;
    const std::string& user = session.userId;
    const std::string& target = request.targetId;
    if (auto it = queryVerdicts_.find(topic); it != queryVerdicts_.end())
        return Status(it->second);

    if (topic == "pullMsg") {
        int64_t since = Read("SyncRequestMsg", request.payload).Integer("syncTime");
        std::vector<const Message*> due;
        for (const auto& m : inbox_[user])
            if (m.dataTime > since)
                due.push_back(&m);
        std::stable_sort(due.begin(), due.end(),
                         [](const Message* a, const Message* b) { return a->dataTime < b->dataTime; });
        // An answer holds messages up to the limit (at least one, and never half of
        // the messages of one time); its sync time is that of its last message, and a
        // notification tells the client that more are waiting, so it pulls again.
        PbcWriteMessage out = New("DownStreamMessages");
        int64_t newest = since;
        size_t bytes = 0;
        size_t i = 0;
        for (; i < due.size(); ++i) {
            const Message& m = *due[i];
            if (i > 0 && bytes >= pullAnswerLimit_ && m.dataTime != newest)
                break;
            PbcWriteMessage item = out.AddMessage("list");
            Fill(item, m);
            bytes += m.content.size() + m.classname.size() + m.fromUserId.size() + m.groupId.size();
            newest = std::max(newest, m.dataTime);
        }
        out.SetInteger("syncTime", newest);
        if (i < due.size()) {
            PbcWriteMessage note = New("NotifyMsg");
            note.SetInteger("type", int64_t{1});
            note.SetInteger("time", due.back()->dataTime);
            // Pushed on the server's next pass, so it follows this answer.
            server_.Push(session.connection, "s_ntf", "", 0, note.Serialize());
        }
        return Reply(out);
    }
    if (topic == "chrmPull") {
        PbcReadMessage in = Read("ChrmPullMsg", request.payload);
        const int64_t since = in.Integer("syncTime");
        const int64_t count = in.Integer("count");
        const auto& all = roomLog_[target];
        std::vector<Message> picked;
        if (count > 0) {
            size_t from = all.size() > static_cast<size_t>(count) ? all.size() - static_cast<size_t>(count) : 0;
            picked.assign(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
        } else {
            for (const auto& m : all)
                if (m.dataTime > since)
                    picked.push_back(m);
        }
        PbcWriteMessage out = New("DownStreamMessages");
        int64_t newest = since;
        for (const auto& m : picked) {
            PbcWriteMessage item = out.AddMessage("list");
            Fill(item, m);
            newest = std::max(newest, m.dataTime);
        }
        out.SetInteger("syncTime", newest);
        return Reply(out);
    }
    if (topic.size() == 7 && topic.compare(0, 3, "qry") == 0 && topic.compare(4, 3, "Msg") == 0) {
        PbcReadMessage in = Read("HistoryMessageInput", request.payload);
        const std::string peer = in.String("targetId");
        const int64_t before = in.Integer("dataTime");
        const int64_t size = in.Integer("size");
        std::vector<Message> picked;
        for (auto it = log_.rbegin(); it != log_.rend() && static_cast<int64_t>(picked.size()) < size; ++it) {
            const Message& m = *it;
            if (before != 0 && m.dataTime >= before)
                continue;
            bool match = !m.groupId.empty()
                             ? m.groupId == peer
                             : (m.fromUserId == user && m.toId == peer) || (m.fromUserId == peer && m.toId == user);
            if (match)
                picked.push_back(m);
        }
        PbcWriteMessage out = New("HistoryMessagesOuput");
        for (const auto& m : picked) {
            PbcWriteMessage item = out.AddMessage("list");
            Fill(item, m);
        }
        out.SetInteger("syncTime", picked.empty() ? 0 : picked.front().dataTime);
        out.SetInteger("hasMsg", int64_t{picked.empty() ? 0 : 1});
        return Reply(out);
    }
    if (topic == "addRelation") {
        relations_.emplace_back(target, static_cast<int>(Read("RelationsInput", request.payload).Integer("type")));
        return QueryReply();
    }

    // ---- discussions ----
    if (topic == "dizInf") {
        auto it = discussions_.find(target);
        if (it == discussions_.end() ||
            !std::count(it->second.members.begin(), it->second.members.end(), user))
            return Status(20406);
        PbcWriteMessage out = New("ChannelInfoOutput");
        out.SetInteger("type", int64_t{2});
        out.SetString("channelId", target);
        out.SetString("channelName", it->second.name);
        out.SetString("adminUserId", it->second.admin);
        for (size_t i = 0; i < it->second.members.size() && i < 10; ++i)
            out.SetString("firstTenUserIds", it->second.members[i]);
        out.SetInteger("openStatus", int64_t{it->second.openStatus});
        return Reply(out);
    }
    if (topic == "crDiz") {
        std::string id = "diz-" + std::to_string(nextDiscussion_++);
        discussions_[id] = Discussion{Read("AddUnpushPeriodInput", request.payload).String("startTime"), user, {user}, 0};
        PbcWriteMessage out = New("AddUnpushPeriodInput");
        out.SetString("startTime", id);
        return Reply(out);
    }
    if (topic == "invtDiz" || topic == "quitDiz" || topic == "rename" || topic == "evctDiz" || topic == "pdOpen") {
        auto it = discussions_.find(target);
        if (it == discussions_.end())
            return Status(20407);
        Discussion& d = it->second;
        if (!std::count(d.members.begin(), d.members.end(), user))
            return Status(20406);
        if (topic == "invtDiz") {
            PbcReadMessage in = Read("ChannelInvitationInput", request.payload);
            for (int i = 0; i < in.Size("users"); ++i) {
                std::string id = in.String("users", i);
                if (!std::count(d.members.begin(), d.members.end(), id))
                    d.members.push_back(id);
            }
        } else if (topic == "quitDiz") {
            d.members.erase(std::remove(d.members.begin(), d.members.end(), user), d.members.end());
        } else if (topic == "rename") {
            d.name = Read("AddUnpushPeriodInput", request.payload).String("startTime");
        } else if (topic == "evctDiz") {
            std::string id = Read("AddUnpushPeriodInput", request.payload).String("startTime");
            d.members.erase(std::remove(d.members.begin(), d.members.end(), id), d.members.end());
        } else {
            d.openStatus = static_cast<int>(Read("ChannelInfosInput", request.payload).Integer("page"));
        }
        return QueryReply();
    }

    // ---- groups ----
    if (topic == "uGcmpr") {
        std::vector<std::string> ids;
        for (const auto& [id, name] : userGroups_[user])
            ids.push_back(id);
        PbcWriteMessage out = New("GroupHashOutput");
        const bool same = Hash(ids) == Read("GetUserInfoOutput", request.payload).String("userName");
        out.SetInteger("result", int64_t{same ? 0 : 1});
        return Reply(out);
    }
    if (topic == "pGrps" || topic == "joinGrp" || topic == "exitGrp") {
        PbcReadMessage in = Read("GroupInput", request.payload);
        auto& mine = userGroups_[user];
        if (topic == "pGrps") {
            for (const auto& [id, name] : mine)
                groupMembers_[id].erase(user);
            mine.clear();
        }
        for (int i = 0; i < in.Size("groupInfo"); ++i) {
            PbcReadMessage g = in.Message("groupInfo", i);
            std::string id = g.String("userId");
            if (topic == "exitGrp") {
                mine.erase(id);
                groupMembers_[id].erase(user);
            } else {
                mine[id] = g.String("userName");
                groupMembers_[id].insert(user);
            }
        }
        if (topic == "pGrps")
            return QueryReply();
        PbcWriteMessage out = New("GroupHashOutput");
        out.SetInteger("result", int64_t{0});
        return Reply(out);
    }
    if (topic == "joinChrm") {
        roomMembers_[target].insert(user);
        return QueryReply();
    }
    if (topic == "exitChrm") {
        roomMembers_[target].erase(user);
        return QueryReply();
    }

    // ---- account ----
    if (topic == "userInf") {
        auto it = profiles_.find(target);
        if (it == profiles_.end())
            return Status(404);
        PbcWriteMessage out = New("GetUserInfoOutput");
        out.SetString("userId", target);
        out.SetString("userName", it->second.name);
        if (!it->second.portrait.empty())
            out.SetString("userPortrait", it->second.portrait);
        return Reply(out);
    }
    if (topic == "addBlack" || topic == "rmBlack" || topic == "blackStat") {
        std::string id = Read("AddUnpushPeriodInput", request.payload).String("startTime");
        auto& list = blacklist_[user];
        const bool listed = std::count(list.begin(), list.end(), id) > 0;
        if (topic == "addBlack" && !listed)
            list.push_back(id);
        else if (topic == "rmBlack")
            list.erase(std::remove(list.begin(), list.end(), id), list.end());
        else if (topic == "blackStat" && listed)
            return Status(1);
        return QueryReply();
    }
    if (topic == "getBlack") {
        PbcWriteMessage out = New("ChannelInvitationInput");
        for (const auto& id : blacklist_[user])
            out.SetString("users", id);
        return Reply(out);
    }
    if (topic.size() > 5 &&
        (topic.compare(topic.size() - 5, 5, "DPush") == 0 || topic.compare(topic.size() - 5, 5, "PPush") == 0)) {
        const std::string kind = topic.substr(topic.size() - 5, 1);
        std::string id = Read("AddUnpushPeriodInput", request.payload).String("startTime");
        auto key = std::make_tuple(user, kind, id);
        if (topic.compare(0, 3, "blk") == 0)
            blocked_.insert(key);
        else if (topic.compare(0, 5, "unblk") == 0)
            blocked_.erase(key);
        else if (blocked_.count(key))
            return Status(1);
        return QueryReply();
    }
    if (topic == "addUnpush") {
        PbcReadMessage in = Read("AddUnpushPeriodInput", request.payload);
        quiet_[user] = {in.String("startTime"), static_cast<int>(in.Integer("period"))};
        return QueryReply();
    }
    if (topic == "delUnpush") {
        quiet_.erase(user);
        return QueryReply();
    }
    if (topic == "qryUnpush") {
        PbcWriteMessage out = New("QueryUnpushPeriodOutput");
        auto it = quiet_.find(user);
        out.SetInteger("isUnpush", int64_t{it != quiet_.end() ? 1 : 0});
        if (it != quiet_.end()) {
            out.SetString("startTime", it->second.first);
            out.SetInteger("period", int64_t{it->second.second});
        }
        return Reply(out);
    }

    // ---- public services ----
    if (topic == "mcFollow" || topic == "mpFollow" || topic == "mcUnFollow" || topic == "mpUnFollow") {
        std::string id = Read("AddUnpushPeriodInput", request.payload).String("startTime");
        if (topic.find("UnFollow") != std::string::npos) {
            follows_[user].erase(id);
            return QueryReply();
        }
        auto it = std::find_if(catalogue_.begin(), catalogue_.end(),
                               [&](const PublicService& s) { return s.mpid == id; });
        if (it == catalogue_.end())
            return Status(404);
        follows_[user].insert(id);
        PbcWriteMessage out = New("MPFollowOutput");
        out.SetInteger("nothing", int64_t{0});
        PbcWriteMessage info = out.AddMessage("info");
        FillService(info, *it);
        return Reply(out);
    }
    if (topic == "pullMp") {
        const auto& mine = follows_[user];
        std::vector<std::string> ids(mine.begin(), mine.end());
        std::string token = Read("GetQNupTokenOutput", request.payload).String("token");
        PbcWriteMessage out = New("PullMpOutput");
        const std::string hash = ids.empty() ? std::string() : Hash(ids);
        if (hash == token) {
            out.SetInteger("status", int64_t{0});
            return Reply(out);
        }
        out.SetInteger("status", int64_t{1});
        for (const auto& s : catalogue_)
            if (mine.count(s.mpid)) {
                PbcWriteMessage info = out.AddMessage("info");
                FillService(info, s);
            }
        return Reply(out);
    }
    if (topic == "schMp") {
        PbcReadMessage in = Read("DownUserExtendOutput", request.payload);
        const int64_t code = in.Integer("nothing");
        const std::string text = in.String("info");
        std::string kind;  // empty: both kinds
        if (code == 9 || code == 33)
            kind = "mc";
        else if (code == 6 || code == 18)
            kind = "mp";
        PbcWriteMessage out = New("PullMpOutput");
        out.SetInteger("status", int64_t{0});
        for (const auto& s : catalogue_) {
            if (!kind.empty() && s.type != kind)
                continue;
            if (!text.empty() && s.name.find(text) == std::string::npos && s.mpid.find(text) == std::string::npos)
                continue;
            PbcWriteMessage info = out.AddMessage("info");
            FillService(info, s);
        }
        return Reply(out);
    }

    // ---- user data ----
    if (topic == "SuExtend") {
        userData_[user] = Read("AddUnpushPeriodInput", request.payload).String("startTime");
        return QueryReply();
    }
    if (topic == "GuExtend") {
        PbcWriteMessage out = New("DownUserExtendOutput");
        out.SetInteger("nothing", int64_t{0});
        if (auto it = userData_.find(user); it != userData_.end())
            out.SetString("info", it->second);
        return Reply(out);
    }
    if (topic == "upUExt" || topic == "ssoToken") {
        std::string first;
        if (topic == "upUExt") {
            PbcReadMessage in = Read("GetUserInfoOutput", request.payload);
            first = in.String("userId");
            lastUserInfoUpload_ = first + "|" + in.String("userName");
        } else {
            first = Read("AddUnpushPeriodInput", request.payload).String("startTime");
            lastUserInfoUpload_ = first;
        }
        PbcWriteMessage out = New("AddUnpushPeriodInput");
        out.SetString("startTime", topic + ":" + first);
        return Reply(out);
    }
    // ---- file store ----
    if (topic == "qnTkn") {
        std::string token = "up-" + user + "-" + std::to_string(uploadTokens_.size() + 1);
        uploadTokens_.push_back(token);
        if (uploadTokenListener_) uploadTokenListener_(token);
        PbcWriteMessage out = New("GetQNupTokenOutput");
        out.SetInteger("deadline", NextTime() / 1000 + 3600);
        out.SetString("token", token);
        return Reply(out);
    }
    if (topic == "qnUrl") {
        PbcWriteMessage out = New("AddUnpushPeriodInput");
        out.SetString("startTime", "http://" + fileStore_ + "/" + Read("GetQNdownloadUrlInput", request.payload).String("key"));
        return Reply(out);
    }
    return QueryReply();
}

}  // namespace standin
