// ClassSelect: the class context: the student's classes, the selected class, the
// school, the selected class's teachers, the chat contacts and the class cameras.
// The parent's session holds one for its life (Session::classes()) and empties it at
// its end; the alerts it raises and the requests it starts are that session's, so
// none of them outlives it.
//
// The operations and the two requests run on the main thread, and the HTTP
// client answers there. The lists are also read from other threads (the messaging
// kit's user-information lookups read ChatArr), so every field is held under one
// lock and every list is an immutable snapshot that is only ever replaced whole:
// a reader takes the current list once and always sees a complete one.
// A context made by a test must outlive the requests it starts, or its session end.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "frame/AppServerReply.h"
#include "frame/CamMode.h"
#include "frame/ClassModel.h"
#include "frame/SchoolMode.h"
#include "frame/Session.h"
#include "frame/TeacherMode.h"
#include "platform/base/JsonFwd.h"

namespace frame {

// The pseudo-class that stands for every class of the student.
inline constexpr const char* kAllClasses = "所有班级";

// How a student-information reply was taken.
enum class StudentInfoResult {
    Applied,            // classes and school replaced
    SignedInElsewhere,  // "errorCode" "10005": data kept
    ServerError,        // "errorCode" "10001": data kept
    Refused,            // another "errorCode" other than "0": data kept
    Malformed,          // not a JSON object, or "classList" not a list: data kept
};

class ClassSelect {
public:
    template <class T>
    using List = std::shared_ptr<const std::vector<T>>;

    // The context of `owner`.
    explicit ClassSelect(Session& owner);
    ClassSelect();  // tests may make their own, in the session now

    // Selects a class (or kAllClasses) and rebuilds SelectTeacherArr.
    void ChangeClass(const std::optional<std::string>& classId);
    // Names looked up by the ids read as 32-bit integers ("" when none matches).
    std::string GetClassName(const std::optional<std::string>& classId) const;
    std::string GetsSchoolName(const std::optional<std::string>& schoolId) const;
    std::optional<std::string> GetDefaultClassId() const;
    // The class id other screens send; alerts "请选择选择班级" and gives "" when
    // all classes are selected and there is no real class to fall back on.
    std::optional<std::string> GetRequestClassId() const;

    // Requests the teacher list (chat contacts) / the camera list with the token, as
    // work of the context's session.
    void UpdateChatList(const std::string& token);
    void UpdateCamList(const std::string& token);

    // Takes a student-information reply: a reply whose "errorCode" is not "0", or
    // that is no JSON object or whose "classList" is there but not a list, changes
    // nothing and says why; otherwise the school and the classes (followed by the
    // kAllClasses entry) replace what was held. Stores the raw "classList" in user
    // defaults under "classList" (removed when the reply has none).
    StudentInfoResult applyStudentInfo(const base::Json& reply);
    StudentInfoResult applyStudentInfo(const AppServerReply& reply);
    // The teacher-list and camera-list replies, as their requests hand them over
    // (or as body text). Exposed for the requests' tests.
    void handleTeacherListReply(const std::string& body);
    void handleTeacherListReply(const AppServerReply& reply);
    void handleCameraListReply(const std::string& body);
    void handleCameraListReply(const AppServerReply& reply);

    // Log-out: forget classes, selection, school, teachers, contacts and cameras,
    // and the class list kept in user defaults.
    void clear();
    // A sign-in as `userId`: the context starts empty whatever the process or the
    // settings file still hold (a kill leaves them behind), and the chosen class
    // kept in user defaults stays only when this parent chose it.
    void beginSession(const std::string& userId);
    // Keeps the class the parent chose in user defaults ("ClassId"), as hers; an
    // unset id forgets the choice.
    static void keepChosenClass(const std::optional<std::string>& classId, const std::string& userId);

    SchoolMode schoolInf() const;
    void setSchoolInf(SchoolMode school);
    std::optional<std::string> SelClassId() const;
    void setSelClassId(std::optional<std::string> classId);
    List<ClassModel> MyClassList() const;
    void setMyClassList(std::vector<ClassModel> classes);
    List<TeacherMode> SelectTeacherArr() const;
    void setSelectTeacherArr(std::vector<TeacherMode> teachers);
    List<TeacherMode> ChatArr() const;
    void setChatArr(std::vector<TeacherMode> contacts);
    List<CamMode> CamArr() const;
    void setCamArr(std::vector<CamMode> cameras);

private:
    mutable std::mutex mutex_;
    SchoolMode schoolInf_;
    std::optional<std::string> selClassId_;
    List<ClassModel> myClassList_;
    List<TeacherMode> selectTeacherArr_;
    List<TeacherMode> chatArr_;
    List<CamMode> camArr_;
    // The session whose context this is: its alerts and requests are that session's.
    HeldSession session_;
};

}  // namespace frame
