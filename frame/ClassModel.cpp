/*
 * Reads one class from a JSON entry: the text fields by way of the table, the teachers in a step
 * of their own.
 */
#include "frame/ClassModel.h"

#include "platform/base/Json.h"

namespace frame {

const RecordTable<ClassModel>& ClassModel::table() {
    static const RecordTable<ClassModel> t = RecordTable<ClassModel>()
                                                 .string("classId", &ClassModel::classId)
                                                 .string("className", &ClassModel::className)
                                                 .string("entranceYear", &ClassModel::entranceYear)
                                                 .string("schoolId", &ClassModel::schoolId)
                                                 .string("schoolName", &ClassModel::schoolName);
    return t;
}

ClassModel ClassModel::fromJson(const base::Json& entry) {
    ClassModel model;
    model.setValuesFromJson(entry);
    // The entries are kept unchecked, so readers must skip those that are not objects, as
    // ClassSelect::ChangeClass does.
    model.teacherList = base::arrayMember(entry, "teacherList");
    return model;
}

}  // namespace frame
