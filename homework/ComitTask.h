// ComitTask: the submission of one homework answer: on the global queue it writes
// the answer JSON into the answer folder (TaskBook/<id>/<id>_a/<id>.json), packs
// the folder into TaskBook/<id>/<id>_a.zip beside it and uploads the zip as a
// multipart POST; the result goes to the delegate and the status-bar window.
//
// A JSON or zip that cannot be written stops the submission and reports it as a
// failure ("提交失败！"); nothing in the answer folder is ever removed, so the answers
// stay until the server has taken them. "10005" shows the signed-in-elsewhere error
// and posts "__logout_not".
//
// Made by the answer screen, which may drop its reference at once: the queued work
// and the request's callbacks keep the task alive until the reply. A submission
// belongs to the sign-in it was made in: once the parent has signed out, nothing
// more is sent, told or shown for it, and the status bar goes. Start it on the
// main thread; delegate and status bar are touched on the main thread only.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame/AppServerReply.h"
#include "homework/AsmMode.h"
#include "homework/ChartMessage.h"
#include "platform/base/JsonFwd.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/View.h"
#include "frame/Session.h"

namespace homework {

class CommitTaskDelegate {
public:
    virtual ~CommitTaskDelegate() = default;
    virtual void commitSuccess(AsmMode&) {}
    virtual void commitFailed(AsmMode&) {}
};

class ComitTask : public std::enable_shared_from_this<ComitTask> {
public:
    // `session` is the session of the screen that made it: its work goes there.
    explicit ComitTask(frame::Session& session, net::HttpClient& http = net::HttpClient::shared());

    std::shared_ptr<AsmMode> assignmentMode;
    std::weak_ptr<CommitTaskDelegate> delegate;
    std::shared_ptr<net::HttpTask> op;
    long tag = 0;

    void commit(std::vector<ChartMessage> items, base::Json jsonDic, std::shared_ptr<AsmMode> record,
                std::shared_ptr<ui::View> cell = nullptr);

    // The answer description for the items (own items only), as the server and
    // the package reader read it. `now` is the current time in seconds.
    static base::Json answerJson(const std::vector<ChartMessage>& items, const base::Json& jsonDic,
                                 const AsmMode& record, const std::string& studentId, double now);
    // Steps of a submission; false when the file could not be written.
    bool createJsonFile(const std::vector<ChartMessage>& items, const base::Json& jsonDic);
    bool zipTask();
    void uploadZipFile(std::shared_ptr<ui::View> cell);

    // The reply rules: only the strings "0" and "1" are accepted.
    enum class Verdict { Accepted, SignedInElsewhere, Refused };
    static Verdict readReply(const base::Json& reply);
    static Verdict readReply(const frame::AppServerReply& reply);

private:
    frame::HeldSession session_;  // the session it was made in; its work goes there
    void replyArrived(const frame::AppServerReply& reply);
    void failed(const std::string& statusMessage);
    // The parent signed out before the submission ended.
    void abandon();
    // The answer folder: the one taken when the submission began, else the
    // signed-in parent's.
    std::filesystem::path folder() const;

    net::HttpClient& http_;
    std::filesystem::path folder_;
    std::optional<std::string> studentId_;
};

}  // namespace homework
