#include "homework/AccessTool.h"

#include <cstdlib>

#include "platform/base/Clock.h"

namespace homework {
namespace {

// A time text as the single-precision number the window has always compared.
double singlePrecision(const std::optional<std::string>& text) {
    return double(float(text ? std::strtod(text->c_str(), nullptr) : 0.0));
}

}  // namespace

// A time of 0 is no bound: no start opens the homework now, no finish sets no
// deadline, and a homework with neither is open until it is submitted.
int AccessTool::verifyAsmTime(const AsmMode& record, frame::DataBase& db) {
    if (record.status() >= 4) return 2;
    const bool hasStart = intOf(record.startTime) != 0, hasFinish = intOf(record.finishTime) != 0;
    const double now = base::clock().now();
    const double finish = singlePrecision(record.finishTime);
    if (hasFinish && now > finish) {
        AsmMode row;
        row.setValuesForKeysWithDictionary(
            db.selectTable(kStatusTable, AsmMode::classInfo(), "assignmentId", record.assignmentId));
        if (!row.beginAnswerTime || row.beginAnswerTime->empty() || *row.beginAnswerTime == "0") return 1;
        return 4;
    }
    const double start = singlePrecision(record.startTime);
    if (hasStart && now < start) return 0;
    if ((hasStart && now == start) || (hasFinish && now == finish)) return 2;
    return 3;
}

int AccessTool::verifyAccess(const AsmMode& record) {
    if (record.status() >= 4) return 0;
    const int start = intOf(record.startTime), finish = intOf(record.finishTime);
    if (start == 0 && finish == 0) return 0;
    const double now = base::clock().now();
    if (finish != 0 && now > singlePrecision(record.finishTime)) return 2;
    if (start != 0 && now < singlePrecision(record.startTime)) return 1;
    return 4;
}

int AccessTool::verifyTimeIsOut(const AsmMode& record) {
    if (record.finishTime && *record.finishTime != "0" &&
        std::strtod(record.finishTime->c_str(), nullptr) < base::clock().now())
        return 2;
    return 0;
}

}  // namespace homework
