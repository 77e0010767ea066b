/*
 * Ties the school record's fields to reply keys of the same spelling and builds a record from a
 * reply.
 */
#include "frame/SchoolMode.h"

#include "platform/base/Json.h"

namespace frame {

const RecordTable<SchoolMode>& SchoolMode::table() {
    // A field left out of this list would stay unset, since setValuesFromJson() skips keys it
    // cannot find here.
    static const RecordTable<SchoolMode> t = RecordTable<SchoolMode>()
                                                 .string("schoolId", &SchoolMode::schoolId)
                                                 .string("schoolName", &SchoolMode::schoolName)
                                                 .string("schoolMotto", &SchoolMode::schoolMotto)
                                                 .string("category", &SchoolMode::category)
                                                 .string("provinceId", &SchoolMode::provinceId)
                                                 .string("cityId", &SchoolMode::cityId)
                                                 .string("regionId", &SchoolMode::regionId);
    return t;
}

SchoolMode SchoolMode::fromJson(const base::Json& reply) {
    SchoolMode school;
    // A reply that is not an object changes nothing, so the school returned has no field set.
    school.setValuesFromJson(reply);
    return school;
}

}  // namespace frame
