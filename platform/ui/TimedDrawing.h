// TimedDrawing: whether the picture last drawn changes with the clock alone (a turning
// activity indicator, an image view's animation), with nothing run or touched. A view
// whose drawing reads the clock notes it while it draws; the desktop shell takes the
// note after each frame and, only while there was one, draws again now and then, so an
// idle window draws nothing.
//
// Main thread only (drawing's thread).
#pragma once

namespace ui {

// Notes that what is being drawn depends on the clock.
void noteTimedDrawing();
// Whether anything drawn since the last call noted it; clears the note.
bool takeTimedDrawing();

}  // namespace ui
