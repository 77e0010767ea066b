// MessagingService's message queries: pulling the inbox and a chat room, the
// history of a conversation, and relations. Run on the server thread with the
// service's lock held.
#include <algorithm>

#include "standin/messaging/MessagingService.h"
#include "standin/messaging/ServicePayloads.h"

namespace standin {

using Kestwin::PbcReadMessage;
using Kestwin::PbcWriteMessage;
using namespace payload;

QueryReply MessagingService::PullMessages(const Query& q) {
    int64_t since = Read("SyncRequestMsg", q.payload).Integer("syncTime");
    std::vector<const Message*> due;
    for (const auto& m : inbox_[q.user])
        if (m.dataTime > since) due.push_back(&m);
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
        if (i > 0 && bytes >= pullAnswerLimit_ && m.dataTime != newest) break;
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
        server_.Push(q.session.connection, "s_ntf", "", 0, note.Serialize());
    }
    return Reply(out);
}

QueryReply MessagingService::PullChatRoom(const Query& q) {
    PbcReadMessage in = Read("ChrmPullMsg", q.payload);
    const int64_t since = in.Integer("syncTime");
    const int64_t count = in.Integer("count");
    const auto& all = roomLog_[q.target];
    std::vector<Message> picked;
    if (count > 0) {
        size_t from = all.size() > static_cast<size_t>(count) ? all.size() - static_cast<size_t>(count) : 0;
        picked.assign(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
    } else {
        for (const auto& m : all)
            if (m.dataTime > since) picked.push_back(m);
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

QueryReply MessagingService::History(const Query& q) {
    PbcReadMessage in = Read("HistoryMessageInput", q.payload);
    const std::string peer = in.String("targetId");
    const int64_t before = in.Integer("dataTime");
    const int64_t size = in.Integer("size");
    std::vector<Message> picked;
    for (auto it = log_.rbegin(); it != log_.rend() && static_cast<int64_t>(picked.size()) < size; ++it) {
        const Message& m = *it;
        if (before != 0 && m.dataTime >= before) continue;
        bool match = !m.groupId.empty()
                         ? m.groupId == peer
                         : (m.fromUserId == q.user && m.toId == peer) || (m.fromUserId == peer && m.toId == q.user);
        if (match) picked.push_back(m);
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

QueryReply MessagingService::AddRelation(const Query& q) {
    relations_.emplace_back(q.target, static_cast<int>(Read("RelationsInput", q.payload).Integer("type")));
    return QueryReply();
}

}  // namespace standin
