/*
 * Reconciles the codes of a server reply with the locally stored rows, then moves them on as
 * packages are read. Exact steps compare the code's text, while ordering goes through status() and
 * intOf. merge and localSync take rows the caller has already read, so localSync does not see what
 * merge has just rewritten.
 */
#include "homework/AsmStatus.h"

namespace homework {
namespace {

std::optional<std::string> field(const frame::Row& row, const char* key) {
    auto it = row.find(key);
    if (it == row.end()) return std::nullopt;
    return it->second;
}

}  // namespace

void AsmStatus::merge(std::vector<AsmMode>& records, const std::vector<frame::Row>& rows, frame::DataBase& db) {
    for (auto& record : records) {
        const frame::Row* match = nullptr;
        for (const auto& row : rows) {
            if (field(row, "assignmentId") == record.assignmentId) {
                match = &row;
                break;
            }
        }
        if (!match) continue;
        const auto rowStatus = field(*match, "statusId");
        if (rowStatus == "2" && record.statusId == "1") record.statusId = "2";
        // Copied before the write below, so that rewriting the row keeps its own begin time
        // instead of the server's. A row at "2" under a server "4" becomes "4" with its old begin
        // time.
        record.beginAnswerTime = field(*match, "beginAnswerTime");
        if (record.status() > intOf(rowStatus))
            db.updateWithObject(record, kStatusTable, std::string("assignmentId"), record.assignmentId);
    }
}

void AsmStatus::localSync(std::vector<AsmMode>& records, const std::vector<frame::Row>& rows) {
    for (const auto& row : rows) {
        const auto id = field(row, "assignmentId");
        const auto rowStatus = field(row, "statusId");
        if (rowStatus != "2" && rowStatus != "3") continue;
        for (auto& record : records) {
            if (record.assignmentId == id && record.status() <= 1) record.statusId = rowStatus;
        }
    }
}

bool AsmStatus::afterQuestionPackage(AsmMode& record) {
    if (record.statusId == "0")
        record.statusId = "1";
    else if (record.statusId == "8")
        record.statusId = "9";
    return record.status() > 3;
}

void AsmStatus::afterAnswerPackage(AsmMode& record) {
    // The else matters: two separate tests in rising order would carry "8" straight to "10".
    if (record.statusId == "9")
        record.statusId = "10";
    else if (record.statusId == "8")
        record.statusId = "9";
}

void AsmStatus::rememberSentBackAnswers(const AsmMode& record, frame::DataBase& db) {
    if (record.status() < 9) return;
    replaceRow(record, db);
}

bool AsmStatus::sentBackAnswersTaken(const AsmMode& record, frame::DataBase& db) {
    const frame::Row row = db.selectTable(kStatusTable, AsmMode::classInfo(), "assignmentId", record.assignmentId);
    // The times must match too, so a later send-back with another endSendbackTime counts as not
    // taken.
    return intOf(field(row, "statusId")) >= 9 && field(row, "endSendbackTime") == record.endSendbackTime;
}

void AsmStatus::replaceRow(const AsmMode& record, frame::DataBase& db) {
    // Deleting first leaves one row for the id, however often this is called.
    db.deleteTable(kStatusTable, "assignmentId", record.assignmentId);
    db.insertWithObject(record, kStatusTable);
}

}  // namespace homework
