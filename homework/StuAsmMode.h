// StuAsmMode: the older student-assignment record the assignment table cell and the
// time-limit views are built from. Every field is text, as the server sent it.
// A plain value; one thread at a time.
#pragma once

#include <map>
#include <string>

namespace homework {

struct StuAsmMode {
    std::string fileUrl;
    std::string statusId;
    std::string startTime;
    std::string finishTime;
    std::string fromUserId;
    std::string limitTime;
    std::string assignmentName;
    std::string assignmentId;
    std::string assignmentType;
    std::string beginAnswerTime;
    std::string answerTime;
    std::string assignmentZipSize;
    std::string cycleCount;
    std::string createTime;
    std::string score;
    std::string studentScore;
    std::string classId;
    std::string beginSubmitTime;
    std::string beginSendbackTime;

    // Sets each key on the field of its name; keys naming no field are ignored.
    void setValuesForKeysWithDictionary(const std::map<std::string, std::string>& values);
};

}  // namespace homework
