// StuAsmMode: the older student-assignment record, with its own set of text fields
// (among them `limitTime`, which AsmMode lacks). The alternative homework views are
// filled from it. Filling from a dictionary sets the fields of the same name and
// ignores any other key, the progress keys "isLoading" and "downloadPrecent" too.
// A plain value; one thread at a time.
#pragma once

#include <optional>
#include <string>

#include "frame/DataBase.h"
#include "frame/Record.h"

namespace homework {

struct StuAsmMode : frame::RecordOf<StuAsmMode> {
    std::optional<std::string> fileUrl, statusId, startTime, finishTime, fromUserId, limitTime, assignmentName,
        assignmentId, assignmentType, beginAnswerTime, answerTime, assignmentZipSize, cycleCount, createTime, score,
        studentScore, classId, beginSubmitTime, beginSendbackTime;

    static const frame::RecordTable<StuAsmMode>& table();
    void setValuesForKeysWithDictionary(const frame::Row& row);
};

}  // namespace homework
