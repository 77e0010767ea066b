// AsmMode: one homework assignment of the signed-in child as the list reply gives
// it, with three local flags. Its fields, in declaration order, are the columns of
// the per-user "Status" table, which keeps what this device knows and the server
// does not (above all that answering has begun).
//
// Status codes ("statusId"): "0" new, package not here; "1" new, downloaded;
// "2"/"3" in progress; "4"/"5" submitted; "8" sent back, answers not fetched; "9"
// sent back, fetched; "10" finished and scored.
//
// A plain value; one thread at a time (the list screen's, the main thread).
#pragma once

#include <optional>
#include <string>

#include "frame/DataBase.h"
#include "frame/Record.h"

namespace homework {

inline constexpr const char* kStatusTable = "Status";

// The leading decimal integer of a text (blanks skipped, optional sign), 0 when
// there is none or no text, saturated to the signed 32-bit range.
int intOf(const std::optional<std::string>& text);

struct AsmMode : frame::RecordOf<AsmMode> {
    bool notShow = false;
    bool isDown = false;
    bool isDowning = false;
    std::optional<std::string> AnsPath;
    std::optional<std::string> assignmentId;
    std::optional<std::string> assignmentName;
    std::optional<std::string> assignmentType;
    std::optional<std::string> fromUserId;
    std::optional<std::string> classId;
    std::optional<std::string> statusId;
    std::optional<std::string> studentScore;
    std::optional<std::string> createTime;
    std::optional<std::string> assignTime;
    std::optional<std::string> startTime;
    std::optional<std::string> finishTime;
    std::optional<std::string> subjectId;
    std::optional<std::string> textId;
    std::optional<std::string> chapterId;
    std::optional<std::string> sectionId;
    std::optional<std::string> beginAnswerTime;
    std::optional<std::string> endAnswerTime;
    std::optional<std::string> beginSubmitTime;
    std::optional<std::string> endSubmitTime;
    std::optional<std::string> beginSendbackTime;
    std::optional<std::string> endSendbackTime;
    std::optional<std::string> assignmentZipSize;

    static const frame::RecordTable<AsmMode>& table();

    // A "Status" row (or any map of field texts): the flags take only "0" and "1"
    // (anything else leaves them); every other key sets the text field of its name.
    void setValuesForKeysWithDictionary(const frame::Row& row);
    // One entry of the list reply: texts as they are, numbers as decimal text;
    // null, arrays and objects count as absent. The flags start as no.
    static AsmMode fromReplyEntry(const base::Json& entry);

    int status() const { return intOf(statusId); }
    int type() const { return intOf(assignmentType); }
    int score() const { return intOf(studentScore); }
};

}  // namespace homework
