// HomeworkCommon: the homework side of the shared view utilities: the teacher who
// set an assignment (from the class list stored after sign-in), where the media
// file of an answer item lies, the display sizes of picture and video answers, and
// the date format that shows the year only for other years.
//
// An item's `content` comes from this device or from a downloaded answer package,
// so it is joined to its folder only through base::confinedJoinRelative: a content
// that would leave the folder names no file. Class operations; main thread (the
// video size makes the playable copy on disk).
#pragma once

#include <optional>
#include <string>

#include "frame/Helper.h"
#include "frame/TeacherMode.h"
#include "homework/AsmMode.h"
#include "homework/ChartMessage.h"
#include "platform/graphics/Geometry.h"

namespace homework {

class HomeworkCommon {
public:
    // The teacher of the record's class whose id is the record's sender; none
    // when the class list holds no such teacher (or no class list is stored).
    static std::optional<frame::TeacherMode> GetTeacherInfFrom(const AsmMode& record);

    // Display size of a picture answer: at most 0.3 of the screen's width; zero
    // when the picture is missing or unreadable.
    static gfx::Size GetSizeforPic(const frame::Helper& parent, const ChartMessage& message);
    // Display size of a video answer's thumbnail; makes the playable ".mp4" copy
    // beside the answer file when it is missing. Zero when the video is missing.
    static gfx::Size GetSizeVideoPic(const frame::Helper& parent, const ChartMessage& message);

    // Media files of an item in the folders of the parent whose record is given;
    // empty when its content is not a safe relative path. A picture lies in the
    // question folder or, failing that, the answer folder.
    static std::string picturePath(const frame::Helper& parent, const ChartMessage& message);
    static std::string answerFilePath(const frame::Helper& parent, const ChartMessage& message);
    // The playable copy of a video answer: its path with the last six characters
    // (".cmvid") replaced by ".mp4"; made by copying when missing.
    static std::string playableCopy(const std::string& videoPath);
    static std::string ensurePlayableCopy(const std::string& videoPath);

    // How homework screens show a time: "MM-dd HH:mm" when `moment` (seconds since
    // 1970) falls in the current year, both years taken in the zone "beijing", else
    // `otherYear`. The time itself is then shown in the device's zone.
    static const char* yearAwareFormat(double moment, const char* otherYear = "yy-MM-dd HH:mm");
};

}  // namespace homework
