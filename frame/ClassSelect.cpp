#include "frame/ClassSelect.h"

#include <climits>

#include "frame/AppNames.h"
#include "frame/AppServerRequest.h"
#include "frame/FrameAlerts.h"
#include "platform/base/Log.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/UserDefaults.h"

namespace frame {

namespace {

// A class or school id read as a 32-bit integer: its leading decimal integer
// (0 for none, for "" and for an unset id), saturated like the platform's reader.
int32_t idNumber(const std::optional<std::string>& id) {
    if (!id) return 0;
    long long v = base::leadingInteger(*id);
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int32_t(v);
}

template <class T>
std::shared_ptr<const std::vector<T>> makeList(std::vector<T> items = {}) {
    return std::make_shared<const std::vector<T>>(std::move(items));
}

}  // namespace

ClassSelect::ClassSelect(Session& owner)
    : myClassList_(makeList<ClassModel>()),
      selectTeacherArr_(makeList<TeacherMode>()),
      chatArr_(makeList<TeacherMode>()),
      camArr_(makeList<CamMode>()),
      session_(owner) {}

ClassSelect::ClassSelect() : ClassSelect(Session::current()) {}

SchoolMode ClassSelect::schoolInf() const {
    std::lock_guard lock(mutex_);
    return schoolInf_;
}
void ClassSelect::setSchoolInf(SchoolMode school) {
    std::lock_guard lock(mutex_);
    schoolInf_ = std::move(school);
}
std::optional<std::string> ClassSelect::SelClassId() const {
    std::lock_guard lock(mutex_);
    return selClassId_;
}
void ClassSelect::setSelClassId(std::optional<std::string> classId) {
    std::lock_guard lock(mutex_);
    selClassId_ = std::move(classId);
}
ClassSelect::List<ClassModel> ClassSelect::MyClassList() const {
    std::lock_guard lock(mutex_);
    return myClassList_;
}
void ClassSelect::setMyClassList(std::vector<ClassModel> classes) {
    auto list = makeList(std::move(classes));
    std::lock_guard lock(mutex_);
    myClassList_ = std::move(list);
}
ClassSelect::List<TeacherMode> ClassSelect::SelectTeacherArr() const {
    std::lock_guard lock(mutex_);
    return selectTeacherArr_;
}
void ClassSelect::setSelectTeacherArr(std::vector<TeacherMode> teachers) {
    auto list = makeList(std::move(teachers));
    std::lock_guard lock(mutex_);
    selectTeacherArr_ = std::move(list);
}
ClassSelect::List<TeacherMode> ClassSelect::ChatArr() const {
    std::lock_guard lock(mutex_);
    return chatArr_;
}
void ClassSelect::setChatArr(std::vector<TeacherMode> contacts) {
    auto list = makeList(std::move(contacts));
    std::lock_guard lock(mutex_);
    chatArr_ = std::move(list);
}
ClassSelect::List<CamMode> ClassSelect::CamArr() const {
    std::lock_guard lock(mutex_);
    return camArr_;
}
void ClassSelect::setCamArr(std::vector<CamMode> cameras) {
    auto list = makeList(std::move(cameras));
    std::lock_guard lock(mutex_);
    camArr_ = std::move(list);
}

void ClassSelect::ChangeClass(const std::optional<std::string>& classId) {
    const auto classes = MyClassList();
    std::vector<TeacherMode> teachers;
    if (classId) {
        const bool all = *classId == kAllClasses;
        for (const ClassModel& c : *classes) {
            if (!all && c.classId != classId) continue;
            for (const auto& teacher : c.teacherList)
                if (teacher.is_object()) teachers.push_back(TeacherMode::fromJson(teacher));
        }
    }
    auto list = makeList(std::move(teachers));
    std::lock_guard lock(mutex_);
    selClassId_ = classId;
    selectTeacherArr_ = std::move(list);
}

std::string ClassSelect::GetClassName(const std::optional<std::string>& classId) const {
    const int32_t wanted = idNumber(classId);
    for (const ClassModel& c : *MyClassList())
        if (idNumber(c.classId) == wanted) return c.className.value_or("");
    return "";
}

std::string ClassSelect::GetsSchoolName(const std::optional<std::string>& schoolId) const {
    const int32_t wanted = idNumber(schoolId);
    for (const ClassModel& c : *MyClassList())
        if (idNumber(c.schoolId) == wanted) return c.schoolName.value_or("");
    return "";
}

std::optional<std::string> ClassSelect::GetDefaultClassId() const {
    const auto classes = MyClassList();
    if (classes->empty()) return std::nullopt;
    if (classes->size() == 1) return std::string();
    const ClassModel& first = classes->front();
    if (first.className == kAllClasses) return std::string();
    return first.classId;
}

std::optional<std::string> ClassSelect::GetRequestClassId() const {
    const auto selected = SelClassId();
    std::optional<std::string> r = selected == kAllClasses ? GetDefaultClassId() : selected;
    if (r && r->empty()) {
        FrameAlerts::current()->showAlert(*session_, "", "请选择选择班级", {"确定"}, {});
        return std::string();
    }
    return r;
}

void ClassSelect::UpdateChatList(const std::string& token) {
    // Before any selection the request names all classes ("0"), the same value the
    // all-classes choice sends.
    const auto selected = SelClassId();
    const std::string classId = (!selected || *selected == kAllClasses) ? "0" : *selected;
    static const std::string kStatus = "请求老师列表";
    // Over the home screen as her chat connects: a message already up there (the
    // class list's failure) keeps its time.
    FrameAlerts::current()->showProgressBehindMessages(*session_, kStatus);
    // The requests are its session's, cut short at its end, before the context goes.
    AppServerRequest{.action = "StudentInfo.action",
                     .command = "getUsersTeacherList",
                     .token = token,
                     .query = {{"classId", classId}}}
        .send(*session_, [this](const AppServerReply& reply) {
            if (reply.failed()) {
                FrameAlerts::current()->showProgressError(reply.error.localizedDescription());
                return;
            }
            // The request runs behind whatever screen is up by then: only its own
            // overlay is taken down, never one that screen showed since.
            FrameAlerts::current()->dismissProgressShowing(kStatus);
            if (!reply.body.empty()) handleTeacherListReply(reply);
        });
}

void ClassSelect::handleTeacherListReply(const std::string& body) {
    handleTeacherListReply(AppServerReply::fromBody(body));
}

void ClassSelect::handleTeacherListReply(const AppServerReply& reply) {
    if (!reply.ok()) return;  // "10005", other codes and no code: nothing
    std::vector<TeacherMode> contacts;
    for (const auto& teacher : base::arrayMember(reply.json, "teacherList"))
        if (teacher.is_object()) contacts.push_back(TeacherMode::fromJson(teacher));
    setChatArr(std::move(contacts));
    base::NotificationCenter::shared().post(note::kRefreshContacts);
}

void ClassSelect::UpdateCamList(const std::string& token) {
    AppServerRequest{.action = "Common.action", .command = "getCameraList", .token = token}.send(
        *session_, [this](const AppServerReply& reply) {
            if (reply.failed()) {
                FrameAlerts::current()->showProgressError(reply.error.localizedDescription());
                return;
            }
            if (!reply.body.empty()) handleCameraListReply(reply);
        });
}

void ClassSelect::handleCameraListReply(const std::string& body) {
    handleCameraListReply(AppServerReply::fromBody(body));
}

void ClassSelect::handleCameraListReply(const AppServerReply& reply) {
    // Only the two codes stop the list: a reply without a code, or with one of the
    // command's own, is read for its cameras.
    if (reply.kind == ReplyKind::SignedInElsewhere) {
        FrameAlerts::showReloginAlert(*session_);
        return;
    }
    if (reply.kind == ReplyKind::ServerError) {
        FrameAlerts::current()->showProgressError("服务器异常");
        return;
    }
    if (base::intValue(reply.json, "canView") != 1) {
        // Without view rights nothing of an earlier account's cameras may stay
        // reachable; nothing is posted, so the camera entry is not shown.
        setCamArr({});
        return;
    }
    std::vector<CamMode> cameras;
    for (const auto& entry : base::arrayMember(reply.json, "cameraList")) {
        if (!entry.is_object()) continue;
        const auto clsId = base::stringValue(entry, "clsId");
        const auto schoolId = base::stringValue(entry, "schoolId");
        cameras.push_back(CamMode::InitW(base::stringValue(entry, "cameraId"), base::stringValue(entry, "cameraUrl"),
                                         clsId, GetClassName(clsId), schoolId, GetsSchoolName(schoolId),
                                         base::stringValue(entry, "cameraName")));
    }
    setCamArr(std::move(cameras));
    base::NotificationCenter::shared().post(note::kCameraListReady);
}

StudentInfoResult ClassSelect::applyStudentInfo(const base::Json& reply) {
    return applyStudentInfo(AppServerReply::fromJson(reply));
}

StudentInfoResult ClassSelect::applyStudentInfo(const AppServerReply& reply) {
    // The reply is data unless it says otherwise: without a code it is applied.
    switch (reply.kind) {
        case ReplyKind::SignedInElsewhere:
            return StudentInfoResult::SignedInElsewhere;
        case ReplyKind::ServerError:
            return StudentInfoResult::ServerError;
        case ReplyKind::OtherCode:
            return StudentInfoResult::Refused;
        case ReplyKind::TransportFailure:
            return StudentInfoResult::Refused;
        case ReplyKind::NotJson:
            return StudentInfoResult::Malformed;
        case ReplyKind::Ok:
        case ReplyKind::NoCode:
            break;
    }
    // Half a reply, or one whose list is of another type, would empty her classes.
    const base::Json* raw = base::member(reply.json, "classList");
    if (!reply.isObject || (raw && !raw->is_array())) return StudentInfoResult::Malformed;
    auto& defaults = base::UserDefaults::standard();
    if (raw)
        defaults.set(defaultsKey::kClassList, *raw);
    else
        defaults.remove(defaultsKey::kClassList);

    std::vector<ClassModel> classes;
    for (const auto& entry : base::arrayMember(reply.json, "classList"))
        if (entry.is_object()) classes.push_back(ClassModel::fromJson(entry));
    ClassModel all;
    all.classId = kAllClasses;
    all.className = kAllClasses;
    classes.push_back(std::move(all));

    auto list = makeList(std::move(classes));
    SchoolMode school = SchoolMode::fromJson(reply.json);
    std::lock_guard lock(mutex_);
    schoolInf_ = std::move(school);
    myClassList_ = std::move(list);
    return StudentInfoResult::Applied;
}

void ClassSelect::clear() {
    {
        std::lock_guard lock(mutex_);
        schoolInf_ = SchoolMode();
        selClassId_.reset();
        myClassList_ = makeList<ClassModel>();
        selectTeacherArr_ = makeList<TeacherMode>();
        chatArr_ = makeList<TeacherMode>();
        camArr_ = makeList<CamMode>();
    }
    // The homework screens name classes and teachers from the list as the server
    // sent it: the next parent's screens must not find this one's there.
    base::UserDefaults::standard().remove(defaultsKey::kClassList);
}

void ClassSelect::beginSession(const std::string& userId) {
    clear();
    // A choice without an owner was kept before choices named theirs: whose it was
    // cannot be told, so it is not taken for this parent's.
    auto& defaults = base::UserDefaults::standard();
    const auto chooser = defaults.string(defaultsKey::kClassIdUser);
    if (!chooser || chooser->empty() || *chooser != userId) {
        defaults.remove(defaultsKey::kClassId);
        defaults.remove(defaultsKey::kClassIdUser);
    }
    defaults.synchronize();
}

void ClassSelect::keepChosenClass(const std::optional<std::string>& classId, const std::string& userId) {
    auto& defaults = base::UserDefaults::standard();
    if (classId) {
        defaults.set(defaultsKey::kClassId, *classId);
        defaults.set(defaultsKey::kClassIdUser, userId);
    } else {
        defaults.remove(defaultsKey::kClassId);
        defaults.remove(defaultsKey::kClassIdUser);
    }
}

}  // namespace frame
