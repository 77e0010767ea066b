// ClassModel: a class of the student, one per entry of the student information's
// "classList". `teacherList` keeps the teacher dictionaries as received. A plain
// value; one thread at a time.
#pragma once

#include <optional>
#include <string>

#include "frame/Record.h"
#include "platform/base/Json.h"

namespace frame {

struct ClassModel : RecordOf<ClassModel> {
    std::optional<std::string> classId;
    std::optional<std::string> className;
    base::Json teacherList = base::Json::array();
    std::optional<std::string> entranceYear;
    std::optional<std::string> schoolId;
    std::optional<std::string> schoolName;

    // The text fields (the teacher list is not a column kind and is set apart).
    static const RecordTable<ClassModel>& table();
    // From a "classList" entry; unknown keys are ignored, a "teacherList" that is
    // not an array counts as empty.
    static ClassModel fromJson(const base::Json& entry);
};

}  // namespace frame
