// MessagingService's queries on public services (following, the followed list,
// search) and on the file store (upload tokens, download addresses). Run on the
// server thread with the service's lock held.
#include <algorithm>

#include "platform/base/Json.h"
#include "standin/messaging/MessagingService.h"
#include "standin/messaging/ServicePayloads.h"

namespace standin {

using Kestwin::PbcReadMessage;
using Kestwin::PbcWriteMessage;
using namespace payload;

namespace {

void FillService(PbcWriteMessage& out, const MessagingService::PublicService& s, bool followed) {
    out.SetString("mpid", s.mpid);
    out.SetString("name", s.name);
    out.SetString("type", s.type);
    out.SetInteger("time", s.time);
    if (!s.portraitUrl.empty()) out.SetString("portraitUrl", s.portraitUrl);
    // Worked on as a copy, so the catalogue's own entry never carries one user's follow flag.
    std::string extra = s.extra;
    // The flag travels inside the extra text, as a key of its JSON object, and replaces a follow
    // value already there. Text that is not a JSON object goes out as stored.
    if (auto content = base::parseJson(extra); content && content->is_object()) {
        (*content)["follow"] = followed;
        extra = content->dump();
    }
    if (!extra.empty()) out.SetString("extra", extra);
}

}  // namespace

// ---- public services ----

QueryReply MessagingService::Follow(const Query& q) {
    std::string id = TextOf(q.payload);
    auto it = std::find_if(catalogue_.begin(), catalogue_.end(), [&](const PublicService& s) { return s.mpid == id; });
    // Turned away before the user's set is touched, so this method adds only ids the catalogue
    // knows.
    if (it == catalogue_.end()) return Status(404);
    follows_[q.user].insert(id);
    PbcWriteMessage out = New("MPFollowOutput");
    out.SetInteger("nothing", int64_t{0});
    PbcWriteMessage info = out.AddMessage("info");
    FillService(info, *it, true);
    return Reply(out);
}

QueryReply MessagingService::Unfollow(const Query& q) {
    // Erasing an id that is not in the set does nothing, so a repeated unfollow gets the same
    // reply as the first.
    follows_[q.user].erase(TextOf(q.payload));
    return QueryReply();
}

// The followed services, unless the client's hash of their ids is current.
QueryReply MessagingService::PullFollowed(const Query& q) {
    const auto& mine = follows_[q.user];
    std::vector<std::string> ids(mine.begin(), mine.end());
    // The client's hash arrives in the token field of this message; no upload token is involved
    // here.
    std::string token = Read("GetQNupTokenOutput", q.payload).String("token");
    PbcWriteMessage out = New("PullMpOutput");
    // With nothing followed the hash is the empty string, so an empty token counts as current and
    // gets status 0.
    const std::string hash = ids.empty() ? std::string() : payload::Hash(ids);
    if (hash == token) {
        out.SetInteger("status", int64_t{0});
        return Reply(out);
    }
    // Status 1 comes with the whole list, in catalogue order, not with the changes since the
    // client's hash.
    out.SetInteger("status", int64_t{1});
    for (const auto& s : catalogue_)
        if (mine.count(s.mpid)) {
            PbcWriteMessage info = out.AddMessage("info");
            FillService(info, s, true);
        }
    return Reply(out);
}

QueryReply MessagingService::SearchServices(const Query& q) {
    PbcReadMessage in = Read("DownUserExtendOutput", q.payload);
    const int64_t code = in.Integer("nothing");
    const std::string text = in.String("info");
    std::string kind;  // empty: both kinds
    // Code 9 or 33 keeps the "mc" services and 6 or 18 the "mp" ones; another code leaves both in.
    if (code == 9 || code == 33)
        kind = "mc";
    else if (code == 6 || code == 18)
        kind = "mp";
    PbcWriteMessage out = New("PullMpOutput");
    out.SetInteger("status", int64_t{0});
    for (const auto& s : catalogue_) {
        if (!kind.empty() && s.type != kind) continue;
        // An empty text matches everything; otherwise it must occur, case included, in the name or
        // the id.
        if (!text.empty() && s.name.find(text) == std::string::npos && s.mpid.find(text) == std::string::npos) continue;
        PbcWriteMessage info = out.AddMessage("info");
        FillService(info, s, follows_[q.user].count(s.mpid) > 0);
    }
    return Reply(out);
}

// ---- file store ----

QueryReply MessagingService::UploadToken(const Query& q) {
    // The number is the count of tokens kept so far plus one, across users: the first may be
    // up-a-1 and the next up-b-2.
    std::string token = "up-" + q.user + "-" + std::to_string(uploadTokens_.size() + 1);
    uploadTokens_.push_back(token);
    if (uploadTokenListener_) uploadTokenListener_(token);
    PbcWriteMessage out = New("GetQNupTokenOutput");
    // Milliseconds become seconds before the hour is added: a time of 5000 gives 5 + 3600 = 3605.
    out.SetInteger("deadline", NextTime() / 1000 + 3600);
    out.SetString("token", token);
    return Reply(out);
}

QueryReply MessagingService::DownloadAddress(const Query& q) {
    return payload::TextReply("http://" + fileStore_ + "/" + Read("GetQNdownloadUrlInput", q.payload).String("key"));
}

}  // namespace standin
