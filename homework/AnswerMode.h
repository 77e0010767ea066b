// AnswerMode: one stored answer item (a text, or a media file's path inside the
// answer folder as "<questionId>/<n>.<suffix>"); every field is a text column of
// the item tables "answer_<id>" and "AnsItemList_<id>". StuAnsMode is the answer
// record of one homework, the row of "ExitAnsList_<id>". Plain values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "frame/Record.h"

namespace homework {

struct AnswerMode : frame::RecordOf<AnswerMode> {
    std::optional<std::string> answerItem;
    std::optional<std::string> answerNum;
    std::optional<std::string> answerType;
    std::optional<std::string> createTime;
    std::optional<std::string> cycleNum;
    std::optional<std::string> isPiGai;

    static const frame::RecordTable<AnswerMode>& table();
    // "AnsItemList_<id>" and "ExitAnsList_<id>".
    static std::string itemTableName(std::string_view assignmentId);
    static std::string recordTableName(std::string_view assignmentId);
};

struct StuAnsMode : frame::RecordOf<StuAnsMode> {
    std::optional<std::string> assignmentId;
    std::optional<std::string> classId;
    std::optional<std::string> studentId;
    std::optional<std::string> answerItemTableName;
    std::optional<std::string> beginAnswerTime;
    std::optional<std::string> endAnswerTime;
    std::optional<std::string> beginSubmitTime;
    std::optional<std::string> endSubmitTime;
    std::optional<std::string> beginSendbackTime;
    std::optional<std::string> endSendbackTime;

    static const frame::RecordTable<StuAnsMode>& table();
    // The record of a JSON object's text values under the fields' names.
    static StuAnsMode getmodefromdic(const base::Json& dictionary);
};

}  // namespace homework
