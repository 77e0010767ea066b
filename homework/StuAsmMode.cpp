/*
 * Ties the record's optional text fields to string keys, so that a row of key and value pairs can
 * fill it by name. The table pairs each key with a member pointer; the dictionary fill walks the
 * row and passes its entries on one at a time, holding back two progress keys.
 */
#include "homework/StuAsmMode.h"

namespace homework {

const frame::RecordTable<StuAsmMode>& StuAsmMode::table() {
    using S = StuAsmMode;
    // Built on the first call and shared by later ones. A new field needs its own entry here,
    // because the key is a literal and is not derived from the member's name.
    static const frame::RecordTable<S> t = frame::RecordTable<S>()
                                               .string("fileUrl", &S::fileUrl)
                                               .string("statusId", &S::statusId)
                                               .string("startTime", &S::startTime)
                                               .string("finishTime", &S::finishTime)
                                               .string("fromUserId", &S::fromUserId)
                                               .string("limitTime", &S::limitTime)
                                               .string("assignmentName", &S::assignmentName)
                                               .string("assignmentId", &S::assignmentId)
                                               .string("assignmentType", &S::assignmentType)
                                               .string("beginAnswerTime", &S::beginAnswerTime)
                                               .string("answerTime", &S::answerTime)
                                               .string("assignmentZipSize", &S::assignmentZipSize)
                                               .string("cycleCount", &S::cycleCount)
                                               .string("createTime", &S::createTime)
                                               .string("score", &S::score)
                                               .string("studentScore", &S::studentScore)
                                               .string("classId", &S::classId)
                                               .string("beginSubmitTime", &S::beginSubmitTime)
                                               .string("beginSendbackTime", &S::beginSendbackTime);
    return t;
}

void StuAsmMode::setValuesForKeysWithDictionary(const frame::Row& row) {
    // The comparison is exact, so the odd spelling of the second key has to stay as the rows carry
    // it.
    for (const auto& [key, value] : row)
        if (key != "isLoading" && key != "downloadPrecent") setValueForKey(key, value);
}

}  // namespace homework
