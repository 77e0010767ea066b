// HomeworkScreens: registers the homework screens the home screen opens by name
// (the list, "AssignmentListViewController"). Called once at start-up and by tests;
// main thread.
#pragma once

namespace homework {

void registerHomeworkScreens();

}  // namespace homework
