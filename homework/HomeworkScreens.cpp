#include "homework/HomeworkScreens.h"

#include "app/views/FeatureScreens.h"
#include "homework/AssignmentListViewController.h"

namespace homework {

void registerHomeworkScreens() {
    app::FeatureScreens::registerMaker("AssignmentListViewController",
                                       [] { return std::make_shared<AssignmentListViewController>(); });
}

}  // namespace homework
