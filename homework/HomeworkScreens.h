// HomeworkScreens: registers the homework screens the home screen opens by name
// (the list, "AssignmentListViewController") and the answer screen the list opens.
// Called once at start-up and by tests; main thread.
#pragma once

namespace homework {

void registerHomeworkScreens();

}  // namespace homework
