// TeacherMode: a teacher record (a chat contact) from a teacher dictionary of the
// teacher-list or student-information reply. A plain value; one thread at a time.
#pragma once

#include <optional>
#include <string>

#include "frame/Record.h"

namespace frame {

struct TeacherMode : RecordOf<TeacherMode> {
    std::optional<std::string> teacherName;
    std::optional<std::string> portraitUrl;
    std::optional<std::string> classId;
    std::optional<std::string> teacherId;

    static const RecordTable<TeacherMode>& table();
    static TeacherMode fromJson(const base::Json& teacher);
};

}  // namespace frame
