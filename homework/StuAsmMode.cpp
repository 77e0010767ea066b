#include "homework/StuAsmMode.h"

namespace homework {

void StuAsmMode::setValuesForKeysWithDictionary(const std::map<std::string, std::string>& values) {
    const std::pair<const char*, std::string StuAsmMode::*> fields[] = {
        {"fileUrl", &StuAsmMode::fileUrl},
        {"statusId", &StuAsmMode::statusId},
        {"startTime", &StuAsmMode::startTime},
        {"finishTime", &StuAsmMode::finishTime},
        {"fromUserId", &StuAsmMode::fromUserId},
        {"limitTime", &StuAsmMode::limitTime},
        {"assignmentName", &StuAsmMode::assignmentName},
        {"assignmentId", &StuAsmMode::assignmentId},
        {"assignmentType", &StuAsmMode::assignmentType},
        {"beginAnswerTime", &StuAsmMode::beginAnswerTime},
        {"answerTime", &StuAsmMode::answerTime},
        {"assignmentZipSize", &StuAsmMode::assignmentZipSize},
        {"cycleCount", &StuAsmMode::cycleCount},
        {"createTime", &StuAsmMode::createTime},
        {"score", &StuAsmMode::score},
        {"studentScore", &StuAsmMode::studentScore},
        {"classId", &StuAsmMode::classId},
        {"beginSubmitTime", &StuAsmMode::beginSubmitTime},
        {"beginSendbackTime", &StuAsmMode::beginSendbackTime},
    };
    for (const auto& [key, field] : fields) {
        const auto found = values.find(key);
        if (found != values.end()) this->*field = found->second;
    }
}

}  // namespace homework
