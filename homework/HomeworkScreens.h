// HomeworkScreens: registers the homework screens the home screen opens by name
// (the list, "AssignmentListViewController") and the answer screen the list opens,
// and the per-user "Status" table with the store (made again when the caches are
// cleared).
// Called once at start-up and by tests; main thread.
#pragma once

namespace homework {

void registerHomeworkScreens();

}  // namespace homework
