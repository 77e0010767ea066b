/*
 * Pairs four key names with the members that hold them, and fills a new teacher record from JSON.
 */
#include "frame/TeacherMode.h"

#include "platform/base/Json.h"

namespace frame {

const RecordTable<TeacherMode>& TeacherMode::table() {
    // Built on the first call and shared afterwards; C++ makes this initialization happen once
    // even when threads race to it.
    static const RecordTable<TeacherMode> t = RecordTable<TeacherMode>()
                                                  .string("teacherName", &TeacherMode::teacherName)
                                                  .string("portraitUrl", &TeacherMode::portraitUrl)
                                                  .string("classId", &TeacherMode::classId)
                                                  .string("teacherId", &TeacherMode::teacherId);
    return t;
}

TeacherMode TeacherMode::fromJson(const base::Json& teacher) {
    TeacherMode record;
    record.setValuesFromJson(teacher);
    return record;
}

}  // namespace frame
