// AsmStatus: how the codes of the list's records move: the merge of a list reply
// with the "Status" rows, the local synchronisation that follows it, and the steps
// after a question or an answer package. The list screen calls these on the main
// thread; the store calls are the only side effects.
#pragma once

#include <vector>

#include "frame/DataBase.h"
#include "homework/AsmMode.h"

namespace homework {

class AsmStatus {
public:
    // For each record, in order, against rows read once before: the first row of
    // its id keeps a local "2" over a server "1" and gives its begin time; a server
    // code higher than the row's rewrites the row. No row: nothing changes.
    static void merge(std::vector<AsmMode>& records, const std::vector<frame::Row>& rows, frame::DataBase& db);
    // Records at 1 or below take a row's "2" or "3". Nothing is written.
    static void localSync(std::vector<AsmMode>& records, const std::vector<frame::Row>& rows);
    // After a question package: "0" -> "1", "8" -> "9". True when the answer
    // package must be fetched as well (the code is then above 3).
    static bool afterQuestionPackage(AsmMode& record);
    // After reading an answer package: one step only ("9" -> "10", else "8" -> "9").
    static void afterAnswerPackage(AsmMode& record);
    // A sent-back homework ("8") whose answers were unpacked is remembered in its
    // row (the code it moved to, with the send-back time), since the list keeps
    // answering "8" for it. True when the row holds the answers of this send-back.
    static void rememberSentBackAnswers(const AsmMode& record, frame::DataBase& db);
    static bool sentBackAnswersTaken(const AsmMode& record, frame::DataBase& db);
    // The record's row replaced by the record as it is now.
    static void replaceRow(const AsmMode& record, frame::DataBase& db);
};

}  // namespace homework
