/*
 * Binds the text fields of the answer item and the answer record to their column names, and builds
 * the names of the tables kept per homework. Each binding list is made on first use and then
 * shared by reference. A record read from JSON starts empty and is filled by the setter of its
 * base.
 */
#include "homework/AnswerMode.h"

#include "platform/base/Json.h"

namespace homework {

const frame::RecordTable<AnswerMode>& AnswerMode::table() {
    // A function-local static is initialised once even if threads race to the first call, and the
    // reference stays valid for later callers. The strings are column names, so a renamed one no
    // longer matches tables already stored.
    static const frame::RecordTable<AnswerMode> t = frame::RecordTable<AnswerMode>()
                                                        .string("answerItem", &AnswerMode::answerItem)
                                                        .string("answerNum", &AnswerMode::answerNum)
                                                        .string("answerType", &AnswerMode::answerType)
                                                        .string("createTime", &AnswerMode::createTime)
                                                        .string("cycleNum", &AnswerMode::cycleNum)
                                                        .string("isPiGai", &AnswerMode::isPiGai);
    return t;
}

std::string AnswerMode::itemTableName(std::string_view assignmentId) {
    // The id is appended unchanged, so "42" gives "AnsItemList_42". It is copied to a std::string
    // first to be joined with the literal.
    return "AnsItemList_" + std::string(assignmentId);
}

std::string AnswerMode::recordTableName(std::string_view assignmentId) {
    return "ExitAnsList_" + std::string(assignmentId);
}

const frame::RecordTable<StuAnsMode>& StuAnsMode::table() {
    static const frame::RecordTable<StuAnsMode> t = frame::RecordTable<StuAnsMode>()
                                                        .string("assignmentId", &StuAnsMode::assignmentId)
                                                        .string("classId", &StuAnsMode::classId)
                                                        .string("studentId", &StuAnsMode::studentId)
                                                        .string("answerItemTableName", &StuAnsMode::answerItemTableName)
                                                        .string("beginAnswerTime", &StuAnsMode::beginAnswerTime)
                                                        .string("endAnswerTime", &StuAnsMode::endAnswerTime)
                                                        .string("beginSubmitTime", &StuAnsMode::beginSubmitTime)
                                                        .string("endSubmitTime", &StuAnsMode::endSubmitTime)
                                                        .string("beginSendbackTime", &StuAnsMode::beginSendbackTime)
                                                        .string("endSendbackTime", &StuAnsMode::endSendbackTime);
    return t;
}

StuAnsMode StuAnsMode::getmodefromdic(const base::Json& dictionary) {
    // The fields start as nullopt, so one that the JSON doesn't fill stays unset instead of
    // becoming an empty text.
    StuAnsMode record;
    record.setValuesFromJson(dictionary);
    return record;
}

}  // namespace homework
