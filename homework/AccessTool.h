// AccessTool: the answer-window verdict of an assignment, from its code, its start
// and finish times, the platform clock and this device's "Status" row:
//   0 not open yet (the list hides it), 1 past the deadline and never begun,
//   2 closed or untimed (read-only), 3 inside the window, 4 past the deadline but
//   begun (the answer screen submits by itself).
// The times are read as single-precision numbers, as the product always has, so a
// window opens and closes on multiples of 128 s for present-day times.
// Class functions; main thread (they read the store past the deadline).
#pragma once

#include "frame/DataBase.h"
#include "homework/AsmMode.h"

namespace homework {

class AccessTool {
public:
    static int verifyAsmTime(const AsmMode& record, frame::DataBase& db);
    static int verifyAccess(const AsmMode& record);
    static int verifyTimeIsOut(const AsmMode& record);
};

}  // namespace homework
