/*
 * Looks up an assignment's teacher in the stored class list, and turns an answer item into a file
 * path and then a display size. The size functions build on the path functions, and an empty path,
 * the sign of a refused content, ends in a zero size. Nothing is kept between calls, but sizing a
 * video may write its playable copy to disk.
 */
#include "homework/HomeworkCommon.h"

#include "frame/AppNames.h"
#include "frame/StringHelper.h"
#include "frame/views/Common.h"
#include "frame/views/MyClass.h"
#include "platform/base/Files.h"
#include "platform/base/Log.h"
#include "platform/base/UserDefaults.h"
#include "platform/graphics/Image.h"

namespace homework {

std::optional<frame::TeacherMode> HomeworkCommon::GetTeacherInfFrom(const AsmMode& record) {
    const auto classes = base::UserDefaults::standard().array(frame::defaultsKey::kClassList);
    if (!classes || !classes->is_array()) return std::nullopt;
    // These point into `classes`, which must stay alive and unchanged until the second loop is
    // done.
    std::vector<const base::Json*> teachers;
    for (const auto& entry : *classes) {
        const base::Json* id = base::member(entry, "classId");
        // An id stored as a number never matches, and a record without a class id matches no
        // class. If several entries share the id, their teachers are searched together and the
        // first match wins.
        if (!id || !id->is_string() || !record.classId || *id != *record.classId) continue;
        for (const auto& teacher : base::arrayMember(entry, "teacherList")) teachers.push_back(&teacher);
    }
    for (const base::Json* teacher : teachers) {
        const base::Json* id = base::member(*teacher, "teacherId");
        if (!id || !id->is_string() || !record.fromUserId || *id != *record.fromUserId) continue;
        frame::TeacherMode found;
        found.teacherName = base::stringValue(*teacher, "teacherName");
        found.portraitUrl = base::stringValue(*teacher, "portraitUrl");
        found.classId = base::stringValue(*teacher, "classId");
        found.teacherId = base::stringValue(*teacher, "teacherId");
        return found;
    }
    return std::nullopt;
}

std::string HomeworkCommon::picturePath(const frame::Helper& parent, const ChartMessage& message) {
    const auto inQuestion = base::confinedJoinRelative(
        frame::StringHelper::getTaskAnswerPath(parent, message.assignmentId), message.content);
    // Only the question folder is checked for the file; the fallback path may name a file that
    // does not exist.
    if (inQuestion && base::exists(*inQuestion)) return inQuestion->string();
    return answerFilePath(parent, message);
}

std::string HomeworkCommon::answerFilePath(const frame::Helper& parent, const ChartMessage& message) {
    const auto path = base::confinedJoinRelative(
        frame::StringHelper::getTaskZipToFilePath(parent, message.assignmentId), message.content);
    return path ? path->string() : std::string();
}

std::string HomeworkCommon::playableCopy(const std::string& videoPath) {
    // Without this check the unsigned `size() - 6` would wrap around for a short path. Normally
    // "q7/5.cmvid" becomes "q7/5.mp4".
    if (videoPath.size() < 6) return videoPath + ".mp4";
    return videoPath.substr(0, videoPath.size() - 6) + ".mp4";
}

std::string HomeworkCommon::ensurePlayableCopy(const std::string& videoPath) {
    const std::string copy = playableCopy(videoPath);
    // A copy that already exists is used as it is, without comparing it with the video.
    if (!base::exists(copy)) (void)base::copyFile(videoPath, copy);  // a failed copy shows no thumbnail
    return copy;
}

const char* HomeworkCommon::yearAwareFormat(double moment, const char* otherYear) {
    // Only the year counts, not the distance: on 1 January a moment from the day before already
    // gets `otherYear`.
    const bool thisYear = frame::MyClass::getLocalTimeWithTimeFormat("yyyy", "beijing") ==
                          frame::MyClass::getTimeStringFrom(moment, "yyyy", "beijing");
    return thisYear ? "MM-dd HH:mm" : otherYear;
}

gfx::Size HomeworkCommon::GetSizeforPic(const frame::Helper& parent, const ChartMessage& message) {
    const std::string path = picturePath(parent, message);
    if (path.empty()) return {};
    return frame::Common::GetPicthumbnaiSize(gfx::Image::fromFile(path));
}

gfx::Size HomeworkCommon::GetSizeVideoPic(const frame::Helper& parent, const ChartMessage& message) {
    const std::string path = answerFilePath(parent, message);
    // Checked before `ensurePlayableCopy`, so no copy is attempted from a missing video.
    if (path.empty() || !base::exists(path)) {
        LOG_INFO("视频不存在");
        return {};
    }
    return frame::Common::GetPicthumbnaiSize(frame::Common::getThumbImageFromPath(ensurePlayableCopy(path)));
}

}  // namespace homework
