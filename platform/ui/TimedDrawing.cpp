/*
 * Holds the note in one flag, so repeated notes count as one.
 */
#include "platform/ui/TimedDrawing.h"

namespace ui {

namespace {
bool gTimed = false;
}  // namespace

void noteTimedDrawing() { gTimed = true; }

bool takeTimedDrawing() {
    const bool timed = gTimed;
    gTimed = false;
    return timed;
}

}  // namespace ui
